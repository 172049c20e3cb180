// The benchmark data generator: its checks, its draws, and runs through the
// real dialog into real database files.
#include "storage/database_manager.h"
#include "support/kestrune_test.h"
#include "support/scripted_prompt.h"
#include "support/widgets.h"
#include "tools/benchmark_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace {

// Gives each test a real timer database, a real replay database and a visible dialog that works on
// both. The dialog gets plain pointers while the fixture keeps ownership, which fixes the order of
// teardown.
class BenchmarkDialogTest : public KestruneTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes up first and comes down last, so the database files are opened and
        // closed while its environment stands.
        KestruneTest::SetUp();
        timer_db = std::make_unique<DatabaseManager>(DatabaseManager::TIMER_FILE, QStringLiteral("timer"));
        replay_db = std::make_unique<DatabaseManager>(DatabaseManager::REPLAY_FILE, QStringLiteral("replay"));
        dialog = std::make_unique<BenchmarkDialog>(timer_db.get());
        dialog->set_replay_db(replay_db.get());
        // A fixed seed keeps the drawn data the same on each run, so the count checks below cannot
        // fail by chance.
        dialog->set_seed(7);
        dialog->show();
    }
    void TearDown() override
    {
        // The dialog goes first because it still points at both databases.
        dialog.reset();
        replay_db.reset();
        timer_db.reset();
        KestruneTest::TearDown();
    }
    void set(const char* name, double value) { child<QDoubleSpinBox>(dialog.get(), name)->setValue(value); }
    // Clears the field before typing, so an empty text leaves it empty and no earlier case's date
    // remains.
    void type(const char* name, const QString& text)
    {
        QLineEdit* edit = child<QLineEdit>(dialog.get(), name);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Clicks "Generate Data" and waits for the run's closing message.
    void generate(ScriptedPrompt& prompt)
    {
        QTest::mouseClick(child<QPushButton>(dialog.get(), "generate_button"), Qt::LeftButton);
        // Counts two prompts, the question and the closing message. A test must therefore queue
        // its answer and empty prompt.asked first, or older entries would end the wait too early.
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.asked.size() >= 2; }, 60000));
    }

    std::unique_ptr<DatabaseManager> timer_db;
    std::unique_ptr<DatabaseManager> replay_db;
    std::unique_ptr<BenchmarkDialog> dialog;
};

// Each row breaks one rule and expects one warning in place of the usual question.
TEST_F(BenchmarkDialogTest, RefusesFieldsThatMakeNoSenseBeforeAsking)
{
    struct Case
    {
        double mean, min, max;
        QString start, end;
        QString title, text;
    };
    // The range must have a width (20 to 20 is refused), the mean must lie within it (15 under 16
    // and 25 over 20 both fail), and dates must be real and written year first. An empty date
    // field is accepted, as the first three rows show by getting as far as their own messages.
    const QList<Case> cases = {
        {15.0, 20.0, 20.0, {}, {}, "Invalid Range", "Min time must be less than Max time."},
        {15.0, 16.0, 20.0, {}, {}, "Invalid Mean", "Mean time (15.00s) must be between Min (16.00s) and Max (20.00s)."},
        {25.0, 10.0, 20.0, {}, {}, "Invalid Mean", "Mean time (25.00s) must be between Min (10.00s) and Max (20.00s)."},
        {15.0, 10.0, 20.0, "2024-13-01", {}, "Invalid Date", "Invalid start date: 2024-13-01"},
        {15.0, 10.0, 20.0, {}, "05/03/2024", "Invalid Date", "Invalid end date: 05/03/2024"},
        {15.0, 10.0, 20.0, "2024-03-06", "2024-03-05", "Invalid Range", "Start date must be before end date."},
    };
    for (const Case& c : cases) {
        // A new prompt for each row starts with an empty record, so the count below belongs to
        // this row alone.
        ScriptedPrompt prompt;
        set("min_spin", c.min);
        set("max_spin", c.max);
        set("mean_spin", c.mean);
        type("start_date_edit", c.start);
        type("end_date_edit", c.end);
        QTest::mouseClick(child<QPushButton>(dialog.get(), "generate_button"), Qt::LeftButton);
        // Exactly one prompt means that the run was refused before the confirmation; a second
        // entry would show that the dialog asked all the same.
        ASSERT_EQ(prompt.asked.size(), 1) << c.text.toStdString();
        EXPECT_EQ(prompt.asked[0].kind, "warn");
        EXPECT_EQ(prompt.asked[0].title, c.title);
        EXPECT_EQ(prompt.asked[0].text, c.text);
    }
    EXPECT_EQ(timer_db->get_solve_count(), 0);
}

// Declines a run first and then accepts it with the same settings, so the refusal is checked
// against an empty database.
TEST_F(BenchmarkDialogTest, ARunFillsTheChosenSessionInDateOrder)
{
    ScriptedPrompt prompt;
    // 2,500 is not a multiple of the 1,000 records that go into a batch, so the last, half-filled
    // batch has to be stored too.
    child<QSpinBox>(dialog.get(), "count_spin")->setValue(2500);
    type("session_edit", "  Bench A ");
    type("start_date_edit", "2024-03-05");
    type("end_date_edit", "2024-03-05");  // the whole of that day
    set("ok_rate_spin", 100.0);
    set("plus2_rate_spin", 0.0);
    // The DNF rate is what the other two leave over: 100 - 100 - 0 = 0.0%.
    EXPECT_EQ(child<QLabel>(dialog.get(), "dnf_rate_label")->text(), "0.0%");
    prompt.answer(false);
    QTest::mouseClick(child<QPushButton>(dialog.get(), "generate_button"), Qt::LeftButton);
    EXPECT_EQ(timer_db->get_solve_count(), 0);
    EXPECT_EQ(prompt.asked[0].text,
              "Generate 2,500 records?\nTarget: Normal Mode (Session: Bench A)\nCube Size: 3x3x3\n"
              "Time: μ=15.00s, range=[10.00s - 20.00s], σ=2.00s");

    // Drops the declined question; otherwise generate() would count it and return before the
    // closing message.
    prompt.asked.clear();
    prompt.answer(true);
    generate(prompt);
    EXPECT_EQ(prompt.asked[1].title, "Complete");
    EXPECT_EQ(prompt.asked[1].text,
              "Successfully generated 2,500 benchmark records.\nTarget: Normal Mode (Session: Bench A)");
    EXPECT_EQ(child<QLabel>(dialog.get(), "status_label")->text(), "Generated 2,500 records!");
    EXPECT_EQ(child<QProgressBar>(dialog.get(), "progress_bar")->value(), 100);
    EXPECT_TRUE(child<QPushButton>(dialog.get(), "generate_button")->isEnabled());
    // The blanks typed around the name are gone, here and in the question above.
    ASSERT_EQ(dialog->generated_session(), std::optional<QString>("Bench A"));

    const std::vector<SolveData> solves = timer_db->get_all_solves();
    ASSERT_EQ(solves.size(), 2500u);
    // Midnight in local time, since QDateTime uses the local zone unless told otherwise.
    const double day_start = static_cast<double>(QDateTime(QDate(2024, 3, 5), QTime(0, 0)).toSecsSinceEpoch());
    for (size_t i = 0; i < solves.size(); ++i) {
        const SolveData& s = solves[i];
        ASSERT_EQ(s.session_name, "Bench A");
        ASSERT_EQ(s.cube_size, 3);
        ASSERT_EQ(s.penalty, Penalty::NONE);
        ASSERT_GE(s.time_ms, 10000);
        ASSERT_LE(s.time_ms, 20000);
        ASSERT_GE(s.timestamp, day_start);
        // 86399 seconds after midnight is 23:59:59, so a day given as both start and end covers
        // all of itself.
        ASSERT_LE(s.timestamp, day_start + 86399);
        ASSERT_EQ(s.scramble.split(' ').size(), 21);
        if (i > 0) {
            // The records have to be sorted by date before they are inserted, because ids are
            // given out in insertion order.
            ASSERT_GE(s.timestamp, solves[i - 1].timestamp) << "ids ascend with time";
        }
    }
}

TEST_F(BenchmarkDialogTest, GraphicTargetIgnoresTheSessionAndRecodesPenalties)
{
    ScriptedPrompt prompt;
    // Clicks near the left edge, on the button's own mark. A radio button can be laid out wider
    // than its text, and a click in the middle would then miss the part that reacts.
    QTest::mouseClick(child<QRadioButton>(dialog.get(), "graphic_target_radio"), Qt::LeftButton, {}, QPoint(6, 8));
    ASSERT_TRUE(child<QRadioButton>(dialog.get(), "graphic_target_radio")->isChecked());
    EXPECT_FALSE(child<QLineEdit>(dialog.get(), "session_edit")->isEnabled());
    child<QSpinBox>(dialog.get(), "count_spin")->setValue(1200);
    child<QComboBox>(dialog.get(), "source_combo")->setCurrentIndex(1);
    set("ok_rate_spin", 50.0);
    set("plus2_rate_spin", 25.0);
    child<QCheckBox>(dialog.get(), "scramble_check")->setChecked(false);
    prompt.answer(true);
    generate(prompt);
    // The second entry of the source list is the online one, and it appears both here and in the
    // stored rows.
    EXPECT_EQ(prompt.asked[1].text, "Successfully generated 1,200 benchmark records.\nTarget: Graphic Mode (online)");
    EXPECT_FALSE(dialog->generated_session().has_value());
    // A graphic run must not touch the timer database.
    EXPECT_EQ(timer_db->get_solve_count(), 0);
    // The limit of 5000 is well above 1200, so surplus rows would show up in the count.
    const std::vector<GraphicSolve> solves = replay_db->graphic_solves().list({}, 0, 5000);
    ASSERT_EQ(solves.size(), 1200u);
    std::map<int, int> penalties;
    for (const GraphicSolve& s : solves) {
        ASSERT_EQ(s.session_name, "Benchmark");
        ASSERT_EQ(s.source, "online");
        ASSERT_TRUE(s.scramble.isEmpty());
        ++penalties[s.penalty];
    }
    // Must come before the lookups below, because operator[] on a map adds a missing key and would
    // change the size.
    EXPECT_EQ(penalties.size(), 3u);
    // Each of the two penalties has a 25% share, about 300 of 1,200 records. 200 is more than six
    // standard deviations (about 15 each) lower, so it holds for practically any seed.
    EXPECT_GT(penalties[GRAPHIC_PENALTY_PLUS_2], 200);
    EXPECT_GT(penalties[GRAPHIC_PENALTY_DNF], 200);
    EXPECT_EQ(replay_db->graphic_solves().list({}, 0, 5000, {}, true).size(), 0u) << "hidden by 'excl. Benchmark'";
}

// Lets part of a run fail and checks that the dialog reports what the table really holds, not what
// it tried to write.
TEST_F(BenchmarkDialogTest, ReportsTheTrueCountWhenTheDatabaseRefusesBatches)
{
    ScriptedPrompt prompt;
    // Everything dated after the middle of the range is refused.
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    // The limit lies 180 days back and is written without decimals or exponent so that it can
    // stand in the SQL text. Records go in by date, so the early batches pass and those that reach
    // beyond the limit fail.
    const QString trigger = QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON solves WHEN NEW.timestamp > %1 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(now - 86400.0 * 180, 0, 'f', 0);
    ASSERT_EQ(sqlite3_exec(timer_db->connection(), trigger.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    child<QSpinBox>(dialog.get(), "count_spin")->setValue(5000);
    prompt.answer(true);
    generate(prompt);
    const int64_t stored = timer_db->get_solve_count();
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 5000);
    // Whole batches only: if 2,460 records were old enough, the third batch would hit the trigger
    // at its 461st row, lose the 460 before it too, and leave 2,000.
    EXPECT_EQ(stored % 1000, 0) << "a refused batch is rolled back whole";
    EXPECT_EQ(prompt.asked[1].kind, "warn");
    // The English locale puts a comma in the number, as the dialog's message does: 2000 becomes
    // 2,000.
    EXPECT_TRUE(prompt.asked[1].text.startsWith(
        QStringLiteral("Stored %1 of 5,000 records").arg(QLocale(QLocale::English).toString(stored))))
        << prompt.asked[1].text.toStdString();
}

TEST_F(BenchmarkDialogTest, ClosingDuringARunStopsItAndKeepsWhatIsStored)
{
    ScriptedPrompt prompt;
    // Large enough for the run to be still busy when the close button is clicked.
    child<QSpinBox>(dialog.get(), "count_spin")->setValue(1'000'000);
    prompt.answer(true);
    QTest::mouseClick(child<QPushButton>(dialog.get(), "generate_button"), Qt::LeftButton);
    ASSERT_TRUE(dialog->is_generating());
    QTest::mouseClick(child<QPushButton>(dialog.get(), "close_button"), Qt::LeftButton);
    // Checked without waiting, so closing has to end the run before the click returns.
    EXPECT_FALSE(dialog->is_generating());
    EXPECT_FALSE(dialog->isVisible());
    // Gives messages that were already queued the chance to arrive; without it a late one would go
    // unnoticed.
    QTest::qWait(50);
    EXPECT_EQ(prompt.asked.size(), 1u) << "no message after the dialog closed";
    EXPECT_LT(timer_db->get_solve_count(), 1'000'000);
}

// Tests the drawing alone, without dialog or database. One generator is passed on from draw to
// draw, so each draw continues the sequence of the one before.
TEST(BenchmarkDrawTest, PenaltyRatesClippingAndRepeatability)
{
    BenchmarkSpec spec;
    spec.count = 100'000;
    spec.start_ts = 1000.0;
    spec.end_ts = 2000.0;
    std::mt19937_64 random(11);
    auto share = [](const std::vector<BenchmarkRecord>& records, int penalty) {
        return static_cast<double>(std::count_if(records.begin(), records.end(),
                                                 [penalty](const BenchmarkRecord& r) { return r.penalty == penalty; })) /
               static_cast<double>(records.size());
    };
    const std::vector<BenchmarkRecord> usual = BenchmarkGenerator::draw_records(spec, random);
    // Penalty 2 is DNF and 1 is +2. With 100,000 records the tolerances are about six standard
    // deviations wide, so they catch a wrong rate and not an unlucky draw.
    EXPECT_NEAR(share(usual, 2), 0.01, 0.002);
    EXPECT_NEAR(share(usual, 1), 0.02, 0.003);

    spec.ok_rate = 0.0;
    spec.plus2_rate = 0.0;
    // With both other rates at zero the whole remainder is DNF.
    EXPECT_EQ(share(BenchmarkGenerator::draw_records(spec, random), 2), 1.0);
    spec.ok_rate = 100.0;
    EXPECT_EQ(share(BenchmarkGenerator::draw_records(spec, random), 0), 1.0);

    // A spread far wider than the range piles times up at both ends.
    spec.stddev_s = 60.0;
    const std::vector<BenchmarkRecord> wide = BenchmarkGenerator::draw_records(spec, random);
    const auto at = [&wide](int32_t ms) {
        return std::count_if(wide.begin(), wide.end(), [ms](const BenchmarkRecord& r) { return r.time_ms == ms; });
    };
    // The bounds lie only 5 s from the mean, which is 0.083 of a 60 s deviation. About 46.7% of
    // the draws fall beyond each end and are set to the bound itself, so some 46,700 records are
    // expected at each.
    EXPECT_GT(at(10000), 40000);
    EXPECT_GT(at(20000), 40000);

    std::mt19937_64 first(99), second(99);
    const auto a = BenchmarkGenerator::draw_records(spec, first);
    const auto b = BenchmarkGenerator::draw_records(spec, second);
    // The three-iterator form needs the second range to be at least as long as the first; both
    // come from the same spec and so have equal length.
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), [](const BenchmarkRecord& x, const BenchmarkRecord& y) {
        return x.timestamp == y.timestamp && x.time_ms == y.time_ms && x.penalty == y.penalty;
    }));
}

}  // namespace
