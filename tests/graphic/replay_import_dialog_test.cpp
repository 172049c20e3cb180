// The import dialog driven by clicks: pasted text, a page fetched from a local
// server, and export files written here, through to the records it hands over.
#include "graphic/replay_import_dialog.h"
#include "replay/reconstruction_fetcher.h"
#include "replay/replay_exchange.h"
#include "support/kestrune_test.h"
#include "support/local_http_server.h"
#include "support/scripted_prompt.h"
#include "support/widgets.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <memory>
#include <string>

namespace {

// The values double as tab indexes: choose_tab() passes them to tabRect() and compares them with
// currentIndex(). They must follow the order in which the dialog adds its tabs, which the first
// test pins by caption.
enum Tab { TEXT_TAB = 0, URL_TAB = 1, FILE_TAB = 2 };

// Twenty moves and 55 characters long, so it is over the 50 characters a preview shows before it
// cuts a scramble with "...". A shorter value would break the expected text of the preview test.
const QString SCRAMBLE = QStringLiteral("R2 D' B2 U' L2 F2 D' R2 U B2 R' F' U' L D2 B U2 R' F2 L");

// A short-form reconstruction of nine moves in three stages.
QString short_form(const QString& header)
{
    // The header takes the first line and the scramble the second. The nine moves are x2, then
    // four in the cross line and four in the pair line. The closing newline lets a test append a
    // further stage line directly.
    return header + QLatin1Char('\n') + SCRAMBLE +
           QStringLiteral("\nx2 // inspection\nD R' F D' // cross\nU R U' R' // 1st pair\n");
}

// Three replays of an export file (two in a sub-session, one in a root session),
// plus whatever extra replay objects a test appends.
QByteArray export_file(const QByteArray& extra_replays = {})
{
    // The raw string stops right after the brace of the third replay, with no comma or newline, so
    // extra_replays has to begin with its own comma to keep the array valid. The three cube sizes
    // 3, 2 and 4 differ on purpose for the tests: an override or a mixed-up record shows at once.
    // Hanako has no display_name, so her list row must be built from the name and time.
    return QByteArrayLiteral(R"({
  "version": "4.4",
  "app_version": "5.5.6",
  "export_date": "2024-03-05T10:00:00.000000",
  "format_spec": {
    "time_key": "total_time_ms",
    "moves_format": "dict_array",
    "source_preserved": true,
    "description": "replay export 4.4"
  },
  "tree_structure": {
    "Club/Weekly": ["Taro - 12.34s", "Hanako - 9.87s"],
    "Solo": ["Jiro - 20.50s"]
  },
  "replays": [
    {
      "cuber_name": "Taro",
      "display_name": "Taro - 12.34s",
      "competition": "Weekly 1",
      "total_time_ms": 12340,
      "scramble": "R U R' U' F2 D B' L2 U2 R",
      "moves": [{"move": "R", "time": 100}, {"move": "U", "time": 600}],
      "splits": [{"stage": "cross", "time": 600}],
      "cube_size": 3,
      "date": "2024-03-05",
      "source": "manual",
      "session_path": "Club/Weekly"
    },
    {
      "cuber_name": "Hanako",
      "competition": "Weekly 1",
      "total_time_ms": 9870,
      "scramble": "R U' F2 R' U2 F",
      "moves": [{"move": "F", "time": 200}, {"move": "R", "time": 900}],
      "splits": [],
      "cube_size": 2,
      "date": "2024-03-05",
      "source": "manual",
      "session_path": "Club/Weekly"
    },
    {
      "cuber_name": "Jiro",
      "display_name": "Jiro - 20.50s",
      "competition": "",
      "total_time_ms": 20500,
      "scramble": "Rw U2 Fw' D R2 B",
      "moves": [{"move": "Rw", "time": 300}, {"move": "U", "time": 1200}],
      "splits": [],
      "cube_size": 4,
      "date": "2024-03-05",
      "source": "manual",
      "session_path": "Solo"
    })") + extra_replays +
           QByteArrayLiteral("\n  ]\n}\n");
}

// The leading comma continues the replays array of export_file(), which ends on a bare closing
// brace. The session_path repeats one already in the file, so the expected session count stays at
// 2.
const QByteArray SIZE_EIGHT_REPLAY = QByteArrayLiteral(R"(,
    {
      "cuber_name": "Goro",
      "display_name": "Goro - 99.00s",
      "total_time_ms": 99000,
      "scramble": "R U F",
      "moves": [{"move": "R", "time": 100}],
      "cube_size": 8,
      "session_path": "Solo"
    })");

// A reconstruction page as the website serves it.
const QByteArray RECONSTRUCTION_PAGE = QByteArrayLiteral(
    "<html><head><title>Taro - 9.87 3x3 single</title>"
    "<meta property=\"og:description\" content=\"Taro's 9.87 at Tokyo Open 2024\"></head>"
    "<body><h1>Taro</h1><p>2024-03-05</p>"
    "<div class=\"scramble\">R2 D' B2 U' L2 F2 D' R2 U B2 R' F' U' L D2 B U2 R' F2 L</div>"
    "<div class=\"reconstruction\">x2 // inspection<br>D R' F D' // cross<br>"
    "U R U' R' // 1st pair</div></body></html>");

// Fixture that owns one shown dialog per test and works it through its widgets, which the helpers
// look up by name string. Those strings must match the names the dialog gives its children. Input
// goes in through click(), paste(), type_url(), choose_size() and load(); results are read back
// through preview(), rows() and the dialog's own getters.
class ReplayImportDialogTest : public KestruneTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the dialog exists, and TearDown() undoes the two in
        // the opposite order.
        KestruneTest::SetUp();
        fresh_dialog();
    }
    // Tests that accept the dialog inside a loop call this for each round, because an accepted
    // dialog is hidden and still holds the records, rows and size choice of the round before.
    void fresh_dialog()
    {
        dialog = std::make_unique<ReplayImportDialog>();
        dialog->show();
        // The simulated clicks aim at widget geometry, so the window has to be exposed first. When
        // this fails during SetUp(), GoogleTest skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void TearDown() override
    {
        // Destroyed here rather than with the fixture object, so that the dialog is gone before
        // the base class cleans up.
        dialog.reset();
        KestruneTest::TearDown();
    }

    // With no position given, the click lands at the button's centre. It is delivered
    // synchronously: the connected slots have run when this returns, so a ScriptedPrompt that
    // should answer a question must already exist before the call.
    void click(const char* button)
    {
        QTest::mouseClick(child<QPushButton>(dialog.get(), button), Qt::LeftButton);
    }
    // Clicks the tab itself instead of setting the index, then checks that the page really
    // changed. A failed ASSERT returns from this helper only; the calling test carries on.
    void choose_tab(Tab tab)
    {
        QTabBar* bar = child<QTabWidget>(dialog.get(), "tabs")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        ASSERT_EQ(child<QTabWidget>(dialog.get(), "tabs")->currentIndex(), tab);
    }
    void type_url(const QString& url)
    {
        QLineEdit* edit = child<QLineEdit>(dialog.get(), "url_edit");
        // Key clicks insert at the cursor, so without this a second address would be joined to the
        // first. An empty url simply leaves the field empty.
        edit->clear();
        QTest::keyClicks(edit, url);
    }
    bool wait_for_fetch() const
    {
        // qWaitFor() runs the event loop until the condition holds or 15 seconds pass, and returns
        // at once if no fetch is running. True means only that the fetch has ended, not that it
        // succeeded; callers look at the preview or the rows for that.
        return QTest::qWaitFor([&] { return !dialog->fetching(); }, 15000);
    }
    void paste(const QString& text)
    {
        // Replaces the whole text, so repeated calls within a test do not pile up.
        child<QPlainTextEdit>(dialog.get(), "text_edit")->setPlainText(text);
    }
    void select_row(const char* list_name, int row)
    {
        QListWidget* list = child<QListWidget>(dialog.get(), list_name);
        // Ctrl toggles a row without clearing the others, so successive calls build up a
        // selection, and a second call on the same row would remove it again. The click goes to
        // the viewport because visualItemRect() is given in viewport coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(list->item(row)).center());
    }
    QStringList rows(const char* list_name) const
    {
        QStringList texts;
        QListWidget* list = child<QListWidget>(dialog.get(), list_name);
        for (int i = 0; i < list->count(); ++i)
            texts.append(list->item(i)->text());
        return texts;
    }
    QString preview() const { return child<QTextEdit>(dialog.get(), "preview")->toPlainText(); }
    // The colour the preview's first character is drawn in.
    QColor preview_color() const
    {
        QTextCursor cursor(child<QTextEdit>(dialog.get(), "preview")->document());
        // charFormat() describes the character before the cursor, so the cursor is moved past the
        // first one to read its format.
        cursor.movePosition(QTextCursor::NextCharacter);
        return cursor.charFormat().foreground().color();
    }
    QString size_choice() const
    {
        return child<QComboBox>(dialog.get(), "size_combo")->currentText();
    }
    void choose_size(const QString& text)
    {
        QComboBox* combo = child<QComboBox>(dialog.get(), "size_combo");
        const int index = combo->findText(text);
        // findText() gives -1 for an entry that does not exist, and setting that index would
        // quietly clear the selection instead of choosing a size.
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
    }
    // Takes the path a user would: the content is written to disk, the file dialog's answer is
    // scripted, and the browse button is clicked. The file name is the same each time, so a later
    // call overwrites the earlier file. The file tab stays current afterwards, which decides what
    // OK imports.
    void load(const QByteArray& content)
    {
        write_file(QStringLiteral("replays.json"), content);
        // Has to be in place before the click below, since the file question is asked and answered
        // inside it.
        ScriptedPrompt prompt;
        prompt.answer(path(QStringLiteral("replays.json")));
        choose_tab(FILE_TAB);
        click("browse_button");
        ASSERT_EQ(prompt.asked.size(), 1);
        EXPECT_EQ(prompt.asked[0].kind, "get_file_name");
        EXPECT_EQ(prompt.asked[0].title, "Open Exported Replay File");
    }
    // Both parts are needed: the dialog must have closed, and closed through OK rather than by
    // being rejected.
    bool accepted() const { return !dialog->isVisible() && dialog->result() == QDialog::Accepted; }

    // Replaced by fresh_dialog(), which destroys the old dialog and its children, so a widget
    // pointer taken before that call must not be used after it.
    std::unique_ptr<ReplayImportDialog> dialog;
};

// Keeps the order of the records, so comparing the result with a list also checks the order in
// which they are handed over.
QStringList names_of(const std::vector<ParsedReplay>& records)
{
    QStringList names;
    for (const ParsedReplay& record : records)
        names.append(record.cuber_name);
    return names;
}

TEST_F(ReplayImportDialogTest, OffersThreeSourcesAndTheSizeChoices)
{
    EXPECT_EQ(dialog->windowTitle(), "リプレイデータインポート");
    EXPECT_GE(dialog->minimumWidth(), 600);
    EXPECT_GE(dialog->minimumHeight(), 500);
    QTabWidget* tabs = child<QTabWidget>(dialog.get(), "tabs");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Paste Text");
    EXPECT_EQ(tabs->tabText(1), "URL Import");
    EXPECT_EQ(tabs->tabText(2), "File Import");

    const QString example = child<QPlainTextEdit>(dialog.get(), "text_edit")->placeholderText();
    EXPECT_TRUE(example.contains("Taro - 12.34 [3x3]"));
    EXPECT_TRUE(example.contains("Taro (Practice/OH) - 12.34 [3x3]"));
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "file_path_edit")->placeholderText(),
              "Select exported JSON file...");
    EXPECT_TRUE(child<QLineEdit>(dialog.get(), "file_path_edit")->isReadOnly());
    for (const char* list : {"url_list", "file_list"})
        EXPECT_EQ(child<QListWidget>(dialog.get(), list)->selectionMode(),
                  QAbstractItemView::ExtendedSelection);
    EXPECT_LE(child<QTextEdit>(dialog.get(), "preview")->maximumHeight(), 150);

    QStringList labels;
    // findChildren() searches the whole tree, pages of unselected tabs included, so no tab has to
    // be opened to find its labels.
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        labels.append(label->text());
    for (const QString& text :
         {QStringLiteral("再構成テキストを貼り付け:"), QStringLiteral("Fetched replays:"),
          QStringLiteral("Import from exported JSON file:"), QStringLiteral("Replays in file:"),
          QStringLiteral("Preview:"), QStringLiteral("Cube Size Override:")})
        EXPECT_TRUE(labels.contains(text)) << text.toStdString();

    QComboBox* sizes = child<QComboBox>(dialog.get(), "size_combo");
    QStringList items;
    for (int i = 0; i < sizes->count(); ++i)
        items.append(sizes->itemText(i));
    // Compares the complete list in order. Other tests choose entries by these exact texts.
    EXPECT_EQ(items, QStringList({"Auto Detect (from title)", "2x2", "3x3", "4x4", "5x5", "6x6",
                                  "7x7", "Square-1", "Skewb", "Pyraminx"}));
    EXPECT_EQ(size_choice(), "Auto Detect (from title)");
}

TEST_F(ReplayImportDialogTest, PreviewOfPastedTextListsTheRecordAndOkHandsItOver)
{
    paste(short_form(QStringLiteral("Taro (Practice/OH) - 12.34 [4x4]")));
    click("preview_button");
    // The header names neither a competition nor a date, and both lines are then expected to show
    // today's date.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // The two-argument arg() fills every %1 with the date and %2 with the first 50 characters of
    // the scramble in a single pass. The stage counts add up to the move total: 1 + 4 + 4 = 9.
    EXPECT_EQ(preview(),
              QStringLiteral("Cuber: Taro\nTime: 12.34s\nCompetition: %1\nDate: %1\n"
                             "Cube Size: 4x4 (detected)\nScramble: %2...\nMoves: 9 detected\n"
                             "Stages: inspection(1), cross(4), f2l_1(4)")
                  .arg(today, SCRAMBLE.left(50)));
    // The preview also moves the size box from auto detection to the size it found in the title.
    EXPECT_EQ(size_choice(), "4x4");

    click("ok_button");
    ASSERT_TRUE(accepted());
    const std::vector<ParsedReplay> records = dialog->get_parsed_data_list();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].cuber_name, "Taro");
    // The part in parentheses after the name becomes the session path and is left out of the name.
    EXPECT_EQ(records[0].session_path, "Practice/OH");
    EXPECT_EQ(records[0].cube_size, 4);
    EXPECT_EQ(records[0].moves.size(), 9u);
    ASSERT_TRUE(dialog->get_parsed_data());
    EXPECT_EQ(*dialog->get_parsed_data(), records[0]);
}

TEST_F(ReplayImportDialogTest, ThePreviewShowsTextsAsWrittenAndShortScramblesWhole)
{
    // The name contains markup and an ampersand, which would vanish or change if the preview took
    // it as HTML. The scramble has 32 characters, under the limit of 50, so it is expected whole
    // and without "...".
    paste(QStringLiteral(
        "<b>Taro</b> & co - 9.5 [sq1]\n(1,0)/(-3,0)/(2,-1)/(0,3)/(4,1)/\n1,0/ -3,0/ // cross\n"));
    click("preview_button");
    const QString text = preview();
    EXPECT_TRUE(text.startsWith("Cuber: <b>Taro</b> & co\nTime: 9.50s\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(
        "\nCube Size: Square-1 (detected)\nScramble: (1,0)/(-3,0)/(2,-1)/(0,3)/(4,1)/\n"))
        << text.toStdString();
    // Each turn pair and each slash counts as a move: 1,0 and -3,0 with their two slashes make
    // four.
    EXPECT_TRUE(text.endsWith("\nMoves: 4 detected\nStages: cross(4)")) << text.toStdString();
    EXPECT_EQ(size_choice(), "Square-1");
}

TEST_F(ReplayImportDialogTest, ConcatenatedMovesAreFixedOnlyWhenTheUserAgrees)
{
    // The extra line holds one run-together token, RUR', next to a well-formed U'. Only the first
    // should be offered for fixing.
    const QString text =
        short_form(QStringLiteral("Taro - 12.34 [3x3]")) + QStringLiteral("RUR' U' // oll\n");
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        // Both rounds use the same dialog, and the first one rewrites the editor, so the faulty
        // text has to be pasted again.
        paste(text);
        // A new prompt for each round starts with an empty record of questions, which the size
        // check after the click relies on.
        ScriptedPrompt prompt;
        prompt.answer(yes);
        click("preview_button");
        ASSERT_EQ(prompt.asked.size(), 1);
        EXPECT_EQ(prompt.asked[0].kind, "ask");
        EXPECT_EQ(prompt.asked[0].title, "連結ムーブ検出 / Concatenated Moves Detected");
        const QStringList lines = prompt.asked[0].text.split('\n');
        ASSERT_GE(lines.size(), 3);
        EXPECT_TRUE(lines[1].contains("automatically")) << lines[1].toStdString();
        // One line per token to be fixed, old form and new form. The list ends here, so U' is not
        // among them.
        EXPECT_EQ(lines.last(), "  RUR'  →  R U R'");

        const QString editor = child<QPlainTextEdit>(dialog.get(), "text_edit")->toPlainText();
        // Agreeing writes the corrected moves back into the editor; declining leaves the text
        // exactly as pasted. Counted out, that gives 9 + 4 = 13 moves after the fix and 9 + 1 = 10
        // without it, where only U' is added.
        EXPECT_EQ(editor.contains("R U R' U' // oll"), yes);
        EXPECT_EQ(editor.contains("RUR'"), !yes);
        // Fixed, the three moves count; left alone, the token is no move.
        EXPECT_TRUE(preview().contains(yes ? "Moves: 13 detected" : "Moves: 10 detected"))
            << preview().toStdString();
    }
}

TEST_F(ReplayImportDialogTest, ATextThatIsNoReconstructionIsReportedInRed)
{
    paste(QStringLiteral("just some words\nnothing to see"));
    click("preview_button");
    EXPECT_EQ(preview(), "Parse failed. Please check the format or URL.");
    EXPECT_EQ(preview_color(), QColor(Qt::red));
    // A failed parse leaves no record behind for OK to take.
    EXPECT_FALSE(dialog->get_parsed_data());
}

TEST_F(ReplayImportDialogTest, OkWithNothingToImportExplainsAndStaysOpen)
{
    struct Case
    {
        Tab tab;
        QString text;
    };
    // All cases can share one dialog because a refused OK keeps it open and stores nothing.
    const QList<Case> cases = {
        {TEXT_TAB, "Failed to parse replay data. Please check the format."},
        // Nothing fetched: the pasted text is tried.
        {URL_TAB, "Failed to parse replay data. Please check the format."},
        {FILE_TAB, "No replays loaded. Please select a file first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ScriptedPrompt prompt;
        choose_tab(c.tab);
        click("ok_button");
        ASSERT_EQ(prompt.asked.size(), 1);
        EXPECT_EQ(prompt.asked[0].kind, "warn");
        EXPECT_EQ(prompt.asked[0].title, "Error");
        // The message depends on the tab: only the file tab asks for a file, the other two report
        // a parse failure.
        EXPECT_EQ(prompt.asked[0].text, c.text);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->get_parsed_data_list().empty());
    }
}

TEST_F(ReplayImportDialogTest, OkPreviewsAnUnpreviewedText)
{
    paste(short_form(QStringLiteral("Hanako - 8.00 [3x3]")));
    // No preview was asked for, so OK has to parse the text itself. The preview is filled along
    // the way, as the last check shows.
    click("ok_button");
    ASSERT_TRUE(accepted());
    EXPECT_EQ(names_of(dialog->get_parsed_data_list()), QStringList({"Hanako"}));
    EXPECT_TRUE(preview().startsWith("Cuber: Hanako\n"));
}

TEST_F(ReplayImportDialogTest, FileTabListsTheReplaysWithTheirPaths)
{
    load(export_file());
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "file_path_edit")->text(), path("replays.json"));
    EXPECT_EQ(child<QLabel>(dialog.get(), "file_info_label")->text(),
              "Sessions: 2 | Total Logs: 3");
    // Rows follow the order of the file, each with its session path in brackets. Hanako's text is
    // derived from the name and 9870 ms, as her entry brings no display_name.
    EXPECT_EQ(rows("file_list"),
              QStringList({"Taro - 12.34s [Club/Weekly]", "Hanako - 9.87s [Club/Weekly]",
                           "Jiro - 20.50s [Solo]"}));
    EXPECT_EQ(preview(), "Loaded 3 replays from file");
    QTextCursor cursor(child<QTextEdit>(dialog.get(), "preview")->document());
    // Steps over the first character so that charFormat() reports that character's weight.
    cursor.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(ReplayImportDialogTest, OkOnTheFileTabTakesTheSelectedRowsOrAll)
{
    struct Case
    {
        QList<int> selected;
        QStringList names;
    };
    // An empty selection stands for all rows. The last case clicks row 2 before row 0 and still
    // expects Taro before Jiro: records come in file order, not in click order.
    const QList<Case> cases = {
        {{}, {"Taro", "Hanako", "Jiro"}},
        {{1}, {"Hanako"}},
        {{2, 0}, {"Taro", "Jiro"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(' ').toStdString());
        fresh_dialog();
        load(export_file());
        for (int row : c.selected)
            select_row("file_list", row);
        click("ok_button");
        ASSERT_TRUE(accepted());
        const std::vector<ParsedReplay> records = dialog->get_parsed_data_list();
        EXPECT_EQ(names_of(records), c.names);
        for (const ParsedReplay& record : records) {
            EXPECT_EQ(record.session_path, record.cuber_name == "Jiro" ? "Solo" : "Club/Weekly");
            // The size box is still on auto detection, so each record keeps the size stored in the
            // file.
            EXPECT_EQ(record.cube_size, record.cuber_name == "Taro"     ? 3
                                        : record.cuber_name == "Hanako" ? 2
                                                                        : 4);
        }
    }
}

TEST_F(ReplayImportDialogTest, SkippedReplaysAreNamedUnderTheCounts)
{
    const QByteArray content = export_file(SIZE_EIGHT_REPLAY);
    // The same content is read directly to obtain the reader's own wording for the skipped entry.
    // The label is then compared with that, so the message text is not repeated here.
    const replay_exchange::ReadResult read = replay_exchange::read_export(content);
    ASSERT_EQ(read.problems.size(), 1);
    load(content);
    const QString info = child<QLabel>(dialog.get(), "file_info_label")->text();
    EXPECT_EQ(info, "Sessions: 2 | Total Logs: 3\nSkipped 1 replay:\n" + read.problems[0]);
    EXPECT_TRUE(info.contains("Goro"));
    // The skipped replay counts neither in the total nor in the list; the other three load as
    // usual.
    EXPECT_EQ(rows("file_list").size(), 3);
    EXPECT_EQ(preview(), "Loaded 3 replays from file");
}

TEST_F(ReplayImportDialogTest, AFileThatCannotBeReadIsReportedInRedAndForgotten)
{
    // A good file comes first, so the empty list expected below proves that a failed load drops
    // the earlier records. It also leaves the file tab current for the OK click.
    load(export_file());
    struct Case
    {
        QString name;
        QByteArray content;  // empty: no such file
    };
    const QList<Case> cases = {{"missing.json", {}},
                               {"broken.json", "{\"version\": \"4.4\", \"replays\": ["}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        if (!c.content.isEmpty())
            write_file(c.name, c.content);
        // Called directly, without the browse button, so no file question has to be scripted. For
        // the first case nothing was written, and the path leads to no file.
        dialog->load_file(path(c.name));
        EXPECT_TRUE(preview().startsWith("Error loading file: ")) << preview().toStdString();
        // A reason must follow the fixed prefix; its wording is left open.
        EXPECT_GT(preview().size(), QStringLiteral("Error loading file: ").size());
        EXPECT_EQ(preview_color(), QColor(Qt::red));
        EXPECT_EQ(rows("file_list"), QStringList());
        ScriptedPrompt prompt;
        // With the old records gone, OK has to behave as if no file had ever been chosen.
        click("ok_button");
        ASSERT_EQ(prompt.asked.size(), 1);
        EXPECT_EQ(prompt.asked[0].text, "No replays loaded. Please select a file first.");
    }
}

TEST_F(ReplayImportDialogTest, AChosenSizeOverridesEveryRecord)
{
    struct Case
    {
        QString size;
        int cube_size;
        QString puzzle_type;
    };
    // Puzzles that are not cubes are stored with a negative cube_size and told apart by
    // puzzle_type as well, so an override has to set both fields.
    const QList<Case> cases = {
        {"Skewb", -2, "skewb"}, {"Square-1", -1, "square1"}, {"5x5", 5, "cube"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.toStdString());
        // The file's records, a previewed text, and a text OK previews itself.
        for (const char* source : {"file", "previewed", "unpreviewed"}) {
            SCOPED_TRACE(source);
            fresh_dialog();
            if (source == std::string("file"))
                load(export_file());
            else
                paste(short_form(QStringLiteral("Taro - 12.34 [3x3]")));
            if (source == std::string("previewed"))
                click("preview_button");
            // Chosen after the preview, because a preview sets the box to the detected size. In
            // the unpreviewed round the order is reversed: OK parses a [3x3] title after the
            // choice, and the choice must still win.
            choose_size(c.size);
            click("ok_button");
            ASSERT_TRUE(accepted());
            const std::vector<ParsedReplay> records = dialog->get_parsed_data_list();
            // source is a char pointer, so it is compared through std::string; a plain == between
            // the pointer and the literal would compare addresses.
            EXPECT_EQ(records.size(), source == std::string("file") ? 3u : 1u);
            for (const ParsedReplay& record : records) {
                EXPECT_EQ(record.cube_size, c.cube_size);
                EXPECT_EQ(record.puzzle_type, c.puzzle_type);
            }
        }
    }
}

TEST_F(ReplayImportDialogTest, ASizeShownByAPreviewIsNoOverrideForFileRecords)
{
    // The preview puts 6x6 into the size box without the user having picked it. The dialog must
    // tell such a detected value from a deliberate choice, or all three file records would turn
    // into 6x6.
    paste(short_form(QStringLiteral("Taro - 12.34 [6x6]")));
    click("preview_button");
    ASSERT_EQ(size_choice(), "6x6");
    load(export_file());
    click("ok_button");
    ASSERT_TRUE(accepted());
    std::vector<int> sizes;
    for (const ParsedReplay& record : dialog->get_parsed_data_list())
        sizes.push_back(record.cube_size);
    // The sizes stored in the file, in file order.
    EXPECT_EQ(sizes, std::vector<int>({3, 2, 4}));
}

TEST_F(ReplayImportDialogTest, PastingAnAddressFetchesThePageInsteadOfParsingIt)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.listening());
    server.route("/solve/123", LocalHttpServer::html(RECONSTRUCTION_PAGE));
    const QString url = server.url("/solve/123").toString();
    // The address stands on the first line with other words below it. Only the address may reach
    // the URL field.
    paste(url + QStringLiteral("\nsome words after it"));
    click("preview_button");
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "url_edit")->text(), url);
    ASSERT_TRUE(wait_for_fetch());

    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, "/solve/123");
    // The row combines the solver and time from the page with the competition named in its
    // description.
    EXPECT_EQ(rows("url_list"), QStringList({"Taro - 9.87s (Tokyo Open 2024)"}));
    // Here the page supplies competition and date, so neither falls back to today's date as it
    // does for the bare pasted text.
    EXPECT_TRUE(preview().startsWith(
        "Cuber: Taro\nTime: 9.87s\nCompetition: Tokyo Open 2024\nDate: 2024-03-05\n"
        "Cube Size: 3x3 (detected)\n"))
        << preview().toStdString();
    EXPECT_TRUE(preview().endsWith("Moves: 9 detected\nStages: inspection(1), cross(4), f2l_1(4)"))
        << preview().toStdString();
    EXPECT_EQ(child<QPushButton>(dialog.get(), "fetch_button")->text(), "Fetch");

    // Still on the text tab: the fetched record is the one taken.
    click("ok_button");
    ASSERT_TRUE(accepted());
    EXPECT_EQ(names_of(dialog->get_parsed_data_list()), QStringList({"Taro"}));
}

TEST_F(ReplayImportDialogTest, OkOnTheUrlTabTakesTheSelectedFetchedRowsOrAll)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.listening());
    server.route("/solve/1", LocalHttpServer::html(RECONSTRUCTION_PAGE));
    QByteArray second = RECONSTRUCTION_PAGE;
    // Replaces every occurrence, so title, description and heading all name Hanako and the two
    // pages differ in nothing else.
    second.replace("Taro", "Hanako");
    server.route("/solve/2", LocalHttpServer::html(second));
    for (bool select_second : {false, true}) {
        SCOPED_TRACE(select_second ? "second selected" : "none selected");
        fresh_dialog();
        choose_tab(URL_TAB);
        for (const char* page : {"/solve/1", "/solve/2"}) {
            type_url(server.url(page).toString());
            click("fetch_button");
            // The wait has to come before the next round, because the same button cancels while a
            // fetch is running. The rows of successive fetches add up in the list.
            ASSERT_TRUE(wait_for_fetch());
        }
        ASSERT_EQ(rows("url_list"), QStringList({"Taro - 9.87s (Tokyo Open 2024)",
                                                 "Hanako - 9.87s (Tokyo Open 2024)"}));
        if (select_second)
            select_row("url_list", 1);
        click("ok_button");
        ASSERT_TRUE(accepted());
        // The choice works as on the file tab: selected rows if there are any, otherwise all that
        // were fetched.
        EXPECT_EQ(names_of(dialog->get_parsed_data_list()),
                  select_second ? QStringList({"Hanako"}) : QStringList({"Taro", "Hanako"}));
    }
}

TEST_F(ReplayImportDialogTest, AFetchRunsWhileTheDialogStaysResponsiveAndCanBeCancelled)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.listening());
    LocalHttpServer::Response silent;
    // The server takes the request but does not answer it, which keeps the fetch pending for as
    // long as the test needs.
    silent.stall = true;
    server.route("/solve/7", silent);
    choose_tab(URL_TAB);
    type_url(server.url("/solve/7").toString());
    click("fetch_button");

    // The request reaches a server that runs on this thread's event loop, so
    // the loop keeps turning while the dialog waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 15000));
    EXPECT_TRUE(dialog->fetching());
    EXPECT_EQ(preview(), "Fetching...");
    EXPECT_EQ(child<QPushButton>(dialog.get(), "fetch_button")->text(), "Cancel");

    // The button now reads "Cancel", so this second click ends the fetch. The state is checked
    // straight after it, without running the event loop in between.
    click("fetch_button");
    EXPECT_FALSE(dialog->fetching());
    EXPECT_EQ(preview(), "Fetch cancelled.");
    EXPECT_EQ(child<QPushButton>(dialog.get(), "fetch_button")->text(), "Fetch");
    // The server notices the closed connection only through the event loop, so this check waits.
    // It proves that the request was really dropped and not just hidden from the user.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.open_connections() == 0; }, 15000));
    EXPECT_EQ(rows("url_list"), QStringList());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(ReplayImportDialogTest, ClosingTheDialogEndsItsFetch)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.listening());
    LocalHttpServer::Response silent;
    silent.stall = true;
    server.route("/solve/8", silent);
    choose_tab(URL_TAB);
    type_url(server.url("/solve/8").toString());
    click("fetch_button");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 15000));
    // Rejects the dialog while its request is still pending. The fetch must end with it, even
    // though the dialog object lives on until TearDown().
    click("cancel_button");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->fetching());
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.open_connections() == 0; }, 15000));
}

TEST_F(ReplayImportDialogTest, FetchProblemsAreReportedInRed)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.listening());
    // This page is served normally but contains no solve, so the fetch succeeds and the parse
    // fails. The address ending in 404 has no route at all.
    server.route("/solve/9",
                 LocalHttpServer::html("<html><body><p>No solve here.</p></body></html>"));

    // What the fetcher itself says about a missing page.
    ReconstructionFetcher fetcher;
    QString missing_message;
    QObject::connect(&fetcher, &ReconstructionFetcher::failed,
                     [&](const QString& m) { missing_message = m; });
    fetcher.fetch(server.url("/solve/404"));
    // An empty message means that no failure has been signalled yet. It must be filled before the
    // cases below are built, since they copy it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !missing_message.isEmpty(); }, 15000));

    struct Case
    {
        QString url;
        QString message;
    };
    const QList<Case> cases = {
        {{}, "Please enter a URL"},
        {server.url("/solve/404").toString(), missing_message},
        {server.url("/solve/9").toString(), "Parse failed. Please check the format or URL."},
    };
    choose_tab(URL_TAB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        type_url(c.url);
        click("fetch_button");
        // For the empty address this returns at once, as no fetch was started.
        ASSERT_TRUE(wait_for_fetch());
        EXPECT_EQ(preview(), c.message);
        EXPECT_EQ(preview_color(), QColor(Qt::red));
        EXPECT_EQ(child<QPushButton>(dialog.get(), "fetch_button")->text(), "Fetch");
    }
    // None of the three failures may leave a row or a record behind.
    EXPECT_EQ(rows("url_list"), QStringList());
    EXPECT_FALSE(dialog->get_parsed_data());
}

}  // namespace
