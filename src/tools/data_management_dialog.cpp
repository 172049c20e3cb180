/*
 * A modal dialog that lists the sessions of a solve database with their record counts and deletes
 * chosen sessions or all solves. refresh_data() reads the database and rebuilds the list, storing
 * each session's name and count in its item. The session deletion takes its names and the total
 * for its question from those items. Reads and deletions run inside storage_guard::guarded, and
 * its result decides whether the step goes on. Both deletions refresh the view afterwards, whether
 * or not they succeeded.
 */
#include "tools/data_management_dialog.h"

#include "storage/database_manager.h"
#include "ui/count_text.h"
#include "ui/prompt.h"
#include "ui/storage_guard.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>
#include <vector>

namespace {

// The item's data holds the name; the count rides along for the question.
constexpr int COUNT_ROLE = Qt::UserRole + 1;

}  // namespace

// Builds three groups, for statistics, sessions and full deletion, then loads the data. The
// widgets are owned by their Qt parents, so the dialog needs no destructor of its own.
DataManagementDialog::DataManagementDialog(DatabaseManager* db, QWidget* parent)
    : QDialog(parent)
    , db_(db)
{
    setObjectName(QStringLiteral("data_management_dialog"));
    setWindowTitle(QStringLiteral("Data Management / データ管理"));
    setMinimumWidth(450);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);

    auto* stats_group =
        new QGroupBox(QStringLiteral("Database Statistics / データベース統計"), this);
    stats_group->setObjectName(QStringLiteral("stats_group"));
    auto* stats_layout = new QVBoxLayout(stats_group);
    // This placeholder stays visible if the first read fails, because refresh_data() then returns
    // before it touches the label.
    stats_label_ = new QLabel(QStringLiteral("Loading..."), stats_group);
    stats_label_->setObjectName(QStringLiteral("stats_label"));
    // The statistics text separates its two lines with a <br> tag, which needs rich text.
    stats_label_->setTextFormat(Qt::RichText);
    stats_layout->addWidget(stats_label_);
    layout->addWidget(stats_group);

    auto* session_group =
        new QGroupBox(QStringLiteral("Session Management / セッション管理"), this);
    session_group->setObjectName(QStringLiteral("session_group"));
    auto* session_layout = new QVBoxLayout(session_group);
    auto* select_label = new QLabel(QStringLiteral("Select session to delete:"), session_group);
    select_label->setObjectName(QStringLiteral("select_label"));
    session_layout->addWidget(select_label);
    session_list_ = new QListWidget(session_group);
    session_list_->setObjectName(QStringLiteral("session_list"));
    // Several sessions can be selected with Ctrl or Shift and deleted in one go.
    session_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    session_layout->addWidget(session_list_);
    auto* session_buttons = new QHBoxLayout;
    delete_sessions_button_ =
        new QPushButton(QStringLiteral("Delete Selected Session(s)"), session_group);
    delete_sessions_button_->setObjectName(QStringLiteral("delete_sessions_button"));
    refresh_button_ = new QPushButton(QStringLiteral("Refresh"), session_group);
    refresh_button_->setObjectName(QStringLiteral("refresh_button"));
    session_buttons->addWidget(delete_sessions_button_);
    session_buttons->addWidget(refresh_button_);
    session_layout->addLayout(session_buttons);
    layout->addWidget(session_group);

    auto* danger_group =
        new QGroupBox(QStringLiteral("⚠️ Danger Zone / 危険ゾーン"), this);
    danger_group->setObjectName(QStringLiteral("danger_group"));
    danger_group->setStyleSheet(QStringLiteral("QGroupBox::title { color: #FF5555; }"));
    auto* danger_layout = new QVBoxLayout(danger_group);
    delete_all_button_ =
        new QPushButton(QStringLiteral("🗑️ Delete ALL Data (Reset Database)"), danger_group);
    delete_all_button_->setObjectName(QStringLiteral("delete_all_button"));
    delete_all_button_->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #661111; color: white; padding: 6px; }"));
    danger_layout->addWidget(delete_all_button_);
    layout->addWidget(danger_group);

    close_button_ = new QPushButton(QStringLiteral("Close"), this);
    close_button_->setObjectName(QStringLiteral("close_button"));
    layout->addWidget(close_button_);

    connect(delete_sessions_button_, &QPushButton::clicked, this,
            &DataManagementDialog::delete_selected_sessions);
    connect(refresh_button_, &QPushButton::clicked, this, &DataManagementDialog::refresh_data);
    connect(delete_all_button_, &QPushButton::clicked, this,
            &DataManagementDialog::delete_all_data);
    connect(close_button_, &QPushButton::clicked, this, &QDialog::accept);

    // Must come after the label and the list are created, since it writes to both.
    refresh_data();
}

void DataManagementDialog::refresh_data()
{
    // Results are collected in locals first, so a read that fails halfway never leaves the widgets
    // partly updated.
    std::vector<std::pair<QString, int64_t>> sessions;
    int64_t total = 0;
    if (!storage_guard::guarded(this, QStringLiteral("Reading the sessions"), [&] {
            const QStringList names = db_->get_session_names();
            total = db_->get_solve_count();
            int64_t named = 0;
            for (const QString& name : names) {
                // An empty name means "every session" to the count, so the
                // empty-named session gets what the others leave.
                const int64_t count = name.isEmpty() ? 0 : db_->get_total_count(name);
                named += count;
                sessions.emplace_back(name, count);
            }
            // A second pass is needed because the remainder is known only once every named session
            // has been counted. With 120 solves in total and named sessions of 70 and 30, the
            // empty-named session gets 20.
            for (auto& [name, count] : sessions) {
                if (name.isEmpty())
                    count = total - named;
            }
        }))
        return;  // the widgets keep what they showed; the warning said why

    stats_label_->setText(QStringLiteral("Total Records: %1<br>Sessions: %2")
                              .arg(count_text::with_separators(total))
                              .arg(sessions.size()));
    // clear() deletes the old items, and with them the selection.
    session_list_->clear();
    for (const auto& [name, count] : sessions) {
        // Passing the list as parent appends the item and hands over ownership. Both values go
        // into one arg() call, so a session name that itself contains "%2" is not substituted
        // again.
        auto* item = new QListWidgetItem(
            QStringLiteral("%1 (%2 records)").arg(name, count_text::with_separators(count)), session_list_);
        // The visible text has the count appended, so the bare name is kept separately for the
        // deletion.
        item->setData(Qt::UserRole, name);
        item->setData(COUNT_ROLE, QVariant::fromValue<qlonglong>(count));
    }
}

// total_records must not be null; it is reset to 0 and then summed. The counts are those of the
// last refresh, not fresh reads.
QStringList DataManagementDialog::selected_sessions(int64_t* total_records) const
{
    QStringList names;
    *total_records = 0;
    for (int row = 0; row < session_list_->count(); ++row) {
        const QListWidgetItem* item = session_list_->item(row);
        if (!item->isSelected())
            continue;
        names << item->data(Qt::UserRole).toString();
        *total_records += item->data(COUNT_ROLE).toLongLong();
    }
    return names;
}

// Copies the selected names out of the list, asks once for all of them, then deletes them one by
// one.
void DataManagementDialog::delete_selected_sessions()
{
    int64_t total = 0;
    const QStringList names = selected_sessions(&total);
    if (names.isEmpty()) {
        Prompt::instance().warn(this, QStringLiteral("No Selection"),
                                QStringLiteral("Please select session(s) to delete."));
        return;
    }
    // The three values are filled in by a single arg() call, so percent signs in session names
    // stay as they are.
    const QString question = QStringLiteral("Delete %1 session(s) with %2 records?\n\n"
                                            "Sessions: %3\n\n"
                                            "This action cannot be undone!")
                                 .arg(QString::number(names.size()), count_text::with_separators(total),
                                      names.join(QStringLiteral(", ")));
    // No is the default answer, so confirming the deletion takes a deliberate choice.
    if (!Prompt::instance().ask(this, QStringLiteral("Confirm Delete"), question,
                                Prompt::Default::No))
        return;

    // Stop at the first refusal: the sessions before it stay deleted, and the
    // message names the one that was not.
    const bool deleted = storage_guard::guarded(this, QStringLiteral("Deleting"), [&] {
        for (const QString& name : names) {
            // A false return is turned into an exception, which leaves the loop and makes
            // guarded() report failure. The sessions after this one are then not attempted.
            if (!db_->delete_session_solves_and_reindex(name))
                throw DatabaseError(db_->last_error() + QStringLiteral("\n\nSession: ") + name);
        }
    });
    // Runs after a failure too, because earlier sessions in the loop may already be gone and the
    // list must not go on offering them.
    refresh_data();
    if (deleted)
        Prompt::instance().inform(this, QStringLiteral("Complete"),
                                  QStringLiteral("Deleted %1 session(s).").arg(names.size()));
}

// Three steps must pass before anything is deleted: a successful count, a yes to the warning and
// the typed word. Leaving at any of them keeps the database unchanged.
void DataManagementDialog::delete_all_data()
{
    // The total is read again here, so the warning does not depend on what the label showed at the
    // last refresh.
    int64_t total = 0;
    if (!storage_guard::guarded(this, QStringLiteral("Counting the solves"),
                                [&] { total = db_->get_solve_count(); }))
        return;
    const QString warning = QStringLiteral("You are about to DELETE ALL %1 records!\n\n"
                                           "This action CANNOT be undone!\n\n"
                                           "Are you sure?")
                                .arg(count_text::with_separators(total));
    if (!Prompt::instance().ask(this, QStringLiteral("⚠️ WARNING"), warning,
                                Prompt::Default::No))
        return;
    const std::optional<QString> typed = Prompt::instance().get_text(
        this, QStringLiteral("Final Confirmation"), QStringLiteral("Type 'DELETE' to confirm:"));
    // No value means that no text was entered at all, so this ends quietly, while a wrong text
    // below gets a message.
    if (!typed)
        return;
    // The comparison is exact and case-sensitive: "delete" is refused.
    if (*typed != QStringLiteral("DELETE")) {
        Prompt::instance().warn(
            this, QStringLiteral("Cancelled"),
            QStringLiteral("Incorrect confirmation text. Operation cancelled."));
        return;
    }

    // As with the sessions, a false return becomes an exception, so guarded() returns false and
    // the completion message is skipped.
    const bool deleted = storage_guard::guarded(this, QStringLiteral("Deleting"), [&] {
        if (!db_->delete_all_solves())
            throw DatabaseError(db_->last_error());
    });
    // Reads the database again even if the deletion failed, so the view shows what is really
    // stored.
    refresh_data();
    if (deleted)
        Prompt::instance().inform(this, QStringLiteral("Complete"),
                                  QStringLiteral("All data has been deleted."));
}
