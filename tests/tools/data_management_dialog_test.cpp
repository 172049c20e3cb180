/*
 * Drives the data management dialog with real mouse clicks against a real timer database and
 * checks three things after each action: the prompts shown, the rows left in the table and the
 * text on screen. Each test starts from the same 1,523 solves in three sessions and opens the
 * dialog itself, so it can first queue answers, add rows or break the database. ScriptedPrompt
 * stands in for the message boxes, hands out the queued answers in order and records what was
 * asked. Deleting closes the gaps in the ids, which is why many checks look at ids as well as
 * counts.
 */
#include "tools/data_management_dialog.h"

#include "storage/database_manager.h"
#include "support/scripted_prompt.h"
#include "support/timer_db_fixture.h"
#include "support/widgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

namespace {

using Shown = QList<QStringList>;  // kind, title, text of each dialog, in order

// Flattens the recorded prompts so that one comparison covers their number, order and wording; an
// unexpected extra dialog fails it too.
Shown shown(const ScriptedPrompt& prompt)
{
    Shown all;
    for (const ScriptedPrompt::Asked& asked : prompt.asked)
        all.append({asked.kind, asked.title, asked.text});
    return all;
}

// Three sessions laid out so that deleting "Big" moves only "Keep" rows:
// Small 1..20, Keep 21, Big 22..1521, Keep 1522..1523.
class DataManagementDialogTest : public TimerDbTest
{
protected:
    void SetUp() override
    {
        TimerDbTest::SetUp();
        std::vector<SolveData> rows;
        auto push = [&](const QString& session, int64_t time_ms) {
            SolveData solve;
            // Each row is one second later than the one before, so order by time and order by
            // insertion agree.
            solve.timestamp = 1700000000.0 + static_cast<double>(rows.size());
            solve.time_ms = time_ms;
            solve.session_name = session;
            rows.push_back(solve);
        };
        for (int i = 0; i < 20; ++i)
            push(QStringLiteral("Small"), 20000 + i);
        push(QStringLiteral("Keep"), 7001);
        for (int i = 0; i < 1500; ++i)
            push(QStringLiteral("Big"), 10000 + i);
        push(QStringLiteral("Keep"), 7002);
        push(QStringLiteral("Keep"), 7003);
        // 20 + 1 + 1500 + 2 rows. The id ranges above rest on this insert being complete and in
        // order.
        ASSERT_EQ(db->bulk_insert_solves(rows), 1523);
    }
    void TearDown() override
    {
        // The dialog uses the database by plain pointer and has to go before the base fixture
        // closes it.
        dialog.reset();
        TimerDbTest::TearDown();
    }

    // Left to the tests and not done in SetUp, because the dialog reads the database on opening
    // and may raise a prompt at once.
    void open()
    {
        dialog = std::make_unique<DataManagementDialog>(db.get());
        dialog->show();
        // The list and buttons are clicked by position, so the window has to be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    QListWidget* list() const { return child<QListWidget>(dialog.get(), "session_list"); }
    QString stats_text() const { return child<QLabel>(dialog.get(), "stats_label")->text(); }
    void click(const char* button)
    {
        QTest::mouseClick(child<QPushButton>(dialog.get(), button), Qt::LeftButton);
    }

    QStringList items() const
    {
        QStringList texts;
        for (int row = 0; row < list()->count(); ++row)
            texts << list()->item(row)->text();
        return texts;
    }

    // Clicks the first row, Ctrl-clicks the others, as a user selects several.
    void select(const QStringList& names)
    {
        for (const QString& name : names) {
            // The search text includes the opening bracket: "Big (" cannot match a session called
            // "Bigger", and an empty name becomes " (", which fits only the row without a name.
            const QList<QListWidgetItem*> found =
                list()->findItems(name + " (", Qt::MatchStartsWith);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            // Clicks land on the viewport because item rectangles are given in its coordinates,
            // not in those of the list widget.
            const QPoint at = list()->visualItemRect(found.front()).center();
            QTest::mouseClick(list()->viewport(), Qt::LeftButton,
                              name == names.front() ? Qt::NoModifier : Qt::ControlModifier, at);
        }
    }

    // Filters all solves in memory, so the result does not depend on the database's own session
    // filter.
    std::vector<SolveData> solves_of(const QString& session)
    {
        std::vector<SolveData> solves;
        for (const SolveData& s : db->get_all_solves()) {
            if (s.session_name == session)
                solves.push_back(s);
        }
        return solves;
    }

    std::unique_ptr<DataManagementDialog> dialog;
};

// What the screen shows for the untouched data. Tests that must change nothing compare against
// these again after the action.
const QString THREE_SESSIONS = QStringLiteral("Total Records: 1,523<br>Sessions: 3");
// Sorted by name and not by id or size: Small holds the lowest ids and still comes last.
const QStringList THREE_ITEMS = {"Big (1,500 records)", "Keep (3 records)", "Small (20 records)"};
const QString TWO_SESSIONS_QUESTION = QStringLiteral("Delete 2 session(s) with 1,520 records?\n\n"
                                                     "Sessions: Big, Small\n\n"
                                                     "This action cannot be undone!");

TEST_F(DataManagementDialogTest, OpeningShowsTheTotalsAndEverySession)
{
    ScriptedPrompt prompt;
    open();
    EXPECT_EQ(dialog->windowTitle(), "Data Management / データ管理");
    EXPECT_EQ(dialog->minimumWidth(), 450);
    EXPECT_EQ(stats_text(), THREE_SESSIONS);
    EXPECT_EQ(items(), THREE_ITEMS);
    // The bare name is kept beside the visible text, so the name need not be cut out of "Big
    // (1,500 records)".
    EXPECT_EQ(list()->item(0)->data(Qt::UserRole).toString(), "Big");
    EXPECT_EQ(list()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(prompt.asked.isEmpty());

    // "Refresh" reads again what changed behind the dialog's back.
    add(9000, Penalty::NONE, QStringLiteral("Another"));
    click("refresh_button");
    EXPECT_EQ(stats_text(), "Total Records: 1,524<br>Sessions: 4");
    EXPECT_EQ(items().front(), "Another (1 records)");

    click("close_button");
    EXPECT_FALSE(dialog->isVisible());
    // Closing counts as accepting, unlike cancelling a dialog.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(DataManagementDialogTest, TitlesAndTheDangerZone)
{
    open();
    // The widgets are looked up by object name, so renaming one breaks these tests even if its
    // text is unchanged.
    const std::vector<std::pair<const char*, QString>> buttons = {
        {"delete_sessions_button", "Delete Selected Session(s)"},
        {"refresh_button", "Refresh"},
        {"delete_all_button", "🗑️ Delete ALL Data (Reset Database)"},
        {"close_button", "Close"},
    };
    for (const auto& [name, text] : buttons)
        EXPECT_EQ(child<QPushButton>(dialog.get(), name)->text(), text) << name;
    const std::vector<std::pair<const char*, QString>> groups = {
        {"stats_group", "Database Statistics / データベース統計"},
        {"session_group", "Session Management / セッション管理"},
        {"danger_group", "⚠️ Danger Zone / 危険ゾーン"},
    };
    for (const auto& [name, title] : groups)
        EXPECT_EQ(child<QGroupBox>(dialog.get(), name)->title(), title) << name;
    EXPECT_EQ(child<QLabel>(dialog.get(), "select_label")->text(), "Select session to delete:");
    EXPECT_TRUE(child<QGroupBox>(dialog.get(), "danger_group")->styleSheet().contains("#FF5555"));
    const QString danger_button =
        child<QPushButton>(dialog.get(), "delete_all_button")->styleSheet();
    // Only fragments of the style are compared, which leaves room for other rules in it.
    EXPECT_TRUE(danger_button.contains("background-color: #661111")) << danger_button.toStdString();
    EXPECT_TRUE(danger_button.contains("color: white")) << danger_button.toStdString();
}

TEST_F(DataManagementDialogTest, DeletingTwoSessionsAsksAboutTheirRecordsAndRenumbersTheRest)
{
    ScriptedPrompt prompt;
    open();
    select({"Big", "Small"});
    ASSERT_EQ(list()->selectedItems().size(), 2);

    prompt.answer(false);
    click("delete_sessions_button");
    EXPECT_EQ(shown(prompt), (Shown{{"ask", "Confirm Delete", TWO_SESSIONS_QUESTION}}));
    // The preselected button is No, so pressing Enter by habit deletes nothing.
    EXPECT_EQ(prompt.asked.at(0).default_answer, "No");
    EXPECT_EQ(db->get_solve_count(), 1523);
    EXPECT_EQ(stats_text(), THREE_SESSIONS);
    EXPECT_EQ(items(), THREE_ITEMS);

    // Clears the first round so that the next comparison sees one question and one result.
    prompt.asked.clear();
    prompt.answer(true);
    click("delete_sessions_button");
    EXPECT_EQ(shown(prompt), (Shown{{"ask", "Confirm Delete", TWO_SESSIONS_QUESTION},
                                    {"inform", "Complete", "Deleted 2 session(s)."}}));
    const std::vector<SolveData> left = db->get_all_solves();
    // Keep had the ids 21, 1522 and 1523. With the 1,520 other rows gone they move up to 1, 2 and
    // 3, and the times below prove that they kept their order.
    EXPECT_EQ(ids_of(left), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(times_of(left), (std::vector<int64_t>{7001, 7002, 7003}));
    EXPECT_EQ(solves_of("Keep").size(), 3u);
    EXPECT_EQ(stats_text(), "Total Records: 3<br>Sessions: 1");
    EXPECT_EQ(items(), QStringList{"Keep (3 records)"});
    // The next id continues from the moved rows, 4 and not 1524.
    EXPECT_EQ(add(8000, Penalty::NONE, QStringLiteral("Keep")), 4);
}

// The count of an empty session name would be the count of every session.
TEST_F(DataManagementDialogTest, ASessionWithAnEmptyNameCountsOnlyItsOwnSolves)
{
    ScriptedPrompt prompt;
    // An empty but not null string, stored as a session of its own and sorted before the named
    // ones.
    add(9000, Penalty::NONE, QString(""));
    open();
    EXPECT_EQ(stats_text(), "Total Records: 1,524<br>Sessions: 4");
    ASSERT_EQ(items().front(), " (1 records)");
    select({""});
    prompt.answer(true);
    click("delete_sessions_button");
    ASSERT_FALSE(prompt.asked.isEmpty());
    // One record and not 1,524: the question must count the rows that will really go. The list of
    // names is blank because the only name is.
    EXPECT_EQ(prompt.asked[0].text, "Delete 1 session(s) with 1 records?\n\nSessions: \n\n"
                                    "This action cannot be undone!");
    EXPECT_EQ(db->get_solve_count(), 1523);
    EXPECT_EQ(items(), THREE_ITEMS);
}

TEST_F(DataManagementDialogTest, DeletingWithoutASelectionWarns)
{
    ScriptedPrompt prompt;
    open();
    click("delete_sessions_button");
    // A single warning and no question: an empty selection is caught before anything is counted or
    // deleted.
    EXPECT_EQ(shown(prompt),
              (Shown{{"warn", "No Selection", "Please select session(s) to delete."}}));
    EXPECT_EQ(db->get_solve_count(), 1523);
}

// Two hurdles stand before the deletion, a yes and then the typed word, and the rows stop at each
// in turn.
TEST_F(DataManagementDialogTest, DeletingEverythingTakesOnlyTheExactWord)
{
    const QStringList warning = {"ask", "⚠️ WARNING",
                                 "You are about to DELETE ALL 1,523 records!\n\n"
                                 "This action CANNOT be undone!\n\nAre you sure?"};
    const QStringList typing = {"get_text", "Final Confirmation", "Type 'DELETE' to confirm:"};
    const QStringList cancelled = {"warn", "Cancelled",
                                   "Incorrect confirmation text. Operation cancelled."};
    struct Case
    {
        const char* name;
        // Handed out in the order in which the dialog asks: first the yes or no, then the typed
        // text. An invalid QVariant stands for a cancelled input box, which ends quietly, while an
        // empty text counts as a wrong word and brings the "Cancelled" warning.
        QList<QVariant> answers;
        Shown expected;
        int64_t remaining;
    };
    // The only case that deletes comes last, so every case starts from the same data.
    const std::vector<Case> cases = {
        {"answered No", {false}, {warning}, 1523},
        {"input cancelled", {true, QVariant()}, {warning, typing}, 1523},
        {"lower case", {true, QString("delete")}, {warning, typing, cancelled}, 1523},
        {"blank before it", {true, QString(" DELETE")}, {warning, typing, cancelled}, 1523},
        {"blank after it", {true, QString("DELETE ")}, {warning, typing, cancelled}, 1523},
        {"nothing typed", {true, QString("")}, {warning, typing, cancelled}, 1523},
        {"DELETE",
         {true, QString("DELETE")},
         {warning, typing, {"inform", "Complete", "All data has been deleted."}},
         0},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created inside the loop so that unused answers and old records do not reach the next
        // case.
        ScriptedPrompt prompt;
        for (const QVariant& answer : c.answers)
            prompt.answer(answer);
        click("delete_all_button");
        EXPECT_EQ(shown(prompt), c.expected);
        EXPECT_EQ(db->get_solve_count(), c.remaining);
    }
    EXPECT_EQ(stats_text(), "Total Records: 0<br>Sessions: 0");
    EXPECT_EQ(list()->count(), 0);
    // Numbering starts again at 1 once the table is empty.
    EXPECT_EQ(add(9000), 1);
}

// A database that refuses writes (another program holding it, a full disk, a
// read-only mount): the dialog says what failed and never "Complete".
TEST_F(DataManagementDialogTest, ARefusingDatabaseIsReportedNeverComplete)
{
    struct Case
    {
        const char* name;
        QStringList selection;
        QList<QVariant> answers;
        const char* button;
    };
    // Both ways of deleting are tried, since each has to report a failed write for itself.
    const std::vector<Case> cases = {
        {"sessions", {"Big", "Small"}, {true}, "delete_sessions_button"},
        {"everything", {}, {true, QString("DELETE")}, "delete_all_button"},
    };
    open();
    const std::vector<SolveData> before = db->get_all_solves();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt prompt;
        for (const QVariant& answer : c.answers)
            prompt.answer(answer);
        // An empty selection clicks nothing, which is right for the case that deletes everything.
        select(c.selection);
        // With query_only on, SQLite refuses writes on this connection but still answers reads, so
        // the dialog can count and ask as usual and fails only at the deletion. It is switched off
        // straight after the click so that the next case starts normally.
        sqlite_exec(db->connection(), "PRAGMA query_only = ON");
        click(c.button);
        sqlite_exec(db->connection(), "PRAGMA query_only = OFF");
        ASSERT_FALSE(prompt.asked.isEmpty());
        const ScriptedPrompt::Asked& last = prompt.asked.last();
        EXPECT_EQ(last.kind, "warn");
        EXPECT_EQ(last.title, "Database Error");
        EXPECT_TRUE(last.text.startsWith("Deleting failed: ")) << last.text.toStdString();
        // Longer than the fixed beginning, so a reason has to follow it; the wording of the reason
        // is left open.
        EXPECT_GT(last.text.size(), QString("Deleting failed: ").size());
        for (const ScriptedPrompt::Asked& asked : prompt.asked)
            EXPECT_NE(asked.title, "Complete");
        // Compares the full rows, which would also show a deletion that was only partly undone.
        EXPECT_EQ(db->get_all_solves(), before);
        EXPECT_EQ(stats_text(), THREE_SESSIONS);
        EXPECT_EQ(items(), THREE_ITEMS);
    }
}

// The second session is refused: the first stays deleted, the message names
// the one that failed, and the list shows what is left.
TEST_F(DataManagementDialogTest, ARefusalHalfWayKeepsTheSessionsDeletedBeforeIt)
{
    // The trigger stops deletions of Small rows alone. Big comes first in the list and is deleted
    // before it.
    sqlite_exec(db->connection(),
                "CREATE TRIGGER refuse BEFORE DELETE ON solves WHEN OLD.session_name = 'Small' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    ScriptedPrompt prompt;
    open();
    select({"Big", "Small"});
    prompt.answer(true);
    click("delete_sessions_button");
    EXPECT_EQ(shown(prompt),
              (Shown{{"ask", "Confirm Delete", TWO_SESSIONS_QUESTION},
                     {"warn", "Database Error", "Deleting failed: refused\n\nSession: Small"}}));
    EXPECT_TRUE(solves_of("Big").empty());
    EXPECT_EQ(ids_of(solves_of("Small")).back(), 20);
    // The first deletion is complete even though the second failed: Small keeps 1 to 20, and the
    // three Keep rows close up behind it as 21 to 23.
    EXPECT_EQ(ids_of(solves_of("Keep")), (std::vector<int64_t>{21, 22, 23}));
    EXPECT_EQ(stats_text(), "Total Records: 23<br>Sessions: 2");
    EXPECT_EQ(items(), (QStringList{"Keep (3 records)", "Small (20 records)"}));
}

// Reading fails at opening (the file went away): the dialog still opens, says
// so, and reads again once the file is back.
TEST_F(DataManagementDialogTest, AnUnreadableDatabaseLeavesTheDialogStanding)
{
    ScriptedPrompt prompt;
    // Closed before the dialog is built, so the very first reading fails. The prompt already
    // exists at this point and catches the warning.
    db->close();
    open();
    // The label keeps its starting text; no zero is shown that could be taken for an empty
    // database.
    EXPECT_EQ(stats_text(), "Loading...");
    EXPECT_EQ(list()->count(), 0);
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(prompt.asked[0].title, "Database Error");
    EXPECT_TRUE(prompt.asked[0].text.startsWith("Reading the sessions failed: "))
        << prompt.asked[0].text.toStdString();

    prompt.asked.clear();
    click("delete_all_button");
    // The count comes before the question, so when it fails the dialog stops there and never asks
    // for the confirmation word.
    ASSERT_EQ(prompt.asked.size(), 1);  // no question about a count it could not read
    EXPECT_EQ(prompt.asked[0].title, "Database Error");
    EXPECT_TRUE(prompt.asked[0].text.startsWith("Counting the solves failed: "));

    // Opens the same database object again. The dialog still holds its pointer to it, so a refresh
    // is enough and the dialog need not be rebuilt.
    db->_connect();
    click("refresh_button");
    EXPECT_EQ(stats_text(), THREE_SESSIONS);
    EXPECT_EQ(items(), THREE_ITEMS);
}

}  // namespace
