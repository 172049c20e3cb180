// The rotation self-test dialog driven by real clicks, with the real worker on
// its own thread; broken turns come in through the dialog's turn function.
#include "puzzle/nxn_cube_model.h"
#include "support/kestrune_test.h"
#include "support/scripted_prompt.h"
#include "support/widgets.h"
#include "tools/rotation_debug_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMutex>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using TurnFunction = RotationDebugWorker::TurnFunction;

// The default inner turn for the gate: the move reaches the cube unchanged, so a run with it
// measures the model itself.
void plain_turn(NxNCubeModel& cube, const QString& move)
{
    cube.apply_move(move);
}

// Holds the worker inside its first turn (or its first turn on a cube of
// `hold_size`) until the test opens it, so the test acts while a run is
// certainly under way, before that check has been counted.
class Gate
{
public:
    // Returns a turn function for the worker to call in place of `inner`. It holds a plain pointer
    // to this gate, so the gate must outlive the worker that uses it, while `inner` is copied in.
    // With `hold_size` 0 the first turn on a cube of any size is held; with 3, turns on a 2x2x2
    // pass straight through.
    TurnFunction wrap(TurnFunction inner, int hold_size = 0)
    {
        return [this, inner, hold_size](NxNCubeModel& cube, const QString& move) {
            {
                // The lock covers the gate's flags and ends before `inner` runs, so a turn that
                // throws or takes long does not keep the mutex from the test thread.
                QMutexLocker lock(&mutex_);
                if (armed_ && (hold_size == 0 || cube.size() == hold_size)) {
                    // Disarming before the wait means one turn is held per arming and later ones
                    // run through. The wait gives up the mutex, which lets open() take it, and the
                    // loop looks at `closed_` again after each wake-up because the same condition
                    // also announces `reached_`.
                    armed_ = false;
                    reached_ = true;
                    changed_.wakeAll();
                    while (closed_)
                        changed_.wait(&mutex_);
                }
            }
            inner(cube, move);
        };
    }
    // Blocks the calling thread without running its event loop, so reports queued for the dialog
    // stay undelivered meanwhile. It returns at once if a turn has already arrived; false means
    // that 60 seconds passed without a wake-up.
    bool wait_reached()
    {
        QMutexLocker lock(&mutex_);
        while (!reached_) {
            if (!changed_.wait(&mutex_, 60000))
                return false;
        }
        return true;
    }
    // Also works ahead of the turn: an armed turn that finds the gate open still sets `reached_`
    // but does not wait.
    void open()
    {
        QMutexLocker lock(&mutex_);
        closed_ = false;
        changed_.wakeAll();
    }
    // Only while no worker is inside the gate.
    void rearm()
    {
        QMutexLocker lock(&mutex_);
        armed_ = true;
        closed_ = true;
        reached_ = false;
    }

private:
    QMutex mutex_;
    QWaitCondition changed_;
    bool armed_ = true;
    bool closed_ = true;
    // Stays true after open(), so wait_reached() tells whether a turn has arrived since the last
    // arming, not whether a worker is inside now.
    bool reached_ = false;
};

// Shows one dialog at a time, with its worker's turns routed through the gate. The usual order is
// open_dialog(), choose_sizes(), start_and_hold(), some action while the worker is held, then
// gate.open() and wait_finished(). An ASSERT that fails inside a helper leaves that helper only,
// and the test goes on.
class RotationDebugDialogTest : public KestruneTest
{
protected:
    void TearDown() override
    {
        // A test that failed early may leave the worker held in the gate. It has to be let go
        // first, because destroying the dialog must end that worker.
        gate.open();
        dialog.reset();
        KestruneTest::TearDown();
    }

    void open_dialog(bool dark = true, TurnFunction inner = plain_turn, int hold_size = 0)
    {
        // A loop may still have a dialog from its previous pass. Its worker is let go and the
        // dialog destroyed before the gate closes again; arming any earlier could catch a turn of
        // the old run.
        gate.open();
        dialog.reset();
        gate.rearm();
        progress_texts.clear();
        progress_values.clear();
        dialog = std::make_unique<RotationDebugDialog>(dark);
        dialog->set_turn_function(gate.wrap(std::move(inner), hold_size));
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    // Searches the current dialog, so a pointer obtained here must not be used after the next
    // open_dialog().
    template <typename T = QWidget>
    T* get(const char* name)
    {
        return child<T>(dialog.get(), name);
    }

    // Check boxes take clicks on their mark and text only, not the width the layout gives them.
    void click(const char* name)
    {
        auto* button = get<QAbstractButton>(name);
        ASSERT_NE(button, nullptr);
        const bool marked = button->inherits("QCheckBox");
        QTest::mouseClick(button, Qt::LeftButton, {},
                          marked ? QPoint(6, button->height() / 2) : button->rect().center());
    }

    // Clearing comes first because the dialog opens with 2, 3 and 4 ticked. A click toggles its
    // box, so each size may be listed once: {2, 2} would leave 2 unticked.
    void choose_sizes(const QList<int>& sizes)
    {
        click("deselect_all_button");
        for (int n : sizes)
            click(QStringLiteral("size_check_%1").arg(n).toLatin1().constData());
    }

    // Starts a run and returns its worker, held inside its first check; the
    // progress label and bar are recorded after each report the dialog handles.
    RotationDebugWorker* start_and_hold()
    {
        click("start_button");
        if (!gate.wait_reached()) {
            ADD_FAILURE() << "the worker never turned";
            return nullptr;
        }
        auto* worker = get<RotationDebugWorker>("rotation_debug_worker");
        auto* label = get<QLabel>("progress_label");
        auto* bar = get<QProgressBar>("progress_bar");
        // With `hold_size` 0 nothing has been counted yet, so connecting this late misses no
        // report. With `hold_size` 3 the reports for a 2x2x2 are sent before the connection exists
        // and are not recorded.
        if (worker && label && bar) {
            // Queued after the dialog's own connection, so the label is already updated;
            // the label as context drops the reports when the dialog goes.
            QObject::connect(worker, &RotationDebugWorker::progress_updated, label,
                             [this, label, bar](int, int) {
                                 progress_texts << label->text();
                                 progress_values << bar->value();
                             },
                             Qt::QueuedConnection);
        }
        return worker;
    }

    void wait_finished()
    {
        // An enabled Start button is taken as the end of the run, so call this only after Start
        // has been disabled, or it returns at once. The wait keeps processing events, which is
        // what delivers the worker's queued reports to the dialog and to the recorder.
        auto* start = get<QPushButton>("start_button");
        ASSERT_TRUE(QTest::qWaitFor([start] { return start->isEnabled(); }, 120000));
    }

    QStringList log_lines()
    {
        return get<QTextEdit>("log_view")->toPlainText().split('\n');
    }

    QString label_text() { return get<QLabel>("progress_label")->text(); }

    // Every ❌ line of the log is red, every ✅ line green, the rest keeps the log's colour.
    void expect_marks_coloured()
    {
        const QTextDocument* document = get<QTextEdit>("log_view")->document();
        // Counts the marked lines, so that a log without any cannot pass the check at the end.
        int coloured = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QString line = block.text().trimmed();
            // Only the first fragment of a line is examined. The text is trimmed, so indented
            // result lines are recognised by their mark as well.
            const QTextCharFormat format = block.begin().fragment().charFormat();
            const bool has_colour = format.hasProperty(QTextFormat::ForegroundBrush);
            const QColor colour = format.foreground().color();
            // Has to come before the general ❌ branch, which would demand red for this summary
            // line too.
            if (line == QStringLiteral("❌ Failed: 0")) {
                EXPECT_FALSE(has_colour) << "no failures is not a failure";
            } else if (line.startsWith(QStringLiteral("❌"))) {
                // The bounds fix the hue and leave the shade open: (200, 90, 90) passes, while
                // (200, 110, 90) does not, since twice 110 is more than 200.
                EXPECT_TRUE(has_colour && colour.red() > 2 * colour.green()
                            && colour.red() > 2 * colour.blue())
                    << block.text().toStdString() << " " << colour.name().toStdString();
                ++coloured;
            } else if (line.startsWith(QStringLiteral("✅"))) {
                EXPECT_TRUE(has_colour && colour.green() > colour.red()
                            && colour.green() > colour.blue())
                    << block.text().toStdString() << " " << colour.name().toStdString();
                ++coloured;
            } else {
                EXPECT_FALSE(has_colour) << block.text().toStdString();
            }
        }
        EXPECT_GT(coloured, 0);
    }

    // Declared ahead of `dialog` so that it is destroyed after it: members go in reverse order,
    // and the dialog's turn function points into the gate.
    Gate gate;
    ScriptedPrompt prompt;
    QObject receiver;
    QStringList progress_texts;
    QList<int> progress_values;
    std::unique_ptr<RotationDebugDialog> dialog;
};

// Compared with the last four lines of the log, so the empty string stands for the blank line
// above the banner.
const QStringList PASS_BANNER = {
    "", "✅ ============================================", "✅ ALL TESTS PASSED!",
    "✅ ============================================"};
const QStringList FAIL_BANNER = {
    "", "❌ ============================================",
    "❌ SOME TESTS FAILED - Please review errors above",
    "❌ ============================================"};

TEST_F(RotationDebugDialogTest, LayoutTextsAndThemes)
{
    struct Theme
    {
        bool dark;
        const char* text;
        const char* background;
    };
    for (const Theme& theme : {Theme{true, "#d4d4d4", "#1e1e1e"}, Theme{false, "#333333", "#ffffff"}}) {
        SCOPED_TRACE(theme.dark ? "dark" : "light");
        RotationDebugDialog fresh(theme.dark);
        // The default size is read from a dialog that is never shown, because a window system may
        // resize a window when it appears.
        EXPECT_EQ(fresh.size(), QSize(800, 600));
        open_dialog(theme.dark);
        EXPECT_EQ(dialog->windowTitle(), "🧪 Rotation Debugger / 回転デバッガー");
        EXPECT_EQ(dialog->minimumSize(), QSize(700, 500));

        auto* header = get<QLabel>("header_label");
        EXPECT_EQ(header->textFormat(), Qt::RichText);
        EXPECT_TRUE(header->wordWrap());
        EXPECT_TRUE(header->text().startsWith("<b>Rotation Debugger</b>"));
        EXPECT_TRUE(header->text().contains(
            "This tool verifies that all rotation operations are geometrically correct."));
        EXPECT_TRUE(header->text().contains(
            "Tests include: (A) Periodicity, (B) Layer Independence, (C) Invertibility"));

        EXPECT_EQ(get<QGroupBox>("sizes_group")->title(), "Cube Sizes to Test / テスト対象のキューブサイズ");
        EXPECT_EQ(get<QGroupBox>("progress_group")->title(), "Progress / 進捗");
        EXPECT_EQ(get<QGroupBox>("log_group")->title(), "Test Log / テストログ");

        const std::pair<const char*, const char*> buttons[] = {
            {"select_all_button", "Select All"},
            {"deselect_all_button", "Deselect All"},
            {"start_button", "▶️ Start Test / テスト開始"},
            {"stop_button", "⏹️ Stop / 停止"},
            {"clear_log_button", "🗑️ Clear Log / ログクリア"},
            {"close_button", "Close / 閉じる"}};
        for (const auto& [name, text] : buttons)
            EXPECT_EQ(get<QPushButton>(name)->text(), QString::fromUtf8(text)) << name;
        EXPECT_TRUE(get<QPushButton>("start_button")->isEnabled());
        EXPECT_FALSE(get<QPushButton>("stop_button")->isEnabled());
        EXPECT_LT(get<QPushButton>("clear_log_button")->x(), get<QPushButton>("close_button")->x());

        auto* bar = get<QProgressBar>("progress_bar");
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(label_text(), "Ready to start");

        auto* log = get<QTextEdit>("log_view");
        EXPECT_TRUE(log->isReadOnly());
        // The first check reads the height the view asks for, the second the height the layout
        // really gave it once shown.
        EXPECT_GE(log->minimumHeight(), 250);
        EXPECT_GE(log->height(), 250);
        const QString style = log->styleSheet();
        EXPECT_TRUE(style.contains(QStringLiteral("color: %1").arg(theme.text))) << style.toStdString();
        EXPECT_TRUE(style.contains(QStringLiteral("background-color: %1").arg(theme.background)));
        EXPECT_TRUE(style.contains("font-family: Consolas, 'Courier New', monospace"));
        EXPECT_TRUE(style.contains("font-size: 11px"));
    }
}

TEST_F(RotationDebugDialogTest, SizeChoices)
{
    open_dialog();
    // Returns the ticked sizes in rising order and checks the caption of each box on the way.
    auto checked = [this] {
        QList<int> sizes;
        for (int n = 2; n <= 7; ++n) {
            auto* check = get<QCheckBox>(QStringLiteral("size_check_%1").arg(n).toLatin1().constData());
            EXPECT_EQ(check->text(), QStringLiteral("%1x%1").arg(n));
            if (check->isChecked())
                sizes << n;
        }
        return sizes;
    };
    EXPECT_EQ(checked(), (QList<int>{2, 3, 4}));
    click("select_all_button");
    EXPECT_EQ(checked(), (QList<int>{2, 3, 4, 5, 6, 7}));
    click("deselect_all_button");
    EXPECT_EQ(checked(), QList<int>{});
    click("size_check_6");
    EXPECT_EQ(checked(), QList<int>{6});
}

TEST_F(RotationDebugDialogTest, NoSizeCheckedWarnsAndStartsNothing)
{
    open_dialog();
    click("deselect_all_button");
    click("start_button");
    // The warning is read from the scripted prompt's record. Together with the missing worker
    // child below, it shows that the run was refused before a worker was made.
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(prompt.asked[0].kind, "warn");
    EXPECT_EQ(prompt.asked[0].title, "No Selection");
    EXPECT_EQ(prompt.asked[0].text, "Please select at least one cube size to test.");
    EXPECT_EQ(dialog->findChild<RotationDebugWorker*>(), nullptr);
    EXPECT_FALSE(dialog->is_running());
    EXPECT_TRUE(get<QPushButton>("start_button")->isEnabled());
    EXPECT_FALSE(get<QPushButton>("stop_button")->isEnabled());
    EXPECT_EQ(label_text(), "Ready to start");
    EXPECT_TRUE(get<QTextEdit>("log_view")->toPlainText().isEmpty());
}

TEST_F(RotationDebugDialogTest, RunsOnTheSmallestCubeReportTheirOutcome)
{
    struct Case
    {
        const char* name;
        TurnFunction turn;
        QString label;
        QStringList banner;
        QStringList lines;  // each must appear in the log as written
    };
    // The 2x2x2 has 27 moves with three checks each, 81 in all. An R that turns twice still comes
    // back after four repeats (eight quarter turns) and touches only its own layer, so just R + R'
    // and R' + R fail: 79 and 2. Refusing R breaks the three checks of R and also R' + R: 77 and
    // 4.
    const Case cases[] = {
        {"correct turns", plain_turn, "✅ All tests passed! (Passed: 81, Failed: 0)", PASS_BANNER,
         {"   ✅ Passed: 81", "   ❌ Failed: 0"}},
        {"R turns twice",
         [](NxNCubeModel& cube, const QString& move) {
             cube.apply_move(move);
             if (move == "R")
                 cube.apply_move(move);
         },
         "❌ Some tests failed! (Passed: 79, Failed: 2)", FAIL_BANNER,
         {"      ❌ [2x2] Invertibility FAIL: R + R' != solved",
          "      ❌ [2x2] Invertibility FAIL: R' + R != solved", "❌ Failed Tests Details:",
          "   • [2x2] Invertibility FAIL: R' + R != solved"}},
        // Markup in an error text shows as written.
        {"R refused",
         [](NxNCubeModel& cube, const QString& move) {
             if (move == "R")
                 throw std::runtime_error("turn <b>R</b> & more");
             cube.apply_move(move);
         },
         "❌ Some tests failed! (Passed: 77, Failed: 4)", FAIL_BANNER,
         {"      ❌ [2x2] Periodicity ERROR: R - turn <b>R</b> & more",
          "      ❌ [2x2] Invertibility ERROR: R' - turn <b>R</b> & more"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_dialog(false, c.turn);
        choose_sizes({2});
        ASSERT_NE(start_and_hold(), nullptr);
        EXPECT_FALSE(get<QPushButton>("start_button")->isEnabled());
        EXPECT_TRUE(get<QPushButton>("stop_button")->isEnabled());
        EXPECT_EQ(label_text(), "Running tests...");
        gate.open();
        wait_finished();

        EXPECT_FALSE(get<QPushButton>("stop_button")->isEnabled());
        EXPECT_EQ(label_text(), c.label);
        EXPECT_EQ(progress_texts.size(), 81);
        // Index 39 is the 40th report: 40 of 81 is 49.4 percent, shown as 49. value() gives an
        // empty string past the end of the list, so a missing report fails the comparison instead
        // of crashing the test.
        EXPECT_EQ(progress_texts.value(39), "Progress: 40/81 tests (49%)");
        EXPECT_EQ(progress_texts.value(80), "Progress: 81/81 tests (100%)");
        EXPECT_EQ(progress_values.value(39), 49);
        EXPECT_EQ(get<QProgressBar>("progress_bar")->value(), 100);

        const QStringList lines = log_lines();
        EXPECT_EQ(lines.first(), QString(60, '='));
        EXPECT_EQ(lines.mid(lines.size() - 4), c.banner);
        EXPECT_TRUE(lines.contains("📦 Testing 2x2x2 Cube"));
        EXPECT_FALSE(lines.contains("📦 Testing 3x3x3 Cube"));
        for (const QString& line : c.lines)
            EXPECT_TRUE(lines.contains(line)) << line.toStdString();
        expect_marks_coloured();

        QScrollBar* scroll = get<QTextEdit>("log_view")->verticalScrollBar();
        // A log that fits its view has a maximum of 0, and the next comparison would then hold
        // without any scrolling.
        EXPECT_GT(scroll->maximum(), 0);
        EXPECT_EQ(scroll->value(), scroll->maximum());
    }
}

TEST_F(RotationDebugDialogTest, TheLogFollowsNewLinesAfterTheUserScrolledUp)
{
    // Every turn on the 2x2x2 is R: enough failures to fill the log before the 3x3x3.
    open_dialog(true,
                [](NxNCubeModel& cube, const QString& move) {
                    cube.apply_move(cube.size() == 2 ? QStringLiteral("R") : move);
                },
                3);
    choose_sizes({2, 3});
    // Returns with all checks of the 2x2x2 done and the first turn on the 3x3x3 held.
    ASSERT_NE(start_and_hold(), nullptr);
    // The log lines sent so far are still queued, because wait_reached() runs no events.
    // Delivering them fills the view and gives the scroll bar a range.
    QCoreApplication::processEvents();
    QScrollBar* scroll = get<QTextEdit>("log_view")->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    // Stands in for the user scrolling up; the lines of the 3x3x3 must bring the view back to the
    // end.
    scroll->setValue(0);
    gate.open();
    wait_finished();
    EXPECT_GT(scroll->value(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum());
}

TEST_F(RotationDebugDialogTest, StopEndsWithASummaryAndAllowsANewRun)
{
    open_dialog();
    choose_sizes({2, 3});
    ASSERT_NE(start_and_hold(), nullptr);
    // Clicked while the worker is held, so the request is in place before the first check
    // completes. With the gate opened first, an unknown number of checks could run.
    click("stop_button");
    EXPECT_EQ(label_text(), "Stopping...");
    gate.open();
    wait_finished();

    // The check under way when Stop came counts; nothing after it runs.
    EXPECT_FALSE(get<QPushButton>("stop_button")->isEnabled());
    EXPECT_EQ(label_text(), "✅ All tests passed! (Passed: 1, Failed: 0)");
    // The total still covers both chosen sizes: 27 * 3 + 72 * 3 = 297. One check of those is 0.3
    // percent, shown as 0.
    EXPECT_EQ(progress_texts, QStringList{"Progress: 1/297 tests (0%)"});
    QStringList lines = log_lines();
    EXPECT_TRUE(lines.contains("⚠️ Test aborted by user"));
    EXPECT_FALSE(lines.contains("📦 Testing 3x3x3 Cube"));
    EXPECT_TRUE(lines.contains("   Total Tests: 297"));
    EXPECT_TRUE(lines.contains("   ✅ Passed: 1"));
    EXPECT_EQ(lines.mid(lines.size() - 4), PASS_BANNER);

    // A new run starts on a fresh log.
    click("size_check_3");
    // Size 3 has just been unticked, which leaves 81 checks. The first run used up the gate's
    // arming, so this run is not held. The wait below depends on Start being disabled by the time
    // the click returns.
    click("start_button");
    wait_finished();
    EXPECT_EQ(label_text(), "✅ All tests passed! (Passed: 81, Failed: 0)");
    lines = log_lines();
    EXPECT_EQ(lines.first(), QString(60, '='));
    EXPECT_FALSE(lines.contains("⚠️ Test aborted by user"));
    EXPECT_EQ(lines.count("📦 Testing 2x2x2 Cube"), 1);

    click("clear_log_button");
    EXPECT_TRUE(get<QTextEdit>("log_view")->toPlainText().isEmpty());
}

TEST_F(RotationDebugDialogTest, ClosingWhileRunningStopsAndWaitsForTheWorker)
{
    // The lambdas read `dialog` when they are called, so each acts on the dialog that
    // open_dialog() has just made.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Close button", [this] { click("close_button"); }},
        {"window close", [this] { dialog->close(); }},
        {"Escape", [this] { QTest::keyClick(dialog.get(), Qt::Key_Escape); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        open_dialog();
        choose_sizes({2, 3});
        // A QPointer turns null when its object is deleted, so the checks after closing can tell a
        // finished worker from a destroyed one.
        const QPointer<RotationDebugWorker> worker = start_and_hold();
        ASSERT_FALSE(worker.isNull());
        // The worker may go on only once the dialog is closing.
        QObject::connect(dialog.get(), &QDialog::rejected, &receiver, [this] { gate.open(); });
        close();

        // The test runs no event loop of its own between close() and these checks, so a worker
        // found finished here means that closing waited for it.
        EXPECT_FALSE(dialog->isVisible());
        ASSERT_FALSE(worker.isNull());
        EXPECT_TRUE(worker->isFinished());
        EXPECT_FALSE(dialog->is_running());
        // The held check was under way when the dialog closed, so it alone is counted out of the
        // 297.
        EXPECT_EQ(worker->passed() + worker->failed(), 1);
        EXPECT_EQ(worker->total_tests(), 297);
    }
}

TEST_F(RotationDebugDialogTest, DestroyingWhileRunningEndsTheWorker)
{
    open_dialog();
    choose_sizes({2, 3});
    const QPointer<RotationDebugWorker> worker = start_and_hold();
    ASSERT_FALSE(worker.isNull());
    // Opened before the reset, since a worker still held in the gate could not end. It may get
    // through any number of checks in between, so no count is compared here.
    gate.open();
    dialog.reset();
    EXPECT_TRUE(worker.isNull());
    // Reports queued to the dialog before it went are dropped with it.
    QCoreApplication::processEvents();
}

}  // namespace
