/*
 * Shows solves in tabs, one table per open session behind a first tab that lists them all. The
 * first table works directly on loaded_, while session tables hold filtered copies, so a change
 * must reach both. Construction reads only the newest solves; a background thread later fetches
 * the rest and on_full_read swaps them in on the GUI thread. Edits go to the database first, and
 * the tables follow only if that succeeded. Signals then tell the surrounding screen to refresh
 * its statistics or rebuild.
 */
#include "timer/session_tab_manager.h"

#include "ui/column_widths.h"
#include "ui/count_text.h"
#include "ui/solve_comment.h"
#include "ui/prompt.h"
#include "ui/storage_guard.h"
#include "ui/theme.h"
#include "i18n/translation_manager.h"
#include "settings/settings_manager.h"
#include "storage/database_manager.h"
#include "timer/cube_timer_logic.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// One width for each of the five columns create_tab restores. The last section stretches, so its
// 200 is only a starting value.
const QList<int> SessionTabManager::DEFAULT_COLUMN_WIDTHS = {50, 130, 70, 50, 200};

SessionTabManager::SessionTabManager(DatabaseManager* db, CubeTimerLogic* logic, QWidget* parent)
    : QWidget(parent),
      tabs_(new QTabWidget(this)),
      input_session_(new QLineEdit(this)),
      add_button_(new QPushButton(QStringLiteral("Add Session"), this)),
      db_(db),
      logic_(logic)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_->setObjectName(QStringLiteral("session_tab_widget"));
    input_session_->setMaxLength(static_cast<int>(MAX_SESSION_NAME_CHARS));
    input_session_->setObjectName(QStringLiteral("input_session"));
    add_button_->setObjectName(QStringLiteral("add_session_button"));
    tabs_->setTabsClosable(true);
    tabs_->setMovable(true);
    tabs_->setStyleSheet(theme::session_tabs_style(SettingsManager::instance().dark_mode));
    layout->addWidget(tabs_);
    auto* row = new QHBoxLayout;
    input_session_->setPlaceholderText(QStringLiteral("New Session Name"));
    row->addWidget(input_session_);
    row->addWidget(add_button_);
    layout->addLayout(row);

    connect(add_button_, &QPushButton::clicked, this, &SessionTabManager::on_add_clicked);
    connect(input_session_, &QLineEdit::returnPressed, this, &SessionTabManager::on_add_clicked);
    connect(tabs_, &QTabWidget::currentChanged, this, &SessionTabManager::on_tab_changed);
    connect(tabs_, &QTabWidget::tabCloseRequested, this, &SessionTabManager::close_tab);
    connect(tabs_, &QTabWidget::tabBarDoubleClicked, this, &SessionTabManager::rename_tab);
    connect(tabs_->tabBar(), &QTabBar::tabMoved, this, &SessionTabManager::on_tab_moved);

    // The first tab added becomes current at once. With signals on, on_tab_changed would then save
    // the tab state and overwrite open_tabs with an empty list before the loop below has read it.
    tabs_->blockSignals(true);
    if (db_)
        storage_guard::guarded(this, QStringLiteral("Reading the newest solves"),
                               [&] { *loaded_ = db_->get_all_solves_lightweight(FIRST_LOAD); });
    load_comments();
    create_tab(CUMULATIVE);
    // The first tab cannot be closed.
    tabs_->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    tabs_->tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);
    SettingsManager& settings = SettingsManager::instance();
    // A stored name that is already open is skipped, so a session gets at most one tab and
    // index_of stays unambiguous.
    for (const QString& name : settings.open_tabs) {
        if (name != CUMULATIVE && index_of(name) < 0)
            create_tab(name);
    }
    // A stored index that no longer fits falls back to the first tab: with 3 tabs open, a stored 4
    // or -1 becomes 0.
    const int active = settings.last_active_tab_index;
    const int index = active >= 0 && active < tabs_->count() ? active : 0;
    tabs_->setCurrentIndex(index);
    // on_tab_changed cannot run while signals are blocked, so the logic is given its session here.
    if (logic_)
        logic_->current_session_name = session_name_at(index);
    tabs_->blockSignals(false);
    QTimer::singleShot(FULL_LOAD_DELAY_MS, this, &SessionTabManager::_full_load);
}

// Finds the tab by its page widget, not by position, so dragging tabs about needs no bookkeeping.
// An index out of range gives a null widget, which is not in pages_, and so nullptr. The pointer
// leads into the hash: don't keep it across an insert into or removal from pages_.
const SessionTabManager::Tab* SessionTabManager::tab_at(int index) const
{
    auto it = pages_.constFind(tabs_->widget(index));
    return it == pages_.constEnd() ? nullptr : &*it;
}

QString SessionTabManager::session_name_at(int index) const
{
    const Tab* tab = tab_at(index);
    return tab ? tab->name : QString();
}

QString SessionTabManager::current_session_name() const
{
    return session_name_at(tabs_->currentIndex());
}

SolveTableModel* SessionTabManager::model_at(int index) const
{
    const Tab* tab = tab_at(index);
    return tab ? tab->model : nullptr;
}

QTableView* SessionTabManager::view_at(int index) const
{
    const Tab* tab = tab_at(index);
    return tab ? tab->view : nullptr;
}

// Hands out the shared list without copying it, so a caller that changes it changes the table's
// data. With no current tab the result is a fresh empty list, not null.
SolveTableModel::SolveList SessionTabManager::current_solves() const
{
    const SolveTableModel* model = model_at(tabs_->currentIndex());
    return model ? model->solves() : std::make_shared<std::vector<SolveData>>();
}

int SessionTabManager::index_of(const QString& name) const
{
    for (int i = 0; i < tabs_->count(); ++i) {
        if (session_name_at(i) == name)
            return i;
    }
    return -1;
}

// Copies the matching solves in loaded_'s order, so session tables are in id order too. Later
// changes to loaded_ don't reach these copies.
std::vector<SolveData> SessionTabManager::solves_of(const QString& name) const
{
    std::vector<SolveData> solves;
    for (const SolveData& s : *loaded_) {
        if (s.session_name == name)
            solves.push_back(s);
    }
    return solves;
}

int SessionTabManager::create_tab(const QString& name)
{
    const bool cumulative = name == CUMULATIVE;
    auto* view = new QTableView;
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->setVisible(false);
    // One line per solve: a wrapped date would double every row.
    view->setWordWrap(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setStyleSheet(theme::solve_table_style(SettingsManager::instance().dark_mode));
    // The cumulative model must get loaded_ itself, not a copy: refresh_data relies on its append
    // to extend loaded_ as well.
    auto solves = cumulative ? loaded_ : std::make_shared<std::vector<SolveData>>(solves_of(name));
    auto* model = new SolveTableModel(solves, SolveTableModel::session_columns(), false, cumulative, view);
    const SettingsManager& settings = SettingsManager::instance();
    model->set_row_colors({QColor(settings.plus2_color), QColor(settings.dnf_color)});
    model->set_comments(comments_);
    view->setModel(model);

    // Stored widths count only if there are at least five. With four stored the defaults are used
    // whole; with seven the first five are taken.
    const QList<int> stored = SettingsManager::instance().column_widths.value(QStringLiteral("timer_session_table"));
    column_widths::restore(view, (stored.size() >= 5 ? stored : DEFAULT_COLUMN_WIDTHS).mid(0, 5));
    theme::fit_column(view, 1, theme::longest_date());
    // All tables share one settings key, so the condition picks out the view of the current tab
    // among them.
    column_widths::remember_drags(this, view, QStringLiteral("timer_session_table"), 5,
                                  [this, view] { return view == view_at(tabs_->currentIndex()); });
    connect(view, &QTableView::customContextMenuRequested, this,
            [this, view](const QPoint& position) { show_row_menu(view, position); });

    // Registered before addTab, which can make the page current and emit currentChanged at once;
    // the handlers look the page up in pages_.
    pages_.insert(view, Tab{name, view, model});
    fit_id_column(pages_[view]);
    return tabs_->addTab(view, name);
}

void SessionTabManager::fit_id_column(const Tab& tab) const
{
    // The cumulative table shows database ids, the others numbers from 1.
    const SolveTableModel::SolveList solves = tab.model->solves();
    // The wider of row count and last id decides. A session of 37 solves fits "37"; a cumulative
    // list of 950 solves ending in id 1204 fits "1204". Taking the last id as the largest depends
    // on loaded_ being in id order.
    int64_t largest = static_cast<int64_t>(solves->size());
    if (tab.name == CUMULATIVE && !solves->empty() && solves->back().id)
        largest = std::max(largest, *solves->back().id);
    theme::fit_column(tab.view, 0, QString::number(largest));
}

// Applies changed theme and penalty colours to open tables. The style sheet covers the view, but
// the row colours live in the model, so each model is also refreshed.
void SessionTabManager::apply_table_style()
{
    tabs_->setStyleSheet(theme::session_tabs_style(SettingsManager::instance().dark_mode));
    const QString style = theme::solve_table_style(SettingsManager::instance().dark_mode);
    const SettingsManager& settings = SettingsManager::instance();
    const RowColors colors{QColor(settings.plus2_color), QColor(settings.dnf_color)};
    for (const Tab& tab : pages_) {
        tab.view->setStyleSheet(style);
        tab.model->set_row_colors(colors);
        tab.model->refresh();
    }
}

// What the full read hands over: every solve up to the id the read began at,
// and the tables' lists built from them off the GUI thread.
struct SessionTabManager::FullRead
{
    // last_id and epoch are taken on the GUI thread before the read starts. on_full_read uses the
    // first to find solves added since and the second to notice edits and deletions.
    int64_t last_id = 0;
    int64_t epoch = 0;
    std::vector<SolveData> all;
    QHash<QString, std::vector<SolveData>> sessions;
    // Empty means the read did not fail. The worker fills this struct and the GUI thread looks at
    // it only after the thread has finished, so it needs no lock.
    QString error;
};

SessionTabManager::~SessionTabManager()
{
    if (full_read_) {
        // Set before waiting, so that the worker, which tests the flag after its read, skips
        // building the session lists.
        stop_full_read_->store(true);
        full_read_->wait();
    }
}

void SessionTabManager::_full_load()
{
    // Only one read runs at a time, and none once everything is loaded. The call can therefore be
    // repeated, as on_full_read does when its result is out of date.
    if (all_loaded_ || !db_ || full_read_)
        return;
    auto read = std::make_shared<FullRead>();
    int64_t count = 0;
    if (!storage_guard::guarded(this, QStringLiteral("Reading all solves"), [&] {
            count = db_->get_solve_count();
            read->last_id = db_->get_max_solve_id();
            read->epoch = db_->solves_epoch();
        }))
        return;
    // With 800 solves in the file, the first load of up to 1000 already holds them all, so no
    // thread is started.
    if (count <= static_cast<int64_t>(loaded_->size())) {
        all_loaded_ = true;
        return;
    }
    // The names are copied here because the worker must not touch pages_, which the GUI thread may
    // change while the read runs.
    QStringList names;
    for (const Tab& tab : pages_) {
        if (tab.name != CUMULATIVE)
            names << tab.name;
    }
    // Shared by the manager and the worker, so the flag lives as long as either still uses it.
    // Each read gets a new one that starts out false.
    stop_full_read_ = std::make_shared<std::atomic<bool>>(false);
    // The file's name, not the manager: the thread may outlive a closing window's database.
    full_read_ = QThread::create([file = db_->file_name(), read, names, stop = stop_full_read_] {
        try {
            read->all = DatabaseManager::read_all_solves(file, 2, read->last_id, stop.get());
        } catch (const DatabaseError& e) {
            // An exception must not leave the thread's function, as that would end the program.
            // The message is carried over and thrown again in on_full_read.
            read->error = e.message();
            return;
        }
        if (stop->load())
            return;
        for (const QString& name : names) {
            // The lookup creates the entry even if no solve matches, so on_full_read can tell an
            // empty session from a tab that was opened after the read began.
            std::vector<SolveData>& list = read->sessions[name];
            for (const SolveData& s : read->all) {
                if (s.session_name == name)
                    list.push_back(s);
            }
        }
    });
    full_read_->setObjectName(QStringLiteral("full_read"));
    // With this as the context object, the handler runs on the GUI thread, where models and
    // widgets may be touched.
    connect(full_read_, &QThread::finished, this, [this, read] { on_full_read(read); });
    full_read_->start(QThread::LowPriority);
}

void SessionTabManager::on_full_read(const std::shared_ptr<FullRead>& read)
{
    // The finished signal comes slightly before the thread has really ended, so wait before
    // handing it over for deletion. Clearing the pointer then lets _full_load start again below.
    full_read_->wait();
    full_read_->deleteLater();
    full_read_ = nullptr;
    // A damaged file fails here: the solves read so far stay in the tables.
    if (!read->error.isEmpty()) {
        // Thrown again inside the guard so that a failure on the worker is handled like any other
        // storage error. all_loaded_ stays false, so later reloads keep to the newest solves.
        storage_guard::guarded(this, QStringLiteral("Reading all solves"),
                               [&] { throw DatabaseError(read->error); });
        return;
    }
    int64_t epoch = read->epoch;
    if (!storage_guard::guarded(this, QStringLiteral("Reading all solves"), [&] { epoch = db_->solves_epoch(); }))
        return;
    if (epoch != read->epoch) {
        // A solve was edited or deleted meanwhile: what was read is not the file any more.
        _full_load();
        return;
    }
    // Solves stored meanwhile come after what was read.
    std::vector<SolveData> later;
    // If the read began at last id 5000 and loaded_ now ends in 5001 and 5002, those two are kept
    // and appended. Older entries are left out because the read already contains them.
    for (const SolveData& s : *loaded_) {
        if (s.id && *s.id > read->last_id)
            later.push_back(s);
    }
    // A null session keeps every later solve, for the cumulative list; otherwise only those of the
    // named session are added. Appending keeps id order, since their ids are all above last_id.
    const auto with_later = [&later](std::vector<SolveData> list, const QString* session) {
        for (const SolveData& s : later) {
            if (!session || s.session_name == *session)
                list.push_back(s);
        }
        return list;
    };
    // A new list: the old one may still be read by a view until its model resets.
    loaded_ = std::make_shared<std::vector<SolveData>>(with_later(std::move(read->all), nullptr));
    all_loaded_ = true;
    load_comments();
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        it->model->set_comments(comments_);
        if (it->name == CUMULATIVE) {
            it->model->set_solves(loaded_);
        } else if (const auto prepared = read->sessions.find(it->name); prepared != read->sessions.end()) {
            it->model->set_solves(std::make_shared<std::vector<SolveData>>(with_later(std::move(*prepared), &it->name)));
        } else {
            // A tab opened while the read ran.
            it->model->set_solves(std::make_shared<std::vector<SolveData>>(solves_of(it->name)));
        }
        fit_id_column(*it);
    }
    emit stats_refresh_requested();
}

void SessionTabManager::refresh_data(const std::optional<SolveData>& solve)
{
    if (!solve)
        return;
    // "Cumulative" shows the list itself: its model appends to it.
    if (Tab* first = pages_.contains(tabs_->widget(0)) ? &pages_[tabs_->widget(0)] : nullptr) {
        // This also extends loaded_, which is how a solve stored during a full read is later found
        // by on_full_read.
        first->model->append_solve(*solve);
        first->view->scrollToTop();
        fit_id_column(*first);
    }
    // Index 0 is excluded because the first table already has the solve; a solve whose session is
    // itself "Cumulative" would otherwise be added twice.
    const int current = tabs_->currentIndex();
    if (current > 0 && session_name_at(current) == solve->session_name) {
        const Tab* tab = tab_at(current);
        tab->model->append_solve(*solve);
        tab->view->scrollToTop();
        fit_id_column(*tab);
    }
}

void SessionTabManager::select_session(const QString& name)
{
    const int index = index_of(name);
    tabs_->setCurrentIndex(index >= 0 ? index : 0);
}

int SessionTabManager::tab_count() const
{
    return tabs_->count();
}

void SessionTabManager::update_language()
{
    input_session_->setPlaceholderText(QStringLiteral("New Session Name"));
}

void SessionTabManager::on_add_clicked()
{
    QString name = input_session_->text().trimmed();
    if (name.isEmpty()) {
        // Takes the lowest number not open: with "Session 1" and "Session 3" open, the new tab is
        // "Session 2". Only open tabs are compared, so the name of a closed session brings up its
        // stored solves.
        for (int n = 1;; ++n) {
            name = QStringLiteral("Session %1").arg(n);
            if (index_of(name) < 0)
                break;
        }
    }
    add_session_by_name(name);
    input_session_->clear();
    input_session_->clearFocus();
}

bool SessionTabManager::add_session_by_name(const QString& name)
{
    if (name.isEmpty())
        return false;
    const int existing = index_of(name);
    if (existing >= 0) {
        // Entering "Cumulative" also ends here, since the first tab carries that name, so no
        // second one can be created.
        tabs_->setCurrentIndex(existing);
        return true;
    }
    const int index = create_tab(name);
    tabs_->setCurrentIndex(index);
    _save_tab_state();
    return true;
}

void SessionTabManager::on_tab_changed(int index)
{
    if (index < 0)
        return;
    const QString name = session_name_at(index);
    // Set before the signals go out, so that whoever handles them already finds the new session in
    // the logic.
    if (logic_)
        logic_->current_session_name = name;
    SettingsManager::instance().last_session_name = name;
    _save_tab_state();
    emit session_changed(name);
    emit stats_refresh_requested();
}

void SessionTabManager::on_tab_moved(int from, int to)
{
    // "Cumulative" stays first: new solves go to the first tab's table.
    if (moving_back_ || (from != 0 && to != 0))
        return;
    // moveTab emits tabMoved again, and without this flag the handler would answer its own move
    // forever. Dragging tab 2 to the front arrives as from 2, to 0, and is undone by moving 0 to
    // 2.
    moving_back_ = true;
    tabs_->tabBar()->moveTab(to, from);
    moving_back_ = false;
}

void SessionTabManager::_save_tab_state()
{
    SettingsManager& settings = SettingsManager::instance();
    QStringList names;
    // The names start after the first tab, but the saved index counts it. With A and B stored,
    // index 2 means B, which matches the order in which the constructor reopens them.
    for (int i = 1; i < tabs_->count(); ++i)
        names << session_name_at(i);
    settings.open_tabs = names;
    settings.last_active_tab_index = tabs_->currentIndex();
    settings.save_settings();
}

void SessionTabManager::rename_tab(int index)
{
    // A double click on the empty part of the tab bar gives -1, and 0 is the cumulative tab;
    // neither can be renamed.
    if (index <= 0 || !db_)
        return;
    const QString old_name = session_name_at(index);
    const auto answer = Prompt::instance().get_session_name(this, i18n::tr(QStringLiteral("session_rename_title")),
                                                            i18n::tr(QStringLiteral("session_rename_msg")), old_name);
    if (!answer)
        return;
    const QString new_name = answer->trimmed();
    if (new_name.isEmpty() || new_name == old_name)
        return;
    if (new_name == CUMULATIVE) {
        Prompt::instance().warn(this, QStringLiteral("Error"),
                                QStringLiteral("'Cumulative' is reserved and cannot be used."));
        return;
    }
    if (index_of(new_name) >= 0) {
        Prompt::instance().warn(this, QStringLiteral("Error"),
                                QStringLiteral("Session '%1' already exists.").arg(new_name));
        return;
    }
    // The database goes first: if it refuses, the list, the tab and the logic all still carry the
    // old name.
    if (!storage_guard::guarded(this, QStringLiteral("Renaming the session"), [&] {
            db_->rename_session(old_name, new_name);
        }))
        return;
    for (SolveData& s : *loaded_) {
        if (s.session_name == old_name)
            s.session_name = new_name;
    }
    pages_[tabs_->widget(index)].name = new_name;
    tabs_->setTabText(index, new_name);
    // Renaming does not change the current index, so on_tab_changed won't run and the logic has to
    // be updated here.
    if (logic_ && logic_->current_session_name == old_name)
        logic_->current_session_name = new_name;
    _save_tab_state();
    emit reload_requested();
    emit stats_need_update();
}

void SessionTabManager::remove_tab(int index)
{
    // Fetched first because removeTab only detaches the page and the index then belongs to another
    // tab. Deleting it later lets any event still being handled for the view finish.
    QWidget* page = tabs_->widget(index);
    pages_.remove(page);
    tabs_->removeTab(index);
    page->deleteLater();
    _save_tab_state();
}

void SessionTabManager::close_tab(int index)
{
    if (index <= 0)
        return;
    const Tab* tab = tab_at(index);
    // A copy, because remove_tab destroys the Tab entry while the name is still needed below.
    const QString name = tab->name;
    // Counted in the file: the table may hold only the newest rows so far.
    int64_t rows = tab->model->rowCount();
    // If counting fails, rows keeps the table's own count and the dialog still works.
    if (db_)
        storage_guard::guarded(this, QStringLiteral("Counting the session's solves"),
                               [&] { rows = db_->get_total_count(name); });
    if (rows == 0) {
        remove_tab(index);
        return;
    }
    QString message = i18n::tr(rows == 1 ? QStringLiteral("session_delete_msg_one") : QStringLiteral("session_delete_msg"));
    message.replace(QStringLiteral("{name}"), name).replace(QStringLiteral("{count}"), count_text::with_separators(rows));
    const int choice = Prompt::instance().choose(
        this, i18n::tr(QStringLiteral("session_delete_title")), message,
        {i18n::tr(QStringLiteral("session_delete_merge")), i18n::tr(QStringLiteral("session_delete_tab_only")),
         i18n::tr(QStringLiteral("session_delete_all"))},
        2);
    switch (choice) {
    case 0:  // merge into Cumulative
        // Merging only changes the session name stored with the solves; none are deleted. On
        // failure the tab stays open.
        if (db_ && !storage_guard::guarded(this, QStringLiteral("Merging the session"), [&] {
                db_->rename_session(name, CUMULATIVE);
            }))
            return;
        remove_tab(index);
        emit reload_requested();
        break;
    case 1:
        // The solves stay in the database, so adding a session of the same name shows them again.
        remove_tab(index);
        break;
    case 2: {
        if (!Prompt::instance().ask(this, i18n::tr(QStringLiteral("session_delete_title")),
                                    i18n::tr(QStringLiteral("session_delete_confirm")),
                                Prompt::Default::No))
            return;
        if (db_ && !storage_guard::guarded(this, QStringLiteral("Deleting the session"),
                                           [&] {
                                               // A false result is turned into an exception, so
                                               // both kinds of failure are handled by the guard and
                                               // leave the tab and lists untouched.
                                               if (!db_->delete_session_solves_and_reindex(name))
                                                   throw DatabaseError(db_->last_error());
                                           }))
            return;
        // Removed here as well as by the reload below: should that read fail, the tables are
        // rebuilt from loaded_ and must not show the deleted solves.
        std::erase_if(*loaded_, [&](const SolveData& s) { return s.session_name == name; });
        remove_tab(index);
        // Ids were renumbered: read the tables afresh.
        reload_models_from_database();
        emit reload_requested();
        emit stats_need_update();
        break;
    }
    default: break;
    }
}

void SessionTabManager::show_row_menu(QTableView* view, const QPoint& position)
{
    const QModelIndex index = view->indexAt(position);
    auto* model = qobject_cast<SolveTableModel*>(view->model());
    if (!index.isValid() || !model)
        return;
    // Held as a copy, since the menu runs its own event loop and the table may be reset or
    // reordered before an entry is chosen.
    const std::optional<SolveData> solve = model->get_solve_at_index(index);
    if (!solve)
        return;
    QMenu menu(this);
    QAction* ok = menu.addAction(QStringLiteral("Status: OK"));
    QAction* plus2 = menu.addAction(QStringLiteral("Status: +2"));
    QAction* dnf = menu.addAction(QStringLiteral("Status: DNF"));
    menu.addSeparator();
    QAction* comment = menu.addAction(QStringLiteral("Comment… / コメント…"));
    menu.addSeparator();
    QAction* remove = menu.addAction(QStringLiteral("Delete Log"));
    // The position is relative to the viewport, not to the whole view with its header. Dismissing
    // the menu gives null, which matches no action.
    QAction* chosen = menu.exec(view->viewport()->mapToGlobal(position));
    if (chosen == ok)
        set_penalty(*solve, Penalty::NONE);
    else if (chosen == plus2)
        set_penalty(*solve, Penalty::PLUS_2);
    else if (chosen == dnf)
        set_penalty(*solve, Penalty::DNF);
    else if (chosen == remove)
        delete_solve(*solve);
    else if (chosen == comment)
        edit_comment(*solve);
}

void SessionTabManager::edit_comment(const SolveData& solve)
{
    if (!solve.id || !db_)
        return;
    const QString current = comments_ ? comments_->value(*solve.id) : QString();
    const std::optional<QString> typed = solve_comment::ask(this, solve.display_text(), current);
    if (!typed)
        return;
    if (!storage_guard::guarded(this, QStringLiteral("Saving the comment"),
                                [&] { db_->set_solve_comment(*solve.id, *typed); }))
        return;
    // This puts a new map in comments_, while the models still hold the old one, so each must be
    // given the new map.
    load_comments();
    for (const Tab& tab : pages_)
        tab.model->set_comments(comments_);
}

void SessionTabManager::set_penalty(const SolveData& solve, Penalty penalty)
{
    if (!solve.id)
        return;
    if (db_ && !storage_guard::guarded(this, QStringLiteral("Changing the penalty"),
                                       [&] { db_->update_penalty(*solve.id, penalty); }))
        return;
    auto apply = [&](std::vector<SolveData>& list) {
        for (SolveData& s : list) {
            if (s.id == solve.id)
                s.penalty = penalty;
        }
    };
    // Each session table has its own copies, so every list is searched by id. loaded_ needs no
    // separate pass: it is the cumulative tab's list.
    for (const Tab& tab : pages_) {
        apply(*tab.model->solves());
        tab.model->refresh();
    }
    SolveData changed = solve;
    changed.penalty = penalty;
    emit penalty_changed(changed);
    emit stats_refresh_requested();
    emit stats_need_update();
}

bool SessionTabManager::delete_solve(const SolveData& solve)
{
    if (!solve.id || !db_)
        return false;
    const bool reindex = SettingsManager::instance().auto_reindex_ids;
    std::optional<DeletedSolve> taken;
    if (!storage_guard::guarded(this, QStringLiteral("Deleting the solve"),
                                [&] { taken = db_->take_solve(*solve.id, reindex); }))
        return false;
    // The database had no such solve to take, so the tables stay as they are and no signal is
    // sent.
    if (!taken)
        return false;
    forget_solve(*solve.id, reindex);
    emit solves_taken({std::move(*taken)});
    return true;
}

void SessionTabManager::forget_solve(int64_t id, bool reindexed)
{
    // With renumbering, ids held in the tables may now name other solves, so removing one row is
    // not enough. Otherwise the remaining ids are unchanged and a gap is left.
    if (reindexed) {
        // Later ids moved in the database; the tables must address them anew.
        reload_models_from_database();
    } else {
        // Through the models, "Cumulative"'s removing it from the list itself.
        for (const Tab& tab : pages_)
            tab.model->remove_solves({id});
    }
    emit stats_refresh_requested();
    emit stats_need_update();
}

std::optional<SolveData> SessionTabManager::last_solve() const
{
    const SolveTableModel::SolveList solves = current_solves();
    if (!solves || solves->empty())
        return std::nullopt;
    return solves->back();
}

bool SessionTabManager::put_back(std::vector<DeletedSolve>& taken)
{
    if (!db_ || taken.empty())
        return false;
    bool moved = false;
    std::vector<SolveData> restored;
    const bool ok = storage_guard::guarded(this, QStringLiteral("Bringing the solve back"), [&] {
        while (!taken.empty()) {
            // The call must stand before "|| moved". The other way round, the first restore that
            // renumbers would make the loop skip all later restores yet still drop them from
            // taken.
            moved = db_->restore_solve(taken.back()) || moved;
            restored.push_back(taken.back().solve);
            // Dropped only after it was restored, so if the database throws, the refused solve and
            // those not yet tried remain in taken.
            taken.pop_back();
        }
    });
    // Runs even after a failure part-way, so the solves that did go back are shown.
    if (moved) {
        reload_models_from_database();
    } else if (!restored.empty()) {
        // Into their places by id, so every table keeps its order.
        for (const SolveData& solve : restored) {
            // Finds the first id not below the restored one: with 3, 5 and 9 in the list, 7 goes
            // in before 9.
            const auto at = std::lower_bound(loaded_->begin(), loaded_->end(), *solve.id,
                                             [](const SolveData& s, int64_t id) { return s.id.value_or(0) < id; });
            loaded_->insert(at, solve);
        }
        rebuild_models();
    }
    if (!restored.empty()) {
        emit stats_refresh_requested();
        emit stats_need_update();
    }
    return ok;
}

// Builds a new map each time, so models keep the old one until they are given this. A failed read
// leaves an empty map, never a null pointer.
void SessionTabManager::load_comments()
{
    auto comments = std::make_shared<QHash<int64_t, QString>>();
    if (db_)
        storage_guard::guarded(this, QStringLiteral("Reading the comments"),
                               [&] { *comments = db_->get_solve_comments(); });
    comments_ = std::move(comments);
}

void SessionTabManager::reload_models_from_database()
{
    if (db_)
        storage_guard::guarded(this, QStringLiteral("Reading the solves"), [&] {
            // Reads as much as was loaded before: everything after a full read, else only the
            // newest. The assignment happens only if the read succeeds; after an error the old
            // list remains and the tables are rebuilt from it.
            loaded_ = std::make_shared<std::vector<SolveData>>(
                all_loaded_ ? DatabaseManager::read_all_solves(db_->file_name(), 2, db_->get_max_solve_id())
                            : db_->get_all_solves_lightweight(FIRST_LOAD));
        });
    rebuild_models();
}

// Call this after replacing loaded_ or inserting into it directly. It hands the cumulative model
// the current list again and filters new copies for the session tabs.
void SessionTabManager::rebuild_models()
{
    load_comments();
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        it->model->set_comments(comments_);
        const bool cumulative = it->name == CUMULATIVE;
        it->model->set_solves(cumulative ? loaded_ : std::make_shared<std::vector<SolveData>>(solves_of(it->name)));
        fit_id_column(*it);
    }
}
