// The cross hints panel with the real table builder on its own thread, driven by
// clicks; the questions are answered by a ScriptedPrompt.
#include "solving/cross_hints_widget.h"

#include "solving/cross_hint_cube_model.h"
#include "support/kestrune_test.h"
#include "support/scripted_prompt.h"
#include "support/widgets.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The two questions behind the Generate button. The first is asked while no cache file exists, the
// second once one does, and a yes to either starts a builder. The texts are spelled out here so
// that a changed wording in the panel fails a test.
const QString GENERATE_TEXT = QStringLiteral("Cross table will be generated on first use.\n"
                                             "This takes less than a second.\n\n"
                                             "Do you want to continue?");
const QString EXISTS_TEXT = QStringLiteral("Cross table already exists. Load it?");
// Position matters: entry i pairs with COLOR_HEXES[i], with top-level row i of the tree and with
// element i of the solver's results. That is why the tests below use index 0 for yellow and index
// 1 for white.
const QStringList COLOR_LABELS{"Yellow (Down)", "White (Up)",  "Green (Front)",
                               "Blue (Back)",   "Red (Right)", "Orange (Left)"};
const QStringList COLOR_HEXES{"#FFFF00", "#FFFFFF", "#00FF00", "#0000FF", "#FF0000", "#FFA500"};

// QStrings compared as std::string, so a failure prints the texts.
std::string str(const QString& text)
{
    return text.toStdString();
}

// Built once for the whole suite; each test writes it into its own directory.
const CrossTables& shared_tables()
{
    // A function-local static, so the tables are built by the first test that asks and reused by
    // the rest. The abort flag is const and false, so this build cannot be cancelled, and value()
    // throws instead of handing back an empty result.
    static const CrossTables tables = [] {
        const std::atomic<bool> not_aborted{false};
        return CrossTableBuilder::build_tables(not_aborted).value();
    }();
    return tables;
}

// Generous: the build takes well under a second.
bool wait_until(const std::function<bool()>& condition)
{
    // qWaitFor keeps the event loop running between checks. The builder reports from its own
    // thread through queued signals, so a plain sleep here would block their delivery and the
    // condition would not become true. Returns false once 60 seconds have passed.
    return QTest::qWaitFor(condition, 60000);
}

// Plays the tokens in order on a fresh model, which gives the expected side a cube state that does
// not come from the panel. Runs of spaces produce no empty tokens. Pass real moves only: the tests
// that feed the panel unknown tokens give this helper the cleaned scramble.
CrossHintCubeModel scrambled(const QString& scramble)
{
    CrossHintCubeModel model;
    for (const QString& token : scramble.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        model.apply_move(token);
    return model;
}

QStringList row_texts(const QTreeWidgetItem* item)
{
    return {item->text(0), item->text(1), item->text(2)};
}

// Every row of the tree, colour rows and their children, one line each
// (readable when a comparison fails).
using Lines = std::vector<std::string>;

// Empty columns stay visible as gaps: a colour row with one solution becomes "Yellow (Down) | 1
// found | ", ending in a separator because its score column is empty.
std::string line(const QStringList& texts)
{
    return texts.join(" | ").toStdString();
}

// Walks two levels, each colour row followed directly by its children, so comparing two results
// checks grouping and order as well as the texts.
Lines tree_lines(const QTreeWidget* tree)
{
    Lines lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* group = tree->topLevelItem(i);
        lines.push_back(line(row_texts(group)));
        for (int k = 0; k < group->childCount(); ++k)
            lines.push_back(line(row_texts(group->child(k))));
    }
    return lines;
}

// The rows the panel must show for these results, written out independently.
Lines expected_lines(const std::vector<CrossColorResult>& results)
{
    Lines lines;
    for (const CrossColorResult& result : results) {
        lines.push_back(
            line({result.color, QString::number(result.solutions.size()) + " found", ""}));
        for (const CrossSolution& s : result.solutions) {
            // A solved cross is still one entry in solutions, so its colour row reads "1 found"
            // while the entry itself becomes a fixed row with zero moves and zero score.
            if (s.solution == "(Already Solved)") {
                lines.push_back(line({"(Solved)", "0", "0"}));
                continue;
            }
            // Setup "x2", rotation "y" and moves "R F" give "x2 [y] R F". Empty parts are removed
            // before joining, because they would otherwise leave stray spaces: with no setup and
            // no rotation the row must read just "R F". The null QString passed to removeAll also
            // matches empty strings.
            QStringList parts{s.setup, s.y_setup.isEmpty() ? QString() : "[" + s.y_setup + "]",
                              s.converted_solution};
            parts.removeAll(QString());
            lines.push_back(
                line({parts.join(' '), QString::number(s.move_count), QString::number(s.score)}));
        }
    }
    return lines;
}

// Double-clicks a row the way a hand does: the press that selects it, then the
// double click on the same spot.
void double_click(QTreeWidget* tree, QTreeWidgetItem* item)
{
    // The rectangle is in viewport coordinates, which is why the clicks go to the viewport and not
    // to the tree itself. A failed assertion only leaves this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    const QRect rect = tree->visualItemRect(item);
    ASSERT_FALSE(rect.isEmpty()) << "row not on screen: " << item->text(0).toStdString();
    const QPoint at = rect.center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

class CrossHintsWidgetTest : public KestruneTest
{
protected:
    // The base fixture is set up first and torn down last, so the panel lives entirely inside it.
    // The panel is shown at a fixed size because the tests click at real positions, which needs
    // rows that are laid out.
    void SetUp() override
    {
        KestruneTest::SetUp();
        widget_ = std::make_unique<CrossHintsWidget>();
        widget_->resize(420, 900);
        widget_->show();
    }
    void TearDown() override
    {
        widget_.reset();
        KestruneTest::TearDown();
    }

    void write_cache() const
    {
        ASSERT_TRUE(
            CrossTableBuilder::write_cache(path(CrossTableBuilder::CACHE_FILE), shared_tables()));
    }
    // The table from the cache file, loaded the way the first visit of the tab does.
    void load_table()
    {
        // The file has to be there before check_and_load_table, which starts no builder without
        // it. Loading then runs on the builder's thread, so the table counts as loaded only after
        // the event loop has delivered it.
        ASSERT_NO_FATAL_FAILURE(write_cache());
        widget_->check_and_load_table();
        ASSERT_TRUE(wait_until([this] { return widget_->table_loaded(); }));
    }

    // Looks the child up by object name in whatever panel widget_ holds at the time of the call.
    // Tests that replace widget_ therefore get the new panel's parts from the accessors below, but
    // pointers kept from before the swap dangle.
    template <typename T> T* part(const char* name) const { return child<T>(widget_.get(), name); }
    QPushButton* generate() const { return part<QPushButton>("cross_hints_generate"); }
    QPushButton* find() const { return part<QPushButton>("cross_hints_find"); }
    QProgressBar* bar() const { return part<QProgressBar>("cross_hints_progress"); }
    QLabel* status() const { return part<QLabel>("cross_hints_status"); }
    QTreeWidget* tree() const { return part<QTreeWidget>("cross_hints_tree"); }

    // Owned through a pointer so that a test can replace the panel or destroy it halfway;
    // TearDown's reset does nothing if it is already gone.
    std::unique_ptr<CrossHintsWidget> widget_;
};

// What the panel shows while the builder reports: checked right after the
// panel's own handler for the same report ran (same emission, later connection).
struct ProgressWatch
{
    // Context object of the connection below. It lives in the test's thread, so the lambda runs
    // there, and its destruction cuts the connection, so no late report touches dead counters.
    // Being a QObject it also makes the struct uncopyable, which keeps the captured this valid.
    QObject receiver;
    int reports = 0;
    int mismatches = 0;

    ProgressWatch(CrossTableBuilder* builder, const QLabel* label, const QProgressBar* bar)
    {
        // Queued deliveries to one thread keep their posting order, so two reports arrive as panel
        // 1, watch 1, panel 2, watch 2. A direct connection would run in the builder's thread,
        // possibly before the panel had updated, and count false mismatches.
        QObject::connect(
            builder, &CrossTableBuilder::progress, &receiver,
            [this, label, bar](int percent, const QString& text) {
                ++reports;
                if (label->text() != text || bar->value() != percent || bar->isHidden())
                    ++mismatches;
            },
            Qt::QueuedConnection);
    }
};

TEST_F(CrossHintsWidgetTest, StartsEmptyWithItsSettings)
{
    auto* hints = part<QSpinBox>("cross_hints_per_color");
    auto* depth = part<QComboBox>("cross_hints_depth");
    auto* speed = part<QDoubleSpinBox>("cross_hints_speed");
    ASSERT_TRUE(hints && depth && speed);
    EXPECT_EQ(hints->value(), 5);
    EXPECT_EQ(hints->minimum(), 1);
    EXPECT_EQ(hints->maximum(), 20);
    ASSERT_EQ(depth->count(), 3);
    EXPECT_EQ(str(depth->itemText(0)), "Shortest");
    EXPECT_EQ(str(depth->itemText(1)), "+1");
    EXPECT_EQ(str(depth->itemText(2)), "+2");
    EXPECT_EQ(depth->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(speed->minimum(), 0.1);
    EXPECT_DOUBLE_EQ(speed->maximum(), 2.0);
    EXPECT_DOUBLE_EQ(speed->singleStep(), 0.1);
    EXPECT_EQ(speed->decimals(), 1);
    EXPECT_DOUBLE_EQ(widget_->get_move_speed(), 0.5);
    // Moving the spin box must show up in the getter without any further step, such as a button
    // press.
    speed->setValue(1.2);
    EXPECT_DOUBLE_EQ(widget_->get_move_speed(), 1.2);

    const QStringList headers{tree()->headerItem()->text(0), tree()->headerItem()->text(1),
                              tree()->headerItem()->text(2)};
    EXPECT_EQ(line(headers), "Color / Solution | Moves | Score");
    EXPECT_EQ(str(generate()->text()), "Generate Cross Table");
    EXPECT_EQ(str(find()->text()), "Find Cross Hints");
    EXPECT_TRUE(generate()->isEnabled());
    EXPECT_FALSE(find()->isEnabled());
    // isHidden reports the widget's own hidden state. isVisible would also be false when merely a
    // parent is not shown, so it could not tell the two apart.
    EXPECT_TRUE(bar()->isHidden());
    // The disabled button says what it waits for.
    EXPECT_EQ(status()->text(), CrossHintsWidget::NO_TABLE_TEXT);
    EXPECT_EQ(find()->toolTip(), CrossHintsWidget::NO_TABLE_TEXT);
}

TEST_F(CrossHintsWidgetTest, FirstVisitWithoutCacheAsksAndBuildsOnlyOnYes)
{
    ScriptedPrompt prompt;
    // With no cache file this call neither asks nor starts anything; building is left to the
    // button.
    widget_->check_and_load_table();
    EXPECT_EQ(widget_->builder(), nullptr);
    EXPECT_TRUE(prompt.asked.isEmpty());

    // The answer is set before the click because the question is raised while the click is being
    // handled. A no must leave the panel as it was: no builder, button enabled, bar hidden.
    prompt.answer(false);
    QTest::mouseClick(generate(), Qt::LeftButton);
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(str(prompt.asked[0].kind), "ask");
    EXPECT_EQ(str(prompt.asked[0].title), "Generate Cross Table");
    EXPECT_EQ(str(prompt.asked[0].text), str(GENERATE_TEXT));
    EXPECT_EQ(widget_->builder(), nullptr);
    EXPECT_TRUE(generate()->isEnabled());
    EXPECT_TRUE(bar()->isHidden());

    prompt.answer(true);
    QTest::mouseClick(generate(), Qt::LeftButton);
    ASSERT_EQ(prompt.asked.size(), 2);
    EXPECT_EQ(str(prompt.asked[1].title), "Generate Cross Table");
    ASSERT_NE(widget_->builder(), nullptr);
    EXPECT_FALSE(generate()->isEnabled());
    EXPECT_FALSE(bar()->isHidden());
    EXPECT_EQ(bar()->value(), 0);

    // Connected after the click, hence after the panel's own handler, as ProgressWatch needs.
    // Reports emitted before this line are not counted, so the test asks for more than zero and
    // not for an exact number.
    ProgressWatch watch(widget_->builder(), status(), bar());
    ASSERT_TRUE(wait_until([this] { return widget_->table_loaded(); }));
    EXPECT_GT(watch.reports, 0);
    EXPECT_EQ(watch.mismatches, 0);

    EXPECT_EQ(str(status()->text()), "Cross Table Ready!");
    EXPECT_TRUE(generate()->isHidden());
    EXPECT_TRUE(bar()->isHidden());
    EXPECT_TRUE(find()->isEnabled());
    ASSERT_NE(widget_->engine(), nullptr);
    // The engine comes first; the builder writes the cache file after it.
    ASSERT_TRUE(widget_->builder()->wait(60000));
    EXPECT_TRUE(QFile::exists(path(CrossTableBuilder::CACHE_FILE)));
    EXPECT_EQ(prompt.asked.size(), 2);

    // Loaded: the file now exists, but nothing is started again.
    CrossTableBuilder* builder = widget_->builder();
    widget_->check_and_load_table();
    // Called directly because the button is hidden by now and cannot be clicked. The unchanged
    // builder pointer and question count show that both entry points return early once a table is
    // loaded.
    widget_->on_generate_clicked();
    EXPECT_EQ(widget_->builder(), builder);
    EXPECT_EQ(prompt.asked.size(), 2);
}

TEST_F(CrossHintsWidgetTest, CachedTableLoadsWithoutAskingAndGenerateOffersToLoadIt)
{
    ScriptedPrompt prompt;
    ASSERT_NO_FATAL_FAILURE(load_table());
    EXPECT_TRUE(prompt.asked.isEmpty());
    EXPECT_EQ(str(status()->text()), "Cross Table Ready!");
    EXPECT_TRUE(find()->isEnabled());
    EXPECT_TRUE(generate()->isHidden());
    // The loaded table is the one in the file.
    ASSERT_NE(widget_->engine(), nullptr);
    EXPECT_EQ(widget_->engine()->tables().distances, shared_tables().distances);

    // A second panel finds the cache file written for the first one, but has loaded nothing
    // itself. Its Generate button therefore offers to load the file instead of asking to build a
    // table.
    CrossHintsWidget second;
    second.show();
    auto* second_generate = child<QPushButton>(&second, "cross_hints_generate");
    ASSERT_NE(second_generate, nullptr);
    prompt.answer(false);
    QTest::mouseClick(second_generate, Qt::LeftButton);
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(str(prompt.asked[0].title), "Cross Table");
    EXPECT_EQ(str(prompt.asked[0].text), str(EXISTS_TEXT));
    EXPECT_EQ(second.builder(), nullptr);

    prompt.answer(true);
    QTest::mouseClick(second_generate, Qt::LeftButton);
    ASSERT_EQ(prompt.asked.size(), 2);
    EXPECT_EQ(str(prompt.asked[1].text), str(EXISTS_TEXT));
    ASSERT_NE(second.builder(), nullptr);
    // A table on its way is not started a second time by the first visit.
    CrossTableBuilder* builder = second.builder();
    second.check_and_load_table();
    EXPECT_EQ(second.builder(), builder);
    ASSERT_TRUE(wait_until([&] { return second.table_loaded(); }));
    EXPECT_TRUE(child<QPushButton>(&second, "cross_hints_find")->isEnabled());
}

TEST_F(CrossHintsWidgetTest, SolvedCubeListsSolvedForEveryColorInOrder)
{
    ASSERT_NO_FATAL_FAILURE(load_table());
    // The two turns cancel out, leaving a solved cube. An empty string would not do, since an
    // empty scramble does not refresh the list.
    widget_->set_scramble("R R'");
    ASSERT_EQ(tree()->topLevelItemCount(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(COLOR_LABELS[i].toStdString());
        const QTreeWidgetItem* group = tree()->topLevelItem(i);
        EXPECT_EQ(str(group->text(0)), str(COLOR_LABELS[i]));
        EXPECT_EQ(str(group->text(1)), "1 found");
        EXPECT_EQ(group->background(0).style(), Qt::SolidPattern);
        EXPECT_EQ(group->background(0).color(), QColor(COLOR_HEXES[i]));
        // An unset brush is black too, but draws the theme's text colour;
        // white reads on blue and red, black on the light colours.
        EXPECT_EQ(group->foreground(0).style(), Qt::SolidPattern);
        const bool dark_colour = COLOR_HEXES[i] == "#0000FF" || COLOR_HEXES[i] == "#FF0000";
        EXPECT_EQ(group->foreground(0).color(), QColor(dark_colour ? Qt::white : Qt::black));
        EXPECT_TRUE(group->isExpanded());
        // Colour rows carry no record in UserRole, unlike solution rows, whose record holds the
        // five values handed over on a double click.
        EXPECT_FALSE(group->data(0, Qt::UserRole).isValid());
        ASSERT_EQ(group->childCount(), 1);
        EXPECT_EQ(line(row_texts(group->child(0))), "(Solved) | 0 | 0");
    }
}

TEST_F(CrossHintsWidgetTest, NewScrambleRefreshesTheListAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(load_table());
    widget_->set_scramble("R R'");
    ASSERT_EQ(tree()->topLevelItemCount(), 6);

    // One turn off the yellow cross: only R' brings it back at the shortest depth.
    widget_->set_scramble("R");
    const QTreeWidgetItem* yellow = tree()->topLevelItem(0);
    ASSERT_NE(yellow, nullptr);
    EXPECT_EQ(str(yellow->text(1)), "1 found");
    ASSERT_EQ(yellow->childCount(), 1);
    EXPECT_EQ(line(row_texts(yellow->child(0))), "R' | 1 | 4");
    // 5 and 0 are the panel's starting settings: five hints per colour and the "Shortest" entry at
    // index 0.
    EXPECT_EQ(tree_lines(tree()),
              expected_lines(widget_->engine()->solve_all_colors(scrambled("R"), 5, 0)));

    // Unknown tokens are skipped; an empty scramble leaves the list alone.
    const QString scramble = "F2 D B R U' L2 F";
    // Dropping Q, ? and K2 leaves exactly the seven moves of scramble above, so both must give the
    // same list.
    widget_->set_scramble("F2 D Q B R ? U' L2 K2 F");
    const Lines shown = tree_lines(tree());
    EXPECT_EQ(shown,
              expected_lines(widget_->engine()->solve_all_colors(scrambled(scramble), 5, 0)));
    widget_->set_scramble("");
    EXPECT_EQ(tree_lines(tree()), shown);
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
        EXPECT_TRUE(tree()->topLevelItem(i)->isExpanded()) << i;
}

TEST_F(CrossHintsWidgetTest, FindUsesHintsPerColorAndDepth)
{
    ASSERT_NO_FATAL_FAILURE(load_table());
    const QString scramble = "F2 D B R U' L2 F";
    widget_->set_scramble(scramble);
    part<QSpinBox>("cross_hints_per_color")->setValue(3);
    // Index 2 is the "+2" entry, and the solver call below takes the same number as its extra
    // depth.
    part<QComboBox>("cross_hints_depth")->setCurrentIndex(2);
    QTest::mouseClick(find(), Qt::LeftButton);

    const auto results = widget_->engine()->solve_all_colors(scrambled(scramble), 3, 2);
    EXPECT_EQ(tree_lines(tree()), expected_lines(results));
    // Sensitive to both settings: some colour is cut at three, and deeper
    // solutions than the shortest are listed.
    bool cut = false;
    bool deeper = false;
    // Baseline for the depth check: with extra depth 0, the first solution of a colour has its
    // shortest move count. If that is 4, a listed row with 6 moves sets deeper. Without these two
    // flags the comparison above could pass even if a setting had no effect.
    const auto shortest = widget_->engine()->solve_all_colors(scrambled(scramble), 20, 0);
    for (size_t i = 0; i < results.size(); ++i) {
        cut = cut || results[i].solutions.size() == 3;
        for (const CrossSolution& s : results[i].solutions)
            deeper = deeper || s.move_count > shortest[i].solutions.value(0).move_count;
    }
    EXPECT_TRUE(cut);
    EXPECT_TRUE(deeper);
}

TEST_F(CrossHintsWidgetTest, SetUpAndRotatedSolutionShowsSetupThenRotationThenMoves)
{
    ASSERT_NO_FATAL_FAILURE(load_table());
    // The first short scramble whose white cross is best turned after y.
    const CrossSolverEngine& engine = *widget_->engine();
    std::optional<QString> found;
    // Tries two-move scrambles until one fits, so the test does not depend on a hand-picked
    // scramble. Result 1 is white, and a non-empty converted solution rules out an already solved
    // cross. Each break leaves one loop only, so the outer loop checks again.
    for (const char* a : CrossSolverEngine::MOVES_STR) {
        for (const char* b : CrossSolverEngine::MOVES_STR) {
            const QString scramble = QStringLiteral("%1 %2").arg(a, b);
            const auto results = engine.solve_all_colors(scrambled(scramble), 5, 0);
            for (const CrossSolution& s : results[1].solutions) {
                if (s.y_setup == "y" && !s.converted_solution.isEmpty())
                    found = scramble;
            }
            if (found)
                break;
        }
        if (found)
            break;
    }
    ASSERT_TRUE(found.has_value());

    widget_->set_scramble(*found);
    const QTreeWidgetItem* white = tree()->topLevelItem(1);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(str(white->text(0)), "White (Up)");
    const QTreeWidgetItem* row = nullptr;
    for (int k = 0; k < white->childCount() && !row; ++k) {
        if (white->child(k)->text(0).startsWith("x2 [y] "))
            row = white->child(k);
    }
    ASSERT_NE(row, nullptr) << found->toStdString();
    // Cuts off the prefix and counts what is left: "x2 [y] R F" leaves "R F", so the Moves column
    // must read 2.
    const QStringList moves = row->text(0).mid(QStringLiteral("x2 [y] ").size()).split(' ');
    // The Moves column counts the solution's turns, not the rotations before them.
    EXPECT_EQ(str(row->text(1)), str(QString::number(moves.size())));
    // The record holds scramble, setup, rotation, solution and converted solution, in that order.
    // The row shows the converted form; the unconverted one must have the same number of turns.
    const QStringList record = row->data(0, Qt::UserRole).toStringList();
    ASSERT_EQ(record.size(), 5);
    EXPECT_EQ(str(record[0]), str(*found));
    EXPECT_EQ(str(record[1]), "x2");
    EXPECT_EQ(str(record[2]), "y");
    EXPECT_EQ(str(record[4]), str(moves.join(' ')));
    EXPECT_EQ(record[3].split(' ').size(), moves.size());
}

TEST_F(CrossHintsWidgetTest, DoubleClickHandsOverSolutionRowsOnly)
{
    ASSERT_NO_FATAL_FAILURE(load_table());
    widget_->set_scramble("R");
    QSignalSpy selected(widget_.get(), &CrossHintsWidget::solution_selected);

    QTreeWidgetItem* yellow = tree()->topLevelItem(0);
    ASSERT_NE(yellow, nullptr);
    ASSERT_GT(yellow->childCount(), 0);
    ASSERT_NO_FATAL_FAILURE(double_click(tree(), yellow->child(0)));
    ASSERT_EQ(selected.size(), 1);
    QStringList got;
    // The signal carries the record as five separate strings. Yellow needs no setup and no
    // rotation for this scramble, so the second and third are empty and both solution forms are
    // R'.
    for (const QVariant& v : selected.at(0))
        got << v.toString();
    EXPECT_EQ(line(got), "R |  |  | R' | R'");

    // A set-up colour hands its setup over with the rest of the record.
    QTreeWidgetItem* white = tree()->topLevelItem(1);
    ASSERT_GT(white->childCount(), 0);
    ASSERT_NO_FATAL_FAILURE(double_click(tree(), white->child(0)));
    ASSERT_EQ(selected.size(), 2);
    const CrossSolution first_white =
        widget_->engine()->solve_all_colors(scrambled("R"), 5, 0)[1].solutions.value(0);
    EXPECT_EQ(str(selected.at(1).at(0).toString()), "R");
    EXPECT_EQ(str(selected.at(1).at(1).toString()), "x2");
    EXPECT_EQ(str(selected.at(1).at(2).toString()), str(first_white.y_setup));
    EXPECT_EQ(str(selected.at(1).at(3).toString()), str(first_white.solution));
    EXPECT_EQ(str(selected.at(1).at(4).toString()), str(first_white.converted_solution));

    // A colour row has no record to hand over, so the signal count stays at two.
    ASSERT_NO_FATAL_FAILURE(double_click(tree(), yellow));
    EXPECT_EQ(selected.size(), 2);
}

TEST_F(CrossHintsWidgetTest, SizeWarningDisablesAndClearsThenRestores)
{
    struct Case
    {
        const char* name;
        bool loaded;
        const char* restored_text;
        bool generate_enabled;
        bool find_enabled;
    };
    const Case cases[] = {
        {"table loaded", true, "Cross Table Ready!", false, true},
        {"no table", false, "Hints need the cross table: press \"Generate Cross Table\" (less than a second).", true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own cache file name, so the file written for the first case cannot be
        // picked up in the second. The file is written after the panel is constructed but before
        // check_and_load_table looks for it.
        widget_ = std::make_unique<CrossHintsWidget>(path(QStringLiteral("%1.gz").arg(c.name)));
        widget_->show();
        if (c.loaded) {
            ASSERT_TRUE(CrossTableBuilder::write_cache(path(QStringLiteral("%1.gz").arg(c.name)),
                                                       shared_tables()));
            widget_->check_and_load_table();
            ASSERT_TRUE(wait_until([this] { return widget_->table_loaded(); }));
            // Fills the list first, since otherwise the empty tree under the warning would prove
            // nothing.
            widget_->set_scramble("R U");
            ASSERT_EQ(tree()->topLevelItemCount(), 6);
        }

        widget_->set_cube_size_warning(true);
        EXPECT_EQ(str(status()->text()), "Cross Hints is available for 3x3 only");
        EXPECT_FALSE(generate()->isEnabled());
        EXPECT_FALSE(find()->isEnabled());
        EXPECT_EQ(tree()->topLevelItemCount(), 0);
        // Another puzzle's scramble lists nothing while the warning stands.
        widget_->set_scramble("Rw U2 3Fw");
        EXPECT_EQ(tree()->topLevelItemCount(), 0);

        // Lifting the warning must bring back the state that fits the table: with one loaded, Find
        // is enabled and Generate stays hidden; without one, Generate is enabled and the status
        // says what is missing.
        widget_->set_cube_size_warning(false);
        EXPECT_EQ(str(status()->text()), c.restored_text);
        EXPECT_EQ(generate()->isEnabled(), c.generate_enabled);
        EXPECT_EQ(find()->isEnabled(), c.find_enabled);
        EXPECT_EQ(generate()->isHidden(), c.loaded);
    }
}

TEST_F(CrossHintsWidgetTest, StoppedBuildCanBeStartedAgainAndRepeatedDoneIsHarmless)
{
    ScriptedPrompt prompt;
    // With no builder started there is nothing to wait for, so stopping succeeds even with a zero
    // timeout.
    EXPECT_TRUE(widget_->stop_builder(0));

    prompt.answer(true);
    QTest::mouseClick(generate(), Qt::LeftButton);
    ASSERT_NE(widget_->builder(), nullptr);
    // QPointer turns null if the builder is deleted, so the later comparisons do not rely on a
    // dangling address.
    QPointer<CrossTableBuilder> first = widget_->builder();
    ASSERT_TRUE(widget_->stop_builder(30000));
    EXPECT_FALSE(first->isRunning());
    // Everything the stopped builder sent is handled: it never delivered a table.
    QCoreApplication::processEvents();
    EXPECT_FALSE(widget_->table_loaded());
    EXPECT_TRUE(generate()->isEnabled());
    EXPECT_TRUE(bar()->isHidden());
    EXPECT_FALSE(find()->isEnabled());

    // The first visit starts a builder only when none has been started yet.
    ASSERT_NO_FATAL_FAILURE(write_cache());
    widget_->check_and_load_table();
    EXPECT_EQ(widget_->builder(), first.data());
    EXPECT_FALSE(first->isRunning());

    // The button may start it again.
    prompt.answer(true);
    QTest::mouseClick(generate(), Qt::LeftButton);
    ASSERT_EQ(prompt.asked.size(), 2);
    EXPECT_EQ(str(prompt.asked[1].title), "Cross Table");
    ASSERT_NE(widget_->builder(), nullptr);
    EXPECT_NE(widget_->builder(), first.data());
    ASSERT_TRUE(wait_until([this] { return widget_->table_loaded(); }));
    widget_->set_scramble("R");
    const Lines shown = tree_lines(tree());
    ASSERT_FALSE(shown.empty());

    // A second report of a finished table leaves the panel as it is.
    emit widget_->builder()->done(std::make_shared<const CrossSolverEngine>(shared_tables()));
    emit widget_->builder()->done(nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget_->table_loaded());
    EXPECT_EQ(str(status()->text()), "Cross Table Ready!");
    EXPECT_TRUE(find()->isEnabled());
    EXPECT_TRUE(generate()->isHidden());
    QTest::mouseClick(find(), Qt::LeftButton);
    EXPECT_EQ(tree_lines(tree()), shown);
}

TEST_F(CrossHintsWidgetTest, ClosingDuringABuildEndsTheBuilderFirst)
{
    ScriptedPrompt prompt;
    prompt.answer(true);
    QTest::mouseClick(generate(), Qt::LeftButton);
    // Watches the builder without owning it: it turns null once the builder is deleted, which must
    // have happened by the time the panel's destructor returns.
    QPointer<CrossTableBuilder> builder = widget_->builder();
    ASSERT_FALSE(builder.isNull());
    ASSERT_TRUE(builder->isRunning());
    widget_.reset();  // a running QThread destroyed would end the process
    EXPECT_TRUE(builder.isNull());
}

}  // namespace
