/*
 * Checks the functions that edit a recorded solve, from the laps and moves that go in to the times
 * that come out. Laps hold cumulative end times; build_work_list turns them into stages with
 * durations, typed cell text changes and locks those stages, and resolve turns them back into
 * laps, while even_move_times spreads the moves over a list of durations. Most tests walk a table
 * of cases, work on a fresh copy for each one and stream its name or input into the assertion, so
 * that a failure points to its row. Times are whole milliseconds, and moves with a negative time
 * belong to inspection and keep their time.
 */
#include "replay/replay_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using namespace replay_edit;

// GoogleTest finds PrintTo by argument-dependent lookup, so an overload has to stand in the
// namespace of the type it prints; that is why the one for WorkStage sits inside replay_edit.
// Without a match, failures may show raw bytes instead of readable values.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
[[maybe_unused]] static void PrintTo(const MoveRecord& m, std::ostream* os)
{
    *os << '{' << m.move.toStdString() << ' ' << m.time << '}';
}
[[maybe_unused]] static void PrintTo(const LapRecord& l, std::ostream* os)
{
    *os << '{' << l.stage.toStdString() << ' ' << l.time << '}';
}
namespace replay_edit {
// Prints the fields the tests compare, so that a failed comparison of two whole stages shows which
// field differs.
[[maybe_unused]] static void PrintTo(const WorkStage& s, std::ostream* os)
{
    *os << '{' << s.stage.toStdString() << " d=" << s.duration << " locked=" << s.locked
        << " rel=" << s.relative << " abs=" << s.absolute << " start=" << s.start_cumulative
        << " moves=" << s.move_count << " [";
    for (int i : s.move_indices)
        *os << i << ' ';
    *os << "]}";
}
} // namespace replay_edit

namespace {

// Sets only the four fields an edit starts from. The cumulative fields and the moves keep the
// defaults of WorkStage, so a test that needs a move count has to set it itself.
WorkStage stage(const QString& name, int64_t duration, bool locked = false, bool relative = false)
{
    WorkStage s;
    s.stage = name;
    s.duration = duration;
    s.locked = locked;
    s.relative = relative;
    return s;
}

// Reduces the moves to their times, in log order, so that one comparison covers the whole log and
// a failure prints plain numbers.
std::vector<int64_t> times_of(const std::vector<MoveRecord>& moves)
{
    std::vector<int64_t> times;
    for (const MoveRecord& m : moves)
        times.push_back(m.time);
    return times;
}

std::vector<int64_t> durations_of(const std::vector<WorkStage>& work)
{
    std::vector<int64_t> durations;
    for (const WorkStage& s : work)
        durations.push_back(s.duration);
    return durations;
}

// A small CFOP solve; the laps are listed out of time order on purpose.
const std::vector<LapRecord> CFOP_LAPS = {{"OLL", 11000},   {"Cross", 2000},   {"F2L #1", 4000},
                                          {"F2L #2", 5500}, {"F2L All", 9000}, {"F2L #3", 7000},
                                          {"F2L #4", 9000}, {"PLL", 13000}};

// A stage owns the moves after the previous stage's end up to and including its own end. The first
// stage also takes a move at 0, and the last one takes whatever comes after its end. Rotations are
// listed in move_indices but left out of move_count, which is why OLL has one index and a count of
// 0.
TEST(ReplayEditWorkList, SortsSkipsF2LAllAndAssignsMoves)
{
    const std::vector<MoveRecord> moves = {
        {"x", -500},   // 0: inspection, in no stage
        {"R", 0},      // 1: the first stage takes 0
        {"U", 2000},   // 2: a stage's end belongs to it
        {"y", 2001},   // 3: F2L #1, a rotation is not counted
        {"R'", 4000},  // 4
        {"F", 8000},   // 5: F2L #4
        {"z2", 9500},  // 6: OLL
        {"R2", 12000}, // 7: PLL
        {"x'", 14000}, // 8: beyond the last stage: PLL, a rotation
    };
    const std::vector<WorkStage> work = build_work_list(CFOP_LAPS, moves);

    struct Expected
    {
        QString name;
        int64_t duration, cumulative;
        std::vector<int> indices;
        int count;
    };
    const std::vector<Expected> expected = {
        {"Cross", 2000, 2000, {1, 2}, 2}, {"F2L #1", 2000, 4000, {3, 4}, 1},
        {"F2L #2", 1500, 5500, {}, 0},    {"F2L #3", 1500, 7000, {}, 0},
        {"F2L #4", 2000, 9000, {5}, 1},   {"OLL", 2000, 11000, {6}, 0},
        {"PLL", 2000, 13000, {7, 8}, 1},
    };
    // An ASSERT, because the loop below indexes work by the length of expected; a shorter list
    // must end the test before it is read out of range.
    ASSERT_EQ(work.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        WorkStage want;
        want.stage = expected[k].name;
        want.duration = expected[k].duration;
        want.absolute = expected[k].cumulative;
        // In a freshly built list start_cumulative holds the same value as absolute, the stage's
        // end: 4000 for F2L #1, not the 2000 at which it begins.
        want.start_cumulative = expected[k].cumulative;
        want.move_indices = expected[k].indices;
        want.move_count = expected[k].count;
        EXPECT_EQ(work[k], want) << k;
    }
}

TEST(ReplayEditWorkList, EdgeCases)
{
    // No laps: no work list, whatever the moves.
    EXPECT_TRUE(build_work_list({}, {{"R", 0}, {"U", 100}}).empty());
    // Only "F2L All": nothing to edit either.
    EXPECT_TRUE(build_work_list({{"F2L All", 100}}, {{"R", 50}}).empty());

    // Two laps made by one move: the second has no time and no moves.
    const std::vector<WorkStage> work =
        build_work_list({{"Cross", 1000}, {"F2L #1", 1000}, {"F2L #2", 1800}},
                        {{"R", 0}, {"U", 1000}, {"F", 1500}});
    ASSERT_EQ(work.size(), 3u);
    // Durations are differences between neighbouring ends: 1000 - 0, 1000 - 1000 and 1800 - 1000.
    // The move at 1000 goes to Cross, since the range after 1000 up to 1000 is empty.
    EXPECT_EQ(durations_of(work), (std::vector<int64_t>{1000, 0, 800}));
    EXPECT_EQ(work[0].move_indices, (std::vector<int>{0, 1}));
    EXPECT_TRUE(work[1].move_indices.empty());
    EXPECT_EQ(work[2].move_indices, (std::vector<int>{2}));
}

// Three unlocked stages of 2, 3 and 4 seconds.
std::vector<WorkStage> three_stages()
{
    return {stage("Cross", 2000), stage("F2L #1", 3000), stage("OLL", 4000)};
}

// The stage time cell takes two kinds of input. With a leading plus the number is the stage's own
// duration and marks it relative; without one it is a cumulative end, from which the durations of
// the earlier stages are subtracted. Either way the stage becomes locked and a negative result is
// raised to 0.
TEST(ReplayEditCellInput, StageTimeCell)
{
    struct Case
    {
        int index;
        QString text;
        bool applied;
        int64_t duration;
        bool relative;
    };
    // Text in the form a cell may already show is accepted, and what follows the number is
    // ignored: "7.5s (+2.50)" in stage 2 gives 7500 - (2000 + 3000) = 2500. With nothing before
    // the parenthesis, as in "(3.0)", there is no number to read. "+-1" does parse, to -1000, and
    // ends at 0.
    const std::vector<Case> cases = {
        {1, "+1.5", true, 1500, true},
        {1, "3.2", true, 1200, false}, // minus the 2 s before it
        {0, "3.2", true, 3200, false},
        {1, "1.0", true, 0, false}, // not below 0
        {2, "7.5s (+2.50)", true, 2500, false},
        {2, "+2.5s (~1.00)", true, 2500, true},
        {0, "+1.005", true, 1005, true}, // 1.005 * 1000 is just under 1005 in binary
        {0, " + 1.25 ", true, 1250, true},
        {0, "+1.2345", true, 1234, true}, // truncated
        {1, "+-1", true, 0, true},
        {1, "abc", false, 3000, false},
        {1, "+", false, 3000, false},
        {1, "", false, 3000, false},
        {1, "(3.0)", false, 3000, false},
        {1, "nan", false, 3000, false},
        {1, "inf", false, 3000, false},
        {1, "99999999", false, 3000, false}, // beyond what a move time can hold
        {3, "1.0", false, 0, false},
        {-1, "1.0", false, 0, false},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh stages, since an earlier edit would change the sum that a
        // cumulative input is measured against.
        std::vector<WorkStage> work = three_stages();
        const std::vector<WorkStage> before = work;
        EXPECT_EQ(apply_time_input(work, c.index, c.text), c.applied) << c.text.toStdString();
        if (!c.applied) {
            // Refused input must leave the whole list as it was, including the locked and relative
            // marks, not just the duration.
            EXPECT_EQ(work, before) << c.text.toStdString();
            continue;
        }
        // An edit touches its own stage only; the later stages are not brought up to date with the
        // new duration.
        for (int k = 0; k < 3; ++k) {
            if (k != c.index) {
                EXPECT_EQ(work[k], before[k]) << c.text.toStdString();
            }
        }
        const WorkStage& s = work[size_t(c.index)];
        EXPECT_EQ(s.duration, c.duration) << c.text.toStdString();
        EXPECT_EQ(s.relative, c.relative) << c.text.toStdString();
        EXPECT_TRUE(s.locked) << c.text.toStdString();
        // The expected end is summed from the list after the edit, so absolute has to agree with
        // the stored duration even where that was raised to 0: "1.0" in stage 1 ends at 2000, not
        // at 1000.
        int64_t earlier = 0;
        for (int k = 0; k < c.index; ++k)
            earlier += work[k].duration;
        EXPECT_EQ(s.absolute, earlier + c.duration) << c.text.toStdString();
    }
}

TEST(ReplayEditCellInput, AbsoluteInputCountsEarlierEdits)
{
    std::vector<WorkStage> work = three_stages();
    ASSERT_TRUE(apply_time_input(work, 0, "+1.0"));
    // The 3200 is measured against Cross as just edited: 3200 - 1000 = 2200. Using the original
    // 2000 would give 1200.
    ASSERT_TRUE(apply_time_input(work, 1, "3.2"));
    EXPECT_EQ(durations_of(work), (std::vector<int64_t>{1000, 2200, 4000}));
    // A relative stage turned absolute loses its relative mark.
    ASSERT_TRUE(apply_time_input(work, 0, "0.5"));
    EXPECT_FALSE(work[0].relative);
    EXPECT_EQ(work[0].duration, 500);
}

// The turns-per-second cell sets a duration of moves / tps, in milliseconds truncated: 12 moves at
// 7 give 1714 from 1714.28. The stage ends up locked and absolute.
TEST(ReplayEditCellInput, TpsCell)
{
    struct Case
    {
        QString text;
        int moves;
        bool applied;
        int64_t duration;
    };
    // A rate must be above 0 and the stage must have moves, or there is no duration to work out.
    // "0.000001" is a valid rate, but 12 moves at it last 12,000,000 s, more than a move time can
    // hold, so it is refused too.
    const std::vector<Case> cases = {
        {"4.00(12)", 12, true, 3000},  {"3", 12, true, 4000},      {"7", 12, true, 1714},
        {" 2.5 (10)", 10, true, 4000}, {"0", 12, false, 3000},     {"-2(12)", 12, false, 3000},
        {"abc", 12, false, 3000},      {"-(12)", 12, false, 3000}, {"4.00(0)", 0, false, 3000},
        {"0.000001", 12, false, 3000},
    };
    for (const Case& c : cases) {
        std::vector<WorkStage> work = three_stages();
        work[1].move_count = c.moves;
        // Starts out relative so that an accepted rate is seen to clear the mark and a refused one
        // to keep it.
        work[1].relative = true;
        const std::vector<WorkStage> before = work;
        EXPECT_EQ(apply_tps_input(work, 1, c.text), c.applied) << c.text.toStdString();
        if (!c.applied) {
            EXPECT_EQ(work, before) << c.text.toStdString();
            continue;
        }
        EXPECT_EQ(work[1].duration, c.duration) << c.text.toStdString();
        EXPECT_TRUE(work[1].locked);
        EXPECT_FALSE(work[1].relative);
        EXPECT_EQ(work[1].absolute, 2000 + c.duration);
    }
    std::vector<WorkStage> work = three_stages();
    // An index past the end is refused rather than used.
    EXPECT_FALSE(apply_tps_input(work, 5, "3"));
}

TEST(ReplayEditSeconds, TruncatedToWholeMilliseconds)
{
    // Truncation goes towards zero, so -1.2349 gives -1234, not -1235. A value that falls short of
    // a whole millisecond only through binary rounding still counts as whole, as 1.005 does. The
    // range is the same on both sides: -2147483.648 is refused although -2147483648 would fit in
    // 32 bits.
    const std::vector<std::pair<double, std::optional<int64_t>>> cases = {
        {1.005, 1005},
        {1.2349, 1234},
        {-0.005, -5},
        {-1.2349, -1234},
        {0.0, 0},
        {2147483.647, 2147483647},
        {2147483.648, std::nullopt},
        {-2147483.648, std::nullopt},
        {std::nan(""), std::nullopt},
        {INFINITY, std::nullopt},
    };
    for (const auto& [seconds, ms] : cases)
        EXPECT_EQ(seconds_to_ms(seconds), ms) << seconds;
}

TEST(ReplayEditTotal, ParsesMinutesAndSeconds)
{
    // Accepts plain seconds or one minutes part before a colon: "1:02.5" is 60000 + 2500. Both
    // sides of the colon must be there and the seconds may not be negative. The total itself must
    // be above 0, so "0" and "0:00" yield no value even though they are readable numbers.
    const std::vector<std::pair<QString, std::optional<int64_t>>> cases = {
        {"1:02.5", 62500},       {"1:02.50", 62500},       {"62.5", 62500},
        {"62.5s", 62500},        {"20.00s (3.10)", 20000}, {"0:00.001", 1},
        {"2:00", 120000},        {"1.005", 1005},          {"abc", std::nullopt},
        {"0", std::nullopt},     {"-5", std::nullopt},     {"0:00", std::nullopt},
        {"1:", std::nullopt},    {":30", std::nullopt},    {"1:-5", std::nullopt},
        {"1:2:3", std::nullopt}, {"", std::nullopt},       {"nan", std::nullopt},
    };
    for (const auto& [text, ms] : cases)
        EXPECT_EQ(parse_total_text(text), ms) << text.toStdString();
}

// A new total leaves the locked stages alone and multiplies the others by one common factor, so
// they keep their proportions. Only when no unlocked stage has any time to scale does the last
// stage absorb the difference, even if it is locked.
TEST(ReplayEditTotal, OverrideScalesUnlockedStages)
{
    struct Case
    {
        const char* name;
        std::vector<WorkStage> work;
        int64_t total;
        std::vector<int64_t> durations;
    };
    // In the first case the factor is (18000 - 2000) / (3000 + 5000) = 2. In the second it is 4000
    // / 3000, and truncation gives 1333 and 2666, so the durations add up to 4999 and not 5000; a
    // caller cannot count on an exact sum. In the last one 5000 - 5000 leaves nothing to share, so
    // the old durations stay.
    const std::vector<Case> cases = {
        {"scaled by (new - locked) / unlocked",
         {stage("A", 2000, true), stage("B", 3000), stage("C", 5000)},
         18000,
         {2000, 6000, 10000}},
        {"truncated",
         {stage("A", 1000, true), stage("B", 1000), stage("C", 2000)},
         5000,
         {1000, 1333, 2666}},
        {"relative stages count as locked",
         {stage("A", 1000, true, true), stage("B", 1000)},
         4000,
         {1000, 3000}},
        {"nothing unlocked: the last stage takes the difference",
         {stage("A", 2000, true), stage("B", 3000, true)},
         7000,
         {2000, 5000}},
        {"unlocked stages without time: the last stage takes the difference",
         {stage("A", 2000, true), stage("B", 0), stage("C", 1000, true)},
         5000,
         {2000, 0, 3000}},
        {"a total within the locked time changes nothing",
         {stage("A", 5000, true), stage("B", 1000)},
         5000,
         {5000, 1000}},
    };
    for (const Case& c : cases) {
        std::vector<WorkStage> work = c.work;
        apply_total_override(work, c.total);
        EXPECT_EQ(durations_of(work), c.durations) << c.name;
    }
    std::vector<WorkStage> empty;
    // An empty list has no last stage to take the difference, so the call must return without
    // touching one.
    apply_total_override(empty, 1000);
    EXPECT_TRUE(empty.empty());
}

// The shares always add up to the amount, which plain rounding would not ensure. The base share is
// the floor, and the first shares get one more each until the remainder is used up: 10 over 3 is 3
// with 1 left, giving 4, 3, 3.
TEST(ReplayEditSplit, FloorDivisionWithRemainderFirst)
{
    // For negative amounts the floor lies below the quotient, which keeps the remainder positive:
    // -1001 over 2 is -501 with 1 left, so the shares are -500 and -501. With no parts, or a
    // negative number of them, the result is empty.
    const std::vector<std::tuple<int64_t, int, std::vector<int64_t>>> cases = {
        {1001, 2, {501, 500}},
        {10, 3, {4, 3, 3}},
        {0, 2, {0, 0}},
        {2, 5, {1, 1, 0, 0, 0}},
        {-1001, 2, {-500, -501}},
        {-1, 3, {0, 0, -1}},
        {7, 1, {7}},
        {5, 0, {}},
        {5, -1, {}},
    };
    for (const auto& [amount, parts, shares] : cases)
        EXPECT_EQ(split_evenly(amount, parts), shares) << amount << " / " << parts;
}

// The label sums the absolute and relative locked stages apart and shares what is left of the
// target among the free ones. In the second case that is (10000 - 2000 - 1500) / 2 = 3250, shown
// as ~3.25s each.
TEST(ReplayEditInfo, LabelTextAndColour)
{
    struct Case
    {
        const char* name;
        std::vector<WorkStage> work;
        int64_t target;
        QString text;
        QString color;
    };
    // Red means the locked time is larger than the target. Orange applies only when all stages are
    // locked and absolute and their sum is more than 1 ms off; a locked relative stage prevents
    // it, as in 4000 + 1000 against 10000. The colour follows the milliseconds, not the text: 9998
    // and 9999 both read 10.00s, yet only 9998 is orange. The locked flag decides what is free,
    // whatever the relative mark says.
    const std::vector<Case> cases = {
        {"all free",
         {stage("A", 1), stage("B", 1), stage("C", 1)},
         9000,
         "Target: 9.00s | Free(3): ~3.00s each",
         "#888"},
        {"every kind",
         {stage("A", 2000, true), stage("B", 1500, true, true), stage("C", 0), stage("D", 0)},
         10000,
         "Target: 10.00s | Abs: 2.00s | Rel(1): +1.50s | Free(2): ~3.25s each",
         "#888"},
        {"locked beyond the target",
         {stage("A", 8000, true), stage("B", 3000, true, true)},
         10000,
         "Target: 10.00s | Abs: 8.00s | Rel(1): +3.00s",
         "red"},
        {"free time below zero",
         {stage("A", 12000, true), stage("B", 0)},
         10000,
         "Target: 10.00s | Abs: 12.00s | Free(1): ~-2.00s each",
         "red"},
        {"absolute stages off the target",
         {stage("A", 4000, true), stage("B", 5000, true)},
         10000,
         "Target: 10.00s | Abs: 9.00s",
         "orange"},
        {"absolute stages 2 ms off",
         {stage("A", 4000, true), stage("B", 5998, true)},
         10000,
         "Target: 10.00s | Abs: 10.00s",
         "orange"},
        {"absolute stages within 1 ms",
         {stage("A", 4000, true), stage("B", 5999, true)},
         10000,
         "Target: 10.00s | Abs: 10.00s",
         "#888"},
        {"a relative stage takes the rest",
         {stage("A", 4000, true), stage("B", 1000, true, true)},
         10000,
         "Target: 10.00s | Abs: 4.00s | Rel(1): +1.00s",
         "#888"},
        {"an unlocked relative stage is free",
         {stage("A", 4000, true), stage("B", 1000, false, true)},
         10000,
         "Target: 10.00s | Abs: 4.00s | Free(1): ~6.00s each",
         "#888"},
    };
    for (const Case& c : cases) {
        const Info info = info_label(c.work, c.target);
        EXPECT_EQ(info.text, c.text) << c.name;
        EXPECT_EQ(info.color, c.color) << c.name;
    }
}

TEST(ReplayEditTable, LockedDurationsAndFreeShares)
{
    // The durations 99 and 5 of the unlocked stages must not show up in the table, where a free
    // stage gets its share of the target instead.
    const std::vector<WorkStage> work = {stage("Cross", 2000, true), stage("F2L", 99),
                                         stage("OLL", 1500, true, true), stage("PLL", 5)};
    // 10001 - 2000 - 1500 = 6501 free over two: 3250 each in the table.
    const std::vector<RowView> rows = table_view(work, 10001);
    // The odd millisecond is dropped here, so the last cumulative time is 10000 and not 10001.
    // resolve, in contrast, hands such a remainder out.
    const std::vector<std::tuple<int64_t, int64_t, bool>> expected = {
        {2000, 2000, true}, {3250, 5250, false}, {1500, 6750, true}, {3250, 10000, false}};
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].lap, std::get<0>(expected[k])) << k;
        EXPECT_EQ(rows[k].cumulative, std::get<1>(expected[k])) << k;
        EXPECT_EQ(rows[k].locked, std::get<2>(expected[k])) << k;
    }
    // Nothing left: free stages show 0.
    const std::vector<RowView> over = table_view(work, 3000);
    // The locked stages need 2000 + 1500 = 3500, more than the 3000 asked for. The shares stop at
    // 0 instead of turning negative, and the last cumulative time shows the locked sum.
    EXPECT_EQ(over[1].lap, 0);
    EXPECT_EQ(over[3].lap, 0);
    EXPECT_EQ(over[3].cumulative, 3500);
}

TEST(ReplayEditResolve, RefusesTargetsThatCannotBeMet)
{
    const Resolution exceeds =
        resolve({stage("Cross", 5000, true), stage("F2L", 2000, true, true), stage("OLL", 1000)},
                {{"Cross", 5000}, {"F2L", 7000}, {"OLL", 8000}}, 6000);
    // Locked time counts both kinds of locked stage, 5000 + 2000; the unlocked OLL plays no part
    // in the refusal.
    EXPECT_FALSE(exceeds.ok());
    EXPECT_EQ(exceeds.error,
              "Locked time (7.00s) exceeds target (6.00s).\nReduce locked stage times.");

    const Resolution mismatch = resolve({stage("Cross", 2000, true), stage("F2L", 3000, true)},
                                        {{"Cross", 2000}, {"F2L", 5000}}, 5200);
    EXPECT_FALSE(mismatch.ok());
    EXPECT_EQ(mismatch.error,
              "All stages are absolute locked but total (5.00s) doesn't match target (5.20s).");

    // Within a millisecond the absolute stages are accepted as they are.
    const Resolution close = resolve({stage("Cross", 2000, true), stage("F2L", 3000, true)},
                                     {{"Cross", 2000}, {"F2L", 5000}}, 5001);
    EXPECT_TRUE(close.ok()) << close.error.toStdString();
    // The durations are not stretched to the target: they still sum to 5000 although 5001 was
    // asked for.
    EXPECT_EQ(close.durations, (std::vector<int64_t>{2000, 3000}));
    // Seconds show two decimals, as in the laps table.
    const Resolution two_off = resolve({stage("Cross", 2000, true), stage("F2L", 3000, true)},
                                       {{"Cross", 2000}, {"F2L", 5000}}, 5002);
    // 5002 is 2 ms off and so refused, yet both sums print as 5.00s. The comparison uses
    // milliseconds, and only the message is rounded.
    EXPECT_EQ(two_off.error,
              "All stages are absolute locked but total (5.00s) doesn't match target (5.00s).");
}

TEST(ReplayEditResolve, WritesCumulativeTimesIntoTheLaps)
{
    std::vector<WorkStage> work = build_work_list(CFOP_LAPS, {});
    ASSERT_EQ(work.size(), 7u);
    // This edit has to come before the one on F2L #4, whose cumulative input subtracts the
    // durations as they are at that moment. The other way round F2L #4 would get 8000 - 7000 =
    // 1000.
    ASSERT_TRUE(apply_time_input(work, 0, "+1.5")); // Cross: relative 1500
    ASSERT_TRUE(apply_time_input(work, 4, "8.0"));  // F2L #4: 8000 - (1500+2000+1500+1500)
    for (int k : {1, 2, 3})
        work[size_t(k)].locked = true; // F2L #1..#3 keep 2000, 1500, 1500
    ASSERT_EQ(work[4].duration, 1500);
    // OLL and PLL share 12001 - 8000 = 4001.
    const Resolution r = resolve(work, CFOP_LAPS, 12001);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // The 4001 ms left are split with the remainder first, 2001 and 2000, so the last lap lands
    // exactly on 12001.
    EXPECT_EQ(r.durations, (std::vector<int64_t>{1500, 2000, 1500, 1500, 1500, 2001, 2000}));
    // "F2L All" follows "F2L #4"; the list keeps its order.
    const std::vector<LapRecord> expected = {{"OLL", 10001},   {"Cross", 1500},   {"F2L #1", 3500},
                                             {"F2L #2", 5000}, {"F2L All", 8000}, {"F2L #3", 6500},
                                             {"F2L #4", 8000}, {"PLL", 12001}};
    EXPECT_EQ(r.laps, expected);
}

TEST(ReplayEditResolve, RepeatedNamesKeepTheirOwnTimes)
{
    // Two laps share a name and the later one is listed first. Each new time must go back to the
    // entry it came from; looking laps up by name would give both the same time.
    const std::vector<LapRecord> laps = {{"Stage", 3000}, {"Stage", 1000}};
    const std::vector<WorkStage> work = build_work_list(laps, {});
    const Resolution r = resolve(work, laps, 5000);
    ASSERT_TRUE(r.ok());
    // Nothing is locked, so the stages share 5000 evenly. The entry that was at 1000 comes first
    // in time and ends at 2500, and the one that was at 3000 ends at 5000.
    EXPECT_EQ(r.durations, (std::vector<int64_t>{2500, 2500}));
    EXPECT_EQ(r.laps, (std::vector<LapRecord>{{"Stage", 5000}, {"Stage", 2500}}));
}

// Within a stage move j of n is set to start + duration * (j + 1) / n, so the moves are evenly
// spaced and the last one falls on the stage's end. The last move of the whole log is the
// exception: it gets the final time, here 9050 although the durations add up to 9000.
TEST(ReplayEditMoveTimes, EvenedOutPerStage)
{
    const std::vector<LapRecord> laps = {
        {"Cross", 1000}, {"F2L #1", 3000}, {"F2L #2", 3000}, {"OLL", 5000}, {"PLL", 8000}};
    std::vector<MoveRecord> moves = {
        {"x", -400},                             // inspection: untouched
        {"R", 0},     {"U", 200},   {"F", 1000}, // Cross
        {"R'", 1500}, {"U'", 2999},              // F2L #1
        {"L", 3000},                             // F2L #1 (its end)
        {"D", 3500},  {"B", 4000},               // OLL
        {"R2", 6000}, {"U2", 9000},              // PLL, the last beyond the end
    };
    std::vector<WorkStage> work = build_work_list(laps, moves);
    ASSERT_EQ(work.size(), 5u);
    // Give F2L #2 time and take all of it from F2L #1: F2L #1's moves pass on to F2L #2.
    const std::vector<int64_t> durations = {900, 0, 2100, 3000, 3000};
    // The durations passed in decide the new times; those stored in work are not the ones used.
    // From work come the moves of each stage.
    even_move_times(moves, work, durations, 9050);
    EXPECT_EQ(times_of(moves), (std::vector<int64_t>{-400, 300, 600, 900, // 0 + 900 * (j+1) / 3
                                                     1600, 2300, 3000,    // 900 + 2100 * (j+1) / 3
                                                     4500, 6000,          // 3000 + 3000 * (j+1) / 2
                                                     7500, 9050}));       // last move: final time
}

// A stage whose duration is 0 or less cannot space out its moves, so they join the next stage that
// has time, or the previous one if none follows. They are then spaced together with that stage's
// own moves.
TEST(ReplayEditMoveTimes, StagesWithoutTimeHandTheirMovesOn)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> durations;
        std::vector<int64_t> times;
    };
    // Three stages of one, two and one moves.
    const std::vector<LapRecord> laps = {{"A", 1000}, {"B", 2000}, {"C", 3000}};
    const std::vector<MoveRecord> moves = {{"R", 500}, {"U", 1500}, {"F", 2000}, {"L", 2500}};
    // With {2000, 2000, 0} the last move joins B, whose three moves step by 2000 / 3 from 2000:
    // 2666, 3333, and the final time. A negative duration still moves the running start: after -5,
    // B begins at -5 and its first move lands at -5 + 666 = 661. If no stage has time, even the
    // final time is not applied.
    const std::vector<Case> cases = {
        {"all have time", {1000, 2000, 1000}, {1000, 2000, 3000, 9999}},
        {"the last stage passes back", {2000, 2000, 0}, {2000, 2666, 3333, 9999}},
        {"a middle stage passes on", {1000, 0, 1000}, {1000, 1333, 1666, 9999}},
        {"a negative stage passes on", {-5, 2000, 1000}, {661, 1328, 1995, 9999}},
        {"no stage has time: nothing moves", {0, 0, 0}, {500, 1500, 2000, 2500}},
    };
    const std::vector<WorkStage> work = build_work_list(laps, moves);
    for (const Case& c : cases) {
        std::vector<MoveRecord> edited = moves;
        even_move_times(edited, work, c.durations, 9999);
        EXPECT_EQ(times_of(edited), c.times) << c.name;
    }
}

// Moves handed on are merged by their index in the log, not put in front of the receiving stage's
// own moves. Here B owns 0 and 2 and receives 1; in the order 1, 0, 2 the first move would get
// 2000 and the second 1000.
TEST(ReplayEditMoveTimes, HandedOnMovesKeepTheLogOrder)
{
    // A log whose times run backwards: the second move falls in the first stage.
    std::vector<MoveRecord> moves = {{"R", 1500}, {"U", 500}, {"F", 1800}};
    const std::vector<WorkStage> work = build_work_list({{"A", 1000}, {"B", 2000}}, moves);
    ASSERT_EQ(work[0].move_indices, (std::vector<int>{1}));
    even_move_times(moves, work, {0, 3000}, 3000);
    EXPECT_EQ(times_of(moves), (std::vector<int64_t>{1000, 2000, 3000}));
}

// Times from 0 on are multiplied by new / old and truncated: 1000 * 20000 / 3000 gives 6666. The
// last move is then set to the new total outright, so truncation or a log that stopped short of
// the old total cannot leave it elsewhere.
TEST(ReplayEditMoveTimes, ScaleToTotal)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> times;
        int64_t old_total, new_total;
        std::vector<int64_t> expected;
    };
    // An old total of 0 or less gives no usable factor, so the moves from 0 on are spread evenly
    // from 0 to the new total: three moves get 0, 10000 and 20000. A single one gets the new
    // total, and with only inspection moves nothing changes.
    const std::vector<Case> cases = {
        {"doubled", {-300, 0, 5000, 9000}, 10000, 20000, {-300, 0, 10000, 20000}},
        {"truncated", {0, 1000, 2000, 3000}, 3000, 20000, {0, 6666, 13333, 20000}},
        {"last set even when not at the old total", {0, 1000}, 4000, 20000, {0, 20000}},
        {"zero old total: spread from 0", {-300, 0, 0, 0}, 0, 20000, {-300, 0, 10000, 20000}},
        {"zero old total, one move", {-300, 0}, 0, 20000, {-300, 20000}},
        {"negative old total", {0, 5, 9}, -10, 900, {0, 450, 900}},
        {"only inspection moves", {-300, -100}, 1000, 2000, {-300, -100}},
    };
    for (const Case& c : cases) {
        std::vector<MoveRecord> moves;
        for (int64_t t : c.times)
            moves.push_back({"R", t});
        scale_moves_to_total(moves, c.old_total, c.new_total);
        EXPECT_EQ(times_of(moves), c.expected) << c.name;
    }
}

// Moving one lap's end stretches or shrinks only the moves between the previous lap's end and its
// own, as prev + (t - prev) * new length / old length. Later laps and moves keep their times.
TEST(ReplayEditSingleLap, RescalesTheMovesOfThatLap)
{
    struct Case
    {
        const char* name;
        std::vector<LapRecord> laps;
        std::vector<int64_t> times;
        QString stage;
        int64_t new_ms;
        std::vector<LapRecord> laps_after;
        std::vector<int64_t> times_after;
    };
    // In the first case the lap grows from 3000 to 6000 after a start at 2000, so 3000 becomes
    // 4000 and 5000 becomes 8000. The move at 6000 stays and now lies before its predecessor in
    // the log. A lap of zero length has no ratio; the moves exactly at its time are spaced evenly
    // instead, so two moves at 2000 become 2500 and 3000.
    const std::vector<Case> cases = {
        {"stretched",
         {{"Cross", 2000}, {"F2L #1", 5000}, {"OLL", 8000}},
         {-100, 1000, 2000, 3000, 4000, 5000, 6000},
         "F2L #1",
         8000,
         {{"Cross", 2000}, {"F2L #1", 8000}, {"OLL", 8000}},
         {-100, 1000, 2000, 4000, 6000, 8000, 6000}},
        {"shrunk, truncated",
         {{"Cross", 3000}},
         {-100, 0, 1000, 2000, 3000, 4000},
         "Cross",
         1000,
         {{"Cross", 1000}},
         {-100, 0, 333, 666, 1000, 4000}},
        {"previous lap by time, not by list order",
         {{"OLL", 8000}, {"F2L #1", 5000}, {"Cross", 2000}},
         {6000, 7000, 8000},
         "OLL",
         11000,
         {{"OLL", 11000}, {"F2L #1", 5000}, {"Cross", 2000}},
         {7000, 9000, 11000}},
        {"first lap of the name only",
         {{"X", 1000}, {"X", 2000}},
         {500, 1000, 1500},
         "X",
         2000,
         {{"X", 2000}, {"X", 2000}},
         {1000, 2000, 1500}},
        {"unknown stage: nothing", {{"Cross", 1000}}, {500}, "PLL", 3000, {{"Cross", 1000}}, {500}},
        {"zero-length lap: its moves spread up to the new time",
         {{"Cross", 2000}, {"F2L #1", 2000}, {"F2L #2", 4000}},
         {1000, 2000, 2000, 3000},
         "F2L #1",
         3000,
         {{"Cross", 2000}, {"F2L #1", 3000}, {"F2L #2", 4000}},
         {1000, 2500, 3000, 3000}},
        {"zero-length first lap at the start",
         {{"Cross", 0}},
         {-200, 0, 700},
         "Cross",
         1500,
         {{"Cross", 1500}},
         {-200, 1500, 700}},
        {"zero-length lap without moves at its time",
         {{"Cross", 2000}, {"F2L #1", 2000}},
         {1000, 2500},
         "F2L #1",
         3000,
         {{"Cross", 2000}, {"F2L #1", 3000}},
         {1000, 2500}},
    };
    for (const Case& c : cases) {
        std::vector<LapRecord> laps = c.laps;
        std::vector<MoveRecord> moves;
        for (int64_t t : c.times)
            moves.push_back({"R", t});
        rescale_lap(laps, moves, c.stage, c.new_ms);
        EXPECT_EQ(laps, c.laps_after) << c.name;
        EXPECT_EQ(times_of(moves), c.times_after) << c.name;
    }
}

// The difference between the total and the last lap is split evenly over the unlocked laps, and
// each adds only its own share to its time. The shares are not carried over to later laps.
TEST(ReplayEditSingleLap, ShiftsUnlockedLapsToTheTotal)
{
    const std::vector<LapRecord> laps = {{"Cross", 2000}, {"F2L", 5000}, {"OLL", 8000}};
    struct Case
    {
        const char* name;
        std::vector<bool> unlocked;
        int64_t total;
        std::vector<int64_t> times;
    };
    // In the first case 9001 - 8000 = 1001 splits into 501 for Cross and 500 for OLL. The flags
    // may be fewer than the laps: with the single flag false, F2L and OLL count as unlocked and
    // get 1 ms each. A total of 0 or less means there is none, so nothing shifts.
    const std::vector<Case> cases = {
        {"1001 ms over two", {true, false, true}, 9001, {2501, 5000, 8500}},
        {"backwards", {true, true, false}, 7000, {1500, 4500, 8000}},
        {"laps without a box count as unlocked", {false}, 8002, {2000, 5001, 8001}},
        {"all locked", {false, false, false}, 9000, {2000, 5000, 8000}},
        {"already at the total", {true, true, true}, 8000, {2000, 5000, 8000}},
        {"no total", {true, true, true}, 0, {2000, 5000, 8000}},
        {"negative total", {true, true, true}, -50, {2000, 5000, 8000}},
    };
    for (const Case& c : cases) {
        std::vector<LapRecord> edited = laps;
        shift_unlocked_laps(edited, c.unlocked, c.total);
        std::vector<int64_t> times;
        for (const LapRecord& l : edited)
            times.push_back(l.time);
        EXPECT_EQ(times, c.times) << c.name;
    }
}

TEST(ReplayEditHistoryText, RoundTrip)
{
    const std::vector<MoveRecord> moves = {{"R'", 150}, {"x", -500}, {"U2", 12345},
                                           {"R", 0},    {"y'", -5},  {"Rw2", 3600000}};
    const QString text = moves_to_text(moves);
    // Lines follow the log order, not the times, and the last one has no line end. The sign has to
    // be written separately from the whole seconds: for -5 ms these are 0, and the minus would
    // otherwise be lost.
    EXPECT_EQ(text, "0.150 R'\n-0.500 x\n12.345 U2\n0.000 R\n-0.005 y'\n3600.000 Rw2");
    const ParsedMoves parsed = parse_moves_text(text);
    EXPECT_EQ(parsed.moves, moves);
    EXPECT_TRUE(parsed.bad_lines.isEmpty());
    EXPECT_EQ(moves_to_text({}), "");
}

// Parsing goes on after a line it cannot read: the good lines still give moves, and the numbers of
// the bad ones, counted from 1, are collected in bad_lines.
TEST(ReplayEditHistoryText, ReportsLinesItCannotRead)
{
    struct Case
    {
        const char* name;
        QString text;
        std::vector<MoveRecord> moves;
        QList<int> bad;
    };
    // The first word must be a number of seconds and the rest, trimmed, is the move, so "R 1.0"
    // fails while "1.0 R U" gives the move "R U". Blank lines are neither moves nor errors. "nan",
    // "inf" and 99999999 do read as numbers but fit no move time, so those lines are reported as
    // well.
    const std::vector<Case> cases = {
        {"blank lines are skipped", "\n0.150 R'\n\n   \n1.5 U\n", {{"R'", 150}, {"U", 1500}}, {}},
        {"a line without a move", "0.1 R\n1.5\n2.0 U", {{"R", 100}, {"U", 2000}}, {2}},
        {"a line whose number does not parse", "abc U\nR 1.0\n1.0 F", {{"F", 1000}}, {1, 2}},
        {"tabs, spaces and Windows line ends",
         "  2.0\t  F2  \r\n-0.25 x\r\n",
         {{"F2", 2000}, {"x", -250}},
         {}},
        {"the rest of the line is the move", "1.0 R U", {{"R U", 1000}}, {}},
        {"milliseconds are truncated, without floating loss",
         "1.005 R\n1.2349 U",
         {{"R", 1005}, {"U", 1234}},
         {}},
        {"numbers a move time cannot hold",
         "nan R\ninf U\n99999999 F\n1 L",
         {{"L", 1000}},
         {1, 2, 3}},
        {"nothing", "", {}, {}},
    };
    for (const Case& c : cases) {
        const ParsedMoves parsed = parse_moves_text(c.text);
        EXPECT_EQ(parsed.moves, c.moves) << c.name;
        EXPECT_EQ(parsed.bad_lines, c.bad) << c.name;
    }
}

} // namespace
