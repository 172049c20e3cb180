/*
 * Checks the statistics arithmetic, the HTML document and the copied texts against tables of
 * expected results, and the sliding best-of-N searches against a plain rescan of windows on random
 * lists. Tables hold short Entry values that solves_of turns into solves, oldest first, before a
 * calculator function sees them. Expected times pass through the program's own formatter, so those
 * cases pin milliseconds, while the copied texts are pinned as literals. The document tests take
 * the HTML apart with regular expressions and share the dark_mode setting of one singleton, so a
 * test that depends on a theme sets it first.
 */
#include "stats/stats_calculator.h"
#include "stats/stats_document.h"

#include "settings/settings_manager.h"
#include "support/kestrune_test.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <ostream>
#include <random>

// Readable failure messages for texts.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// One solve of a case table: a raw time, optionally with a penalty.
struct Entry
{
    // Not explicit, so a table can mix plain numbers with DNF and plus2(), as in {10000, DNF,
    // 9000}.
    Entry(int64_t ms, Penalty p = Penalty::NONE)
        : raw(ms)
        , penalty(p)
    {}
    // Time before the penalty: plus2(9000) is ranked and averaged as 11000.
    int64_t raw;
    Penalty penalty;
};

// The raw time of a DNF is tiny on purpose: counting it anywhere would win every minimum.
const Entry DNF{1, Penalty::DNF};

Entry plus2(int64_t raw)
{
    return {raw, Penalty::PLUS_2};
}

// List order is age order: entry i gets id i + 1 and a timestamp one second after its predecessor.
// Window starts expected further down are indices into this list, not ids.
std::vector<SolveData> solves_of(const std::vector<Entry>& entries)
{
    std::vector<SolveData> solves;
    solves.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SolveData solve;
        solve.id = static_cast<int64_t>(i + 1);
        solve.timestamp = 1.7e9 + static_cast<double>(i);
        solve.time_ms = entries[i].raw;
        solve.penalty = entries[i].penalty;
        solves.push_back(solve);
    }
    return solves;
}

// Formats with two decimals, so neighbouring milliseconds can share a text. A case about a single
// millisecond has to use values where the text changes, as it does between 1005 and 1006.
QString shown(int64_t ms)
{
    return StatsCalculator::format_time(ms);
}

// Too few solves, or no valid one, gives the dash. A full current window with more DNFs than its
// trim can drop gives the DNF text instead.
const QString NONE_TEXT = QStringLiteral("-");
const QString DNF_TEXT = QStringLiteral("DNF");

// `count` distinct times first, first + 1, ... in a shuffled order, then `dnfs` DNFs
// spread among them.
std::vector<Entry> shuffled_run(int64_t first, int count, int dnfs)
{
    // shuffled_run(20000, 95, 5) holds 20000 to 20094 and five DNFs, 100 entries in all. Distinct
    // times make it plain which values a trim removes.
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.emplace_back(first + i);
    for (int i = 0; i < dnfs; ++i)
        entries.push_back(DNF);
    // The fixed seed repeats the order from run to run. Expected values do not depend on that
    // order, because the window of N covers the whole list wherever a figure is expected.
    std::mt19937 rng(7);
    std::shuffle(entries.begin(), entries.end(), rng);
    return entries;
}

// GoogleTest appends this to the test's name, so a case name must consist of letters, digits or
// underscores and be unique within its table.
template <class Case> std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// --- trim count ----------------------------------------------------------------

struct TrimCase
{
    std::string name;
    int n;
    int trim;

    // GoogleTest finds this by argument-dependent lookup and prints the case name on failure
    // instead of the struct's raw bytes.
    friend void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }
};

class TrimCountTest : public ::testing::TestWithParam<TrimCase>
{
};

TEST_P(TrimCountTest, DropsAtEachEnd)
{
    // The cases sit on both sides of each step. The division is an integer one: 39 / 20 is 1 and
    // 40 / 20 is 2.
    EXPECT_EQ(StatsCalculator::trim_count(GetParam().n), GetParam().trim);
}

// 0 below 5, 1 from 5 to 23, N / 20 from 24 on.
INSTANTIATE_TEST_SUITE_P(Table, TrimCountTest,
                         ::testing::Values(TrimCase{"Ao1", 1, 0}, TrimCase{"Ao3", 3, 0},
                                           TrimCase{"Ao4", 4, 0}, TrimCase{"Ao5", 5, 1},
                                           TrimCase{"Ao12", 12, 1}, TrimCase{"Ao23", 23, 1},
                                           TrimCase{"Ao24", 24, 1}, TrimCase{"Ao39", 39, 1},
                                           TrimCase{"Ao40", 40, 2}, TrimCase{"Ao50", 50, 2},
                                           TrimCase{"Ao100", 100, 5}, TrimCase{"Ao1000", 1000, 50}),
                         case_name<TrimCase>);

// --- statistics over the whole list ----------------------------------------------

struct ListCase
{
    std::string name;
    std::vector<Entry> entries;
    QString mean;
    // Unlike the mean and the deviation, the median counts DNFs, ranked slowest, so it can itself
    // be a DNF when one reaches the middle.
    QString median;
    // Seconds with two decimals, dividing by the number of valid times and not by one less. With
    // fewer than two valid times it is a dash.
    QString std_dev;
    QString best;
    // The slowest valid time even when the list holds DNFs; DNF appears here when there is no
    // valid time at all, and a dash when there are no solves.
    QString worst;

    friend void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }
};

class ListStatsTest : public ::testing::TestWithParam<ListCase>
{
};

TEST_P(ListStatsTest, AllFive)
{
    const auto solves = solves_of(GetParam().entries);
    // Kept to show that the functions leave their input alone. The median and the trimmed averages
    // depend on rank, and sorting the caller's list in place would destroy the age order that
    // windows rely on.
    const auto before = solves;
    EXPECT_EQ(StatsCalculator::calculate_mean(solves), GetParam().mean);
    EXPECT_EQ(StatsCalculator::calculate_median(solves), GetParam().median);
    EXPECT_EQ(StatsCalculator::calculate_std_dev(solves), GetParam().std_dev);
    EXPECT_EQ(StatsCalculator::get_best(solves), GetParam().best);
    EXPECT_EQ(StatsCalculator::get_worst(solves), GetParam().worst);
    EXPECT_EQ(solves, before);
}

std::vector<ListCase> list_cases()
{
    // Nine equal values and one smaller pull the mean below the median: the middle two are both
    // 12346, while the mean's fraction is cut off.
    std::vector<Entry> mean_12345_9(9, Entry(12346));
    mean_12345_9.emplace_back(12345); // 123459 / 10 = 12345.9
    return {
        // Valid 9, 10, 11, 12 s: mean 10.5, squared deviations 2.25 + 0.25 + 0.25 + 2.25 = 5,
        // so the deviation is sqrt(5 / 4) = 1.118.
        // The median ranks the DNF slowest: the middle of five is 11 s.
        {"DnfLeftOut",
         {10000, 12000, 11000, DNF, 9000},
         shown((10000 + 12000 + 11000 + 9000) / 4),
         shown(11000),
         "1.12",
         shown(9000),
         shown(12000)},
        // 9 s + 2 is 11 s; with 13 s the deviation is 1 s.
        {"PlusTwoAddsTwoSeconds",
         {plus2(9000), 13000},
         shown(12000),
         shown(12000),
         "1.00",
         shown(11000),
         shown(13000)},
        // Deviations -3, 0, 3: sqrt(18 / 3) = 2.449.
        {"OddCountMiddleValue",
         {15000, 9000, 12000},
         shown(12000),
         shown(12000),
         "2.45",
         shown(9000),
         shown(15000)},
        // Deviations +-1.5 and +-0.5 s again, but from unsorted input with minutes.
        {"EvenCountMeanOfMiddleTwo",
         {61500, 59500, 62500, 60500},
         shown(61000),
         shown(61000),
         "1.12",
         shown(59500),
         shown(62500)},
        {"MeanTruncatedNotRounded", mean_12345_9, shown(12345), shown(12346), "0.00", shown(12345),
         shown(12346)},
        // 1005.5 ms: truncation shows 1.00, rounding would show 1.01.
        {"HalfMillisecondTruncated",
         {1006, 1005},
         shown(1005),
         shown(1005),
         "0.00",
         shown(1005),
         shown(1006)},
        {"OnlyDnfs", {DNF, DNF, DNF}, NONE_TEXT, DNF_TEXT, NONE_TEXT, NONE_TEXT, DNF_TEXT},
        {"Empty", {}, NONE_TEXT, NONE_TEXT, NONE_TEXT, NONE_TEXT, NONE_TEXT},
        {"OneValue",
         {12000, DNF},
         shown(12000),
         DNF_TEXT,  // the middle two hold the DNF
         NONE_TEXT,
         shown(12000),
         shown(12000)},
        {"TwoEqualValues",
         {12000, 12000},
         shown(12000),
         shown(12000),
         "0.00",
         shown(12000),
         shown(12000)},
    };
}

// GoogleTest evaluates the table function after main has started, so file-level constants such as
// DNF and NONE_TEXT are already initialised when the cases are built.
INSTANTIATE_TEST_SUITE_P(Table, ListStatsTest, ::testing::ValuesIn(list_cases()),
                         case_name<ListCase>);

// A file may hold any 64-bit time; the figures stay sums of bounded times
// instead of overflowing into nonsense.
TEST(ExtremeTimesTest, FiguresOfHostileTimesStayBounded)
{
    auto solve = [](int64_t ms, Penalty penalty = Penalty::NONE) {
        SolveData s;
        s.time_ms = ms;
        s.penalty = penalty;
        return s;
    };
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    // The third time is 1000 below the maximum but still far over the bound, so it is cut to the
    // same bound as the others, and its two seconds are added afterwards.
    const std::vector<SolveData> huge = {solve(max), solve(max), solve(max - 1000, Penalty::PLUS_2),
                                         solve(max), solve(max)};
    const QString bound = StatsCalculator::format_time(MAX_RECORD_MS);
    EXPECT_EQ(StatsCalculator::get_best(huge), bound);
    // Four times at the bound and one 2000 ms above it: the surplus spread over five solves is 400
    // ms.
    EXPECT_EQ(StatsCalculator::calculate_mean(huge), StatsCalculator::format_time(MAX_RECORD_MS + 400));
    // Trimming drops one time at the bound and the penalised one, which leaves three equal times.
    EXPECT_EQ(StatsCalculator::calculate_ao(huge, 5), bound);
    // The penalty's 2000 ms over three solves is 666.67, cut to 666.
    EXPECT_EQ(StatsCalculator::calculate_best_mo(huge, 3), StatsCalculator::format_time(MAX_RECORD_MS + 666));  // every window holds the +2
    // final_time_ms() returns an optional that is null for a DNF. Comparing it with a plain number
    // also fails on null, so no separate check is needed.
    EXPECT_EQ(solve(max, Penalty::PLUS_2).final_time_ms(), MAX_RECORD_MS + 2000);
    // The bound is symmetric. Negating the smallest 64-bit value would itself overflow, so the
    // limit has to be applied before any sign change.
    EXPECT_EQ(solve(min).final_time_ms(), -MAX_RECORD_MS);
    EXPECT_FALSE(solve(min).display_text().isEmpty());
    // Once bounded, the two smallest and two largest times cancel exactly, leaving 12000 / 5 =
    // 2400. Unbounded sums of these values would not have room for such intermediate results in 64
    // bits.
    const std::vector<SolveData> mixed = {solve(min), solve(max), solve(12000), solve(min), solve(max)};
    EXPECT_EQ(StatsCalculator::calculate_mean(mixed), StatsCalculator::format_time(2400));
}

// If both times had the same text, HalfMillisecondTruncated and Ao5Truncated would pass whichever
// way the fraction was handled.
TEST(TruncationTest, HalfMillisecondCaseWouldShowRounding)
{
    // Guards the case above: rounding 1005.5 up would change the text.
    EXPECT_NE(shown(1005), shown(1006));
}

// --- current mean and average of N ------------------------------------------------

enum class Kind { Mean, Average };

struct CurrentCase
{
    std::string name;
    std::vector<Entry> entries;
    Kind kind;
    int n;
    QString expected;

    friend void PrintTo(const CurrentCase& c, std::ostream* os) { *os << c.name; }
};

class CurrentWindowTest : public ::testing::TestWithParam<CurrentCase>
{
};

TEST_P(CurrentWindowTest, LastNSolves)
{
    const auto solves = solves_of(GetParam().entries);
    // Both functions look at the newest n solves, the end of the list. Older entries in the cases,
    // such as the leading DNF of Mo3, must have no influence.
    const QString result = GetParam().kind == Kind::Mean
                               ? StatsCalculator::calculate_mo(solves, GetParam().n)
                               : StatsCalculator::calculate_ao(solves, GetParam().n);
    EXPECT_EQ(result, GetParam().expected);
}

std::vector<CurrentCase> current_cases()
{
    // The fastest time, 19000, stands last and the DNF first, so trimming by position instead of
    // by rank would keep the wrong ten. The kept times average 24500.
    std::vector<Entry> ao12_one_dnf = {DNF,   20000, 21000, 22000, 23000, 24000,
                                       25000, 26000, 27000, 28000, 29000, 19000};
    std::vector<Entry> ao12_two_dnfs = ao12_one_dnf;
    // Replaces 24000. The trim of one removes a single DNF from the slow end, so the second stays
    // among the kept results and makes the average a DNF.
    ao12_two_dnfs[5] = DNF;
    // 20000 + 0..94 with DNFs: trimming 5 per end keeps 20005..20094, mean 20049.5.
    // 10000 + 0..949 with DNFs: trimming 50 per end keeps 10050..10949, mean 10499.5.
    return {
        {"Ao5DropsFastestAndDnf",
         {10000, 12000, 11000, DNF, 9000},
         Kind::Average,
         5,
         shown((10000 + 12000 + 11000) / 3)},
        {"Ao5TwoDnfs", {10000, 12000, DNF, DNF, 9000}, Kind::Average, 5, DNF_TEXT},
        {"Ao5OnlyLastFive",
         {DNF, DNF, 10000, 12000, 11000, 13000, 9000},
         Kind::Average,
         5,
         shown((10000 + 12000 + 11000) / 3)},
        // Kept 1005, 1006, 1006: 1005.67 shows as 1005 ms.
        {"Ao5Truncated", {2000, 1006, 1000, 1005, 1006}, Kind::Average, 5, shown(1005)},
        {"Ao5PlusTwo",
         {plus2(9000), 10000, 12000, 30000, 5000},
         Kind::Average,
         5,
         shown((10000 + 11000 + 12000) / 3)},
        {"Ao12OneDnf", ao12_one_dnf, Kind::Average, 12,
         shown((20000 + 21000 + 22000 + 23000 + 24000 + 25000 + 26000 + 27000 + 28000 + 29000) /
               10)},
        {"Ao12TwoDnfs", ao12_two_dnfs, Kind::Average, 12, DNF_TEXT},
        {"Ao100FiveDnfs", shuffled_run(20000, 95, 5), Kind::Average, 100,
         shown((20005 + 20094) / 2)},
        {"Ao100SixDnfs", shuffled_run(20000, 94, 6), Kind::Average, 100, DNF_TEXT},
        {"Ao1000FiftyDnfs", shuffled_run(10000, 950, 50), Kind::Average, 1000,
         shown((10050 + 10949) / 2)},
        {"Ao1000FiftyOneDnfs", shuffled_run(10000, 949, 51), Kind::Average, 1000, DNF_TEXT},
        {"Ao3IsPlainMean",
         {10000, 11000, 12001},
         Kind::Average,
         3,
         shown((10000 + 11000 + 12001) / 3)},
        {"Ao3OneDnf", {10000, DNF, 12000}, Kind::Average, 3, DNF_TEXT},
        {"Mo3", {DNF, 10000, 11000, 12001}, Kind::Mean, 3, shown((10000 + 11000 + 12001) / 3)},
        {"Mo3OneDnf", {10000, 11000, DNF}, Kind::Mean, 3, DNF_TEXT},
        {"Mo3PlusTwo",
         {10000, plus2(11000), 12000},
         Kind::Mean,
         3,
         shown((10000 + 11000 + 2000 + 12000) / 3)},
        {"Mo3FewerSolves", {10000, 11000}, Kind::Mean, 3, NONE_TEXT},
        {"Ao5FewerSolves", {10000, 11000, 12000, 13000}, Kind::Average, 5, NONE_TEXT},
        {"Ao1000FewerSolves", shuffled_run(10000, 999, 0), Kind::Average, 1000, NONE_TEXT},
        {"Mo100Empty", {}, Kind::Mean, 100, NONE_TEXT},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, CurrentWindowTest, ::testing::ValuesIn(current_cases()),
                         case_name<CurrentCase>);

// --- best mean and average of N ---------------------------------------------------

struct BestCase
{
    std::string name;
    std::vector<Entry> entries;
    Kind kind;
    int n;
    // Whole milliseconds with the fraction cut off, as the sliding search returns it.
    std::optional<int64_t> value; // null: no window qualifies
    // Index of the oldest solve in the winning window; it is null in the same cases as the value.
    std::optional<int64_t> start;

    friend void PrintTo(const BestCase& c, std::ostream* os) { *os << c.name; }
};

class BestWindowTest : public ::testing::TestWithParam<BestCase>
{
};

TEST_P(BestWindowTest, FullScanAndSlidingAgree)
{
    const auto& c = GetParam();
    const auto solves = solves_of(c.entries);
    const bool mean = c.kind == Kind::Mean;
    const QString text = mean ? StatsCalculator::calculate_best_mo(solves, c.n)
                              : StatsCalculator::calculate_best_ao(solves, c.n);
    // The sliding functions return a pair of value and start, whereas the full scans return
    // formatted text. Both are held to the same expected value, but the start can be checked on
    // the pair alone.
    const auto sliding = mean ? StatsCalculator::calculate_best_mo_sliding(solves, c.n)
                              : StatsCalculator::calculate_best_ao_sliding(solves, c.n);
    // A best that no window reaches is a dash and not DNF, unlike a current figure whose window
    // holds too many DNFs.
    EXPECT_EQ(text, c.value ? shown(*c.value) : NONE_TEXT);
    EXPECT_EQ(sliding.first, c.value);
    EXPECT_EQ(sliding.second, c.start);
}

// Equal windows go to the older one, so expected starts are part of the rule. In
// Mo3SkipsDnfWindows the windows from 2 on average 17, 23.33 and 20 s, and index 2 wins.
std::vector<BestCase> best_cases()
{
    return {
        {"Ao5Example",
         {10000, 12000, 11000, DNF, 9000},
         Kind::Average,
         5,
         (10000 + 12000 + 11000) / 3,
         0},
        // Windows 0 and 4 both mean 12 s; the one through 30 s is worse.
        {"Mo3EqualWindowsOlderWins",
         {12000, 11000, 13000, 30000, 13000, 11000, 12000},
         Kind::Mean,
         3,
         12000,
         0},
        {"Mo3BestNotFirst",
         {15000, 12000, 11000, 13000, 30000, 13000, 11000, 12000},
         Kind::Mean,
         3,
         12000,
         1},
        // Windows 0, 5 and 6 all keep 11, 12, 13 s.
        {"Ao5EqualWindowsOlderWins",
         {10000, 11000, 12000, 13000, 14000, 50000, 10000, 11000, 12000, 13000, 14000},
         Kind::Average,
         5,
         12000,
         0},
        // Window 0 holds two DNFs and is skipped though its times are fastest; windows 1
        // and 2 both keep 1, 1, 50 s.
        {"Ao5SkipsTwoDnfWindow",
         {DNF, DNF, 1000, 1000, 1000, 50000, 50000, 50000, 50000, 50000},
         Kind::Average,
         5,
         (1000 + 1000 + 50000) / 3,
         1},
        {"Ao5DnfTrimmedInBest",
         {DNF, 9000, 10000, 11000, 12000, 20000, 20000},
         Kind::Average,
         5,
         (10000 + 11000 + 12000) / 3,
         0},
        // The two windows through the DNF would be fastest if it counted.
        {"Mo3SkipsDnfWindows",
         {1000, DNF, 1000, 30000, 20000, 20000, 20000},
         Kind::Mean,
         3,
         (1000 + 30000 + 20000) / 3,
         2},
        {"Ao3EveryWindowHasDnf",
         {10000, DNF, 10000, 10000, DNF},
         Kind::Average,
         3,
         std::nullopt,
         std::nullopt},
        {"Ao5OnlyDnfs",
         {DNF, DNF, DNF, DNF, DNF, DNF, DNF},
         Kind::Average,
         5,
         std::nullopt,
         std::nullopt},
        {"Mo3OnlyDnfs", {DNF, DNF, DNF, DNF}, Kind::Mean, 3, std::nullopt, std::nullopt},
        {"Ao12FewerSolves", std::vector<Entry>(11, Entry(10000)), Kind::Average, 12, std::nullopt,
         std::nullopt},
        {"Mo3FewerSolves", {10000, 10000}, Kind::Mean, 3, std::nullopt, std::nullopt},
        {"Ao5Empty", {}, Kind::Average, 5, std::nullopt, std::nullopt},
        {"Mo3Empty", {}, Kind::Mean, 3, std::nullopt, std::nullopt},
        // 34003 / 3 = 11334.33: the value is truncated, not rounded.
        {"Mo3Truncated",
         {11334, 11334, 11335, 40000},
         Kind::Mean,
         3,
         (11334 + 11334 + 11335) / 3,
         0},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, BestWindowTest, ::testing::ValuesIn(best_cases()),
                         case_name<BestCase>);

// --- sliding scans against a plain full scan --------------------------------------

struct ReferenceBest
{
    // Keeps the fraction. Means of 11334.33 and 11334.67 both show as 11334, yet the first is
    // strictly better, so a search that compared truncated values could return another start.
    std::optional<double> value;
    std::optional<int64_t> start;
    int ties = 0; // windows whose value equals the best
};

// Every window from scratch: DNF is +infinity, sort, drop `trim` at each end, average
// the rest; strictly smaller replaces, so the oldest equal window stays.
ReferenceBest full_scan(const std::vector<SolveData>& solves, int n, Kind kind)
{
    // States the trim rule again instead of calling trim_count(), so an error there shows up as a
    // disagreement rather than affecting both sides alike. A mean trims nothing.
    const int trim = kind == Kind::Mean ? 0 : (n < 5 ? 0 : (n < 24 ? 1 : n / 20));
    const double inf = std::numeric_limits<double>::infinity();
    ReferenceBest best;
    // The sum on the left avoids subtracting n from an unsigned size, which would wrap around for
    // lists shorter than n and read past their end.
    for (size_t start = 0; start + static_cast<size_t>(n) <= solves.size(); ++start) {
        std::vector<double> values;
        for (size_t i = start; i < start + static_cast<size_t>(n); ++i) {
            const auto ms = solves[i].final_time_ms();
            values.push_back(ms ? static_cast<double>(*ms) : inf);
        }
        std::sort(values.begin(), values.end());
        const auto first = values.begin() + trim;
        const auto last = values.end() - trim;
        // After sorting, the last kept value is the largest, so one test finds a DNF left over.
        // With n = 5 and two DNFs the kept values are the second, the third and an infinity, and
        // the window is skipped. The first condition covers a trim that leaves nothing.
        if (first >= last || std::isinf(*(last - 1)))
            continue;
        // Sums of whole milliseconds of this size are exact in a double, and each window divides
        // by the same count. Windows with equal sums therefore compare exactly equal, and no
        // tolerance is needed to count ties.
        const double value = std::accumulate(first, last, 0.0) / static_cast<double>(last - first);
        if (!best.value || value < *best.value) {
            best.value = value;
            best.start = static_cast<int64_t>(start);
            // A strictly better window starts the count again; ties collected for the former best
            // no longer matter.
            best.ties = 1;
        } else if (value == *best.value) {
            ++best.ties;
        }
    }
    return best;
}

// Lists rich in equal values and DNFs, so that ties and the DNF limit are common.
std::vector<SolveData> random_solves(size_t length, int variant, std::mt19937& rng)
{
    // The variant packs two choices: its remainder by 4 picks the DNF rate, and 0 to 3 use coarse
    // times while 4 to 7 use fine ones. Variant 6 thus means fine times with 8 % DNFs.
    const double dnf_rates[] = {0.0, 0.03, 0.08, 0.3};
    std::bernoulli_distribution dnf(dnf_rates[variant % 4]);
    std::bernoulli_distribution plus_two(0.1);
    std::uniform_int_distribution<int64_t> coarse(0, 4);      // five times, 1 s apart
    std::uniform_int_distribution<int64_t> fine(5000, 20000); // mostly distinct
    std::vector<Entry> entries;
    for (size_t i = 0; i < length; ++i) {
        // Coarse times are 10, 11, 12, 13 or 14 s. Two seconds on top of 10 gives 12 again, so
        // penalised solves also produce equal windows.
        const int64_t raw = variant / 4 % 2 == 0 ? 10000 + 1000 * coarse(rng) : fine(rng);
        // The penalty draw happens just for solves that are not DNFs, so its rate of 0.1 applies
        // to the remainder.
        if (dnf(rng))
            entries.push_back(DNF);
        else if (plus_two(rng))
            entries.push_back(plus2(raw));
        else
            entries.emplace_back(raw);
    }
    return solves_of(entries);
}

class SlidingMatchesFullScanTest : public ::testing::TestWithParam<int>
{
};

TEST_P(SlidingMatchesFullScanTest, AverageAndMeanOnRandomLists)
{
    const int n = GetParam();
    // One generator runs through the whole test, so each list continues its sequence. The seed
    // depends on N, which makes a failure repeatable and gives the window sizes different lists.
    std::mt19937 rng(static_cast<unsigned>(1000 + n));
    int lists = 0;
    int qualified = 0;
    int tied = 0;
    // Starts at 0 so that the empty list and those shorter than N are covered; for these the
    // expected result is null.
    for (size_t length = 0; length <= 300; ++length) {
        // Every variant below and at N; three per length above, rotating through all.
        const int per_length = length > static_cast<size_t>(n) ? 3 : 8;
        for (int k = 0; k < per_length; ++k) {
            // Steps of 3 visit all eight remainders when k runs from 0 to 7. With three steps,
            // length 101 takes variants 5, 0 and 3, and the next length shifts each by one.
            const int variant = (static_cast<int>(length) + 3 * k) % 8;
            const auto solves = random_solves(length, variant, rng);
            for (const Kind kind : {Kind::Average, Kind::Mean}) {
                const ReferenceBest expected = full_scan(solves, n, kind);
                const bool mean = kind == Kind::Mean;
                const auto sliding = mean ? StatsCalculator::calculate_best_mo_sliding(solves, n)
                                          : StatsCalculator::calculate_best_ao_sliding(solves, n);
                const QString text = mean ? StatsCalculator::calculate_best_mo(solves, n)
                                          : StatsCalculator::calculate_best_ao(solves, n);
                // Truncated after the best window has been chosen, for the reason given at
                // ReferenceBest: cutting earlier would create false ties and change the start.
                const std::optional<int64_t> truncated =
                    expected.value
                        ? std::optional<int64_t>(static_cast<int64_t>(std::trunc(*expected.value)))
                        : std::nullopt;
                // Fatal, so the first disagreement ends the test with its length and variant
                // instead of flooding the log with later ones.
                ASSERT_EQ(sliding.first, truncated)
                    << "length " << length << " variant " << variant << " mean " << mean;
                ASSERT_EQ(sliding.second, expected.start)
                    << "length " << length << " variant " << variant << " mean " << mean;
                ASSERT_EQ(text, truncated ? shown(*truncated) : NONE_TEXT)
                    << "length " << length << " variant " << variant << " mean " << mean;
                // Counted once for each kind, so one random list adds two. The qualified and tied
                // counts use the same unit, which keeps the comparisons below meaningful.
                ++lists;
                qualified += expected.value ? 1 : 0;
                tied += expected.ties > 1 ? 1 : 0;
            }
        }
    }
    // The lists must have exercised both outcomes and equal best windows.
    EXPECT_GT(qualified, 0);
    EXPECT_LT(qualified, lists);
    EXPECT_GT(tied, 0);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, SlidingMatchesFullScanTest,
                         ::testing::Values(3, 5, 12, 50, 100),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // GoogleTest adds this to the test name, so the window size 50
                             // appears as N50 in a filter or a failure.
                             return "N" + std::to_string(info.param);
                         });

// --- abort check -------------------------------------------------------------------

struct AbortCase
{
    std::string name;
    int n;
    int count;
    // Number of the call on which the callback returns true, counted from 1.
    int true_on_call; // 0: never asks to stop
    bool interrupted;
    // Expected polls for the whole search, including the one that stops it.
    int calls;

    friend void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }
};

class SlidingAbortTest : public ::testing::TestWithParam<AbortCase>
{
};

// For Ao5, 104 solves give starts 0 to 99 and the search ends before a poll; 105 solves add start
// 100 and so one poll. A callback that would stop at once therefore has no effect on the shorter
// list.
TEST_P(SlidingAbortTest, PolledEveryHundredStarts)
{
    const auto& c = GetParam();
    std::vector<Entry> entries;
    // Times run from 10000 to 10999 without DNFs, so each window qualifies. A null result can then
    // come from the interruption alone.
    for (int i = 0; i < c.count; ++i)
        entries.emplace_back(10000 + (i * 37) % 1000);
    const auto solves = solves_of(entries);
    for (const Kind kind : {Kind::Average, Kind::Mean}) {
        int calls = 0;
        // True on exactly one call and false again afterwards. A search that ignored the answer
        // would go on polling and give a higher count than expected.
        const auto abort = [&calls, &c] { return ++calls == c.true_on_call; };
        const bool mean = kind == Kind::Mean;
        const auto result = mean ? StatsCalculator::calculate_best_mo_sliding(solves, c.n, abort)
                                 : StatsCalculator::calculate_best_ao_sliding(solves, c.n, abort);
        // The same search without a callback is the reference: polling that does not stop the
        // search must leave its value and start unchanged.
        const auto unchecked = mean ? StatsCalculator::calculate_best_mo_sliding(solves, c.n)
                                    : StatsCalculator::calculate_best_ao_sliding(solves, c.n);
        EXPECT_EQ(calls, c.calls) << "mean " << mean;
        if (c.interrupted) {
            // A stopped search returns neither value nor start. Handing out the best window found
            // so far would look like a finished result.
            EXPECT_FALSE(result.first.has_value()) << "mean " << mean;
            EXPECT_FALSE(result.second.has_value()) << "mean " << mean;
        } else {
            ASSERT_TRUE(unchecked.first.has_value());
            EXPECT_EQ(result, unchecked) << "mean " << mean;
        }
    }
}

// Polls happen at start indices 100, 200, ... up to count - N.
INSTANTIATE_TEST_SUITE_P(
    Table, SlidingAbortTest,
    ::testing::Values(AbortCase{"Ao5NPlus99NeverAsked", 5, 5 + 99, 1, false, 0},
                      AbortCase{"Ao5NPlus100StopsAtFirstPoll", 5, 5 + 100, 1, true, 1},
                      AbortCase{"Ao12StopsAtIndex100", 12, 1000, 1, true, 1},
                      AbortCase{"Ao12StopsAtThirdPoll", 12, 1000, 3, true, 3},
                      AbortCase{"Ao12PolledNineTimes", 12, 1000, 0, false, (1000 - 12) / 100},
                      AbortCase{"Ao1000NPlus99NeverAsked", 1000, 1000 + 99, 1, false, 0},
                      AbortCase{"Ao1000NPlus100Stops", 1000, 1000 + 100, 1, true, 1}),
    case_name<AbortCase>);

// --- one window ---------------------------------------------------------------------

struct WindowValueCase
{
    std::string name;
    std::vector<Entry> entries;
    int n;
    // Given separately from n, so a window of five can be tested with trims 0, 1 and 2 although
    // the usual rule for five is 1.
    int trim;
    std::optional<double> value;

    friend void PrintTo(const WindowValueCase& c, std::ostream* os) { *os << c.name; }
};

class AoWindowValueTest : public ::testing::TestWithParam<WindowValueCase>
{
};

TEST_P(AoWindowValueTest, Untruncated)
{
    const auto solves = solves_of(GetParam().entries);
    const auto value = StatsCalculator::_calculate_ao_val(solves, GetParam().n, GetParam().trim);
    // Null stands both for a DNF left after trimming and for fewer solves than n; this form does
    // not tell them apart, unlike the text functions. The check is fatal because both optionals
    // are dereferenced next.
    ASSERT_EQ(value.has_value(), GetParam().value.has_value());
    if (value) {
        // Thirds such as 33001 / 3.0 have no exact double, so the comparison allows the few
        // last-place units that a different order of additions may cost.
        EXPECT_DOUBLE_EQ(*value, *GetParam().value);
    }
}

// In TrimTwoKeepsMiddle the sorted window is 9, 10, 12 s and two DNFs. Dropping two at each end
// removes both DNFs and leaves 12 s alone.
INSTANTIATE_TEST_SUITE_P(
    Table, AoWindowValueTest,
    ::testing::Values(
        WindowValueCase{
            "Ao5Example", {10000, 12000, 11001, DNF, 9000}, 5, 1, (10000 + 12000 + 11001) / 3.0},
        WindowValueCase{"NoTrimWithDnf", {10000, 12000, 11000, DNF, 9000}, 5, 0, std::nullopt},
        WindowValueCase{"NoTrimPlainMean",
                        {10000, 12000, 11000, 13000, 9000},
                        5,
                        0,
                        (10000 + 12000 + 11000 + 13000 + 9000) / 5.0},
        WindowValueCase{"TrimTwoKeepsMiddle", {DNF, 9000, 12000, 10000, DNF}, 5, 2, 12000.0},
        WindowValueCase{
            "Ao3Untruncated", {10000, 12000, 11001}, 3, 0, (10000 + 12000 + 11001) / 3.0},
        WindowValueCase{"WindowShorterThanN", {10000, 12000, 11000, 9000}, 5, 1, std::nullopt}),
    case_name<WindowValueCase>);

struct SubsetCase
{
    std::string name;
    std::vector<Entry> entries;
    // The trim follows from this number: 5 drops one result at each end and 100 drops five.
    int n;
    QString expected;

    friend void PrintTo(const SubsetCase& c, std::ostream* os) { *os << c.name; }
};

class AoSubsetTest : public ::testing::TestWithParam<SubsetCase>
{
};

TEST_P(AoSubsetTest, TrimFromN)
{
    const auto solves = solves_of(GetParam().entries);
    // Returns text, so a DNF that survives trimming appears as DNF here where the numeric form
    // above is null. In Ao5OneDnf the kept times sum to 33001, and a third of that is cut to
    // 11000.
    EXPECT_EQ(StatsCalculator::_calculate_ao_subset(solves, GetParam().n), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AoSubsetTest,
    ::testing::Values(
        SubsetCase{
            "Ao5OneDnf", {10000, 12000, 11001, DNF, 9000}, 5, shown((10000 + 12000 + 11001) / 3)},
        SubsetCase{"Ao5TwoDnfs", {10000, DNF, 11000, DNF, 9000}, 5, DNF_TEXT},
        SubsetCase{"Ao3OneDnf", {10000, DNF, 11000}, 3, DNF_TEXT},
        SubsetCase{"Ao100FiveDnfs", shuffled_run(20000, 95, 5), 100, shown((20005 + 20094) / 2)}),
    case_name<SubsetCase>);

// --- statistics document --------------------------------------------------------------

const QStringList STAT_ROWS = {"Mean", "Median", "StdDev", "Best",   "Worst", "Mo3",   "Ao5",
                               "Ao12", "Ao50",   "Ao100",  "Ao1000", "Mo100", "Mo1000"};
// Rows whose cell also carries a best. Mo100 and Mo1000 are left out: they show their current
// value alone.
const QStringList AVERAGE_ROWS = {"Mo3", "Ao5", "Ao12", "Ao50", "Ao100", "Ao1000"};

// Thirteen plain names and six with the prefix make the 19 links a document has to contain. The
// prefix must match the catalogue's best labels, since the names serve as link targets.
QStringList all_keys()
{
    QStringList keys = STAT_ROWS;
    for (const QString& key : AVERAGE_ROWS)
        keys << QStringLiteral("Best ") + key;
    return keys;
}

struct Anchor
{
    QString href;
    QString style;
    QString text;
};

// Expects href before style, both in double quotes, and text without nested tags. A link written
// in another shape is not found, and the callers notice it as a wrong number or list of links.
QList<Anchor> anchors_of(const QString& html)
{
    static const QRegularExpression anchor(
        QStringLiteral(R"re(<a\s+href="([^"]*)"\s+style="([^"]*)"\s*>([^<]*)</a>)re"));
    QList<Anchor> found;
    for (auto it = anchor.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        found.append({m.captured(1), m.captured(2), m.captured(3)});
    }
    return found;
}

// The pattern needs one capturing group, which is what gets returned. The dot also matches line
// breaks, so callers use lazy quantifiers to stop at the nearest closing tag.
QStringList captures(const QString& html, const QString& pattern)
{
    const QRegularExpression re(pattern, QRegularExpression::DotMatchesEverythingOption);
    QStringList found;
    for (auto it = re.globalMatch(html); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

// "selector { prop: value; ... }" rules of the style block.
QMap<QString, QMap<QString, QString>> style_rules(const QString& html)
{
    QMap<QString, QMap<QString, QString>> rules;
    const QStringList blocks = captures(html, QStringLiteral("<style>(.*?)</style>"));
    // Without exactly one style block the map stays empty, and the callers' comparisons with
    // expected colours fail.
    if (blocks.size() != 1)
        return rules;
    for (const QString& rule : blocks.first().split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
        const auto parts = rule.split(QLatin1Char('{'));
        if (parts.size() != 2)
            continue;
        // The reference adds the selector if it is new. A selector that occurs twice is merged,
        // and a later declaration of the same property replaces the former, much as a style sheet
        // does for equal selectors.
        auto& declarations = rules[parts[0].trimmed()];
        for (const QString& declaration : parts[1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // Splits at the first colon, so a value that contains one stays whole. The colon in
            // a:hover does not matter here, because the selector was cut off at the brace.
            const int colon = declaration.indexOf(QLatin1Char(':'));
            if (colon > 0)
                declarations[declaration.left(colon).trimmed()] =
                    declaration.mid(colon + 1).trimmed();
        }
    }
    return rules;
}

QMap<QString, QString> distinct_texts()
{
    QMap<QString, QString> texts;
    int i = 0;
    for (const QString& key : all_keys())
        texts[key] = shown(10000 + 10 * i++);
    return texts;
}

class StatsHtmlTest : public KestruneTest
{
};

TEST_F(StatsHtmlTest, NoSolvesIsExactlyNoData)
{
    for (const bool dark : {true, false}) {
        SettingsManager::instance().dark_mode = dark;
        // Texts are passed for each key, so the solve count of 0 alone has to suppress the tables.
        EXPECT_EQ(StatsDocument::document(0, distinct_texts(), SettingsManager::instance().dark_mode),
                  "<h3>No Data</h3>");
    }
}

TEST_F(StatsHtmlTest, EveryFigureLinksToItsBareKey)
{
    const auto texts = distinct_texts();
    const auto anchors =
        anchors_of(StatsDocument::document(42, texts, SettingsManager::instance().dark_mode));
    QStringList hrefs;
    for (const Anchor& a : anchors) {
        hrefs << a.href;
        // The text is looked up by the link's own target, so a figure placed under another key's
        // link fails even though both keys exist.
        EXPECT_EQ(a.text, texts.value(a.href)) << a.href.toStdString();
    }
    QStringList expected = all_keys();
    // Sorting makes the comparison independent of layout, while a missing, extra or repeated link
    // still fails. The order is checked with the tables below.
    std::sort(hrefs.begin(), hrefs.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hrefs, expected);
}

TEST_F(StatsHtmlTest, RichTextKeepsTheKeyAsTarget)
{
    const auto texts = distinct_texts();
    QTextDocument document;
    // Goes through Qt's own rich-text import, which supports a subset of HTML, so this tests the
    // target a click would deliver and not just the markup.
    document.setHtml(StatsDocument::document(42, texts, SettingsManager::instance().dark_mode));
    QMap<QString, QString> linked;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Text is appended because one link may be split into several fragments; assigning
            // would keep the last piece alone.
            if (fragment.charFormat().isAnchor())
                linked[fragment.charFormat().anchorHref()] += fragment.text();
        }
    }
    EXPECT_EQ(linked, texts);
}

TEST_F(StatsHtmlTest, MissingKeysShowDash)
{
    const QMap<QString, QString> texts = {{QStringLiteral("Best Ao12"), shown(9876)}};
    const auto anchors = anchors_of(StatsDocument::document(3, texts, SettingsManager::instance().dark_mode));
    // Keys without a text must still have a link. A loop over the anchors alone would not notice
    // that one had been dropped.
    ASSERT_EQ(anchors.size(), all_keys().size());
    for (const Anchor& a : anchors)
        EXPECT_EQ(a.text, a.href == "Best Ao12" ? shown(9876) : NONE_TEXT) << a.href.toStdString();
}

TEST_F(StatsHtmlTest, ThreeHeadedTablesInOrder)
{
    const auto texts = distinct_texts();
    const QString html = StatsDocument::document(1234, texts, SettingsManager::instance().dark_mode);
    EXPECT_EQ(captures(html, QStringLiteral("<h3>(.*?)</h3>")),
              QStringList({"Stats (1234)", "Averages (Cur / Best)", "Big Means (Cur)"}));
    // Header cells are compared in document order across the three tables, which fixes the order
    // of the rows that the cell check below relies on.
    EXPECT_EQ(captures(html, QStringLiteral("<th>(.*?)</th>")), STAT_ROWS);
    EXPECT_EQ(captures(html, QStringLiteral("<table([^>]*)>")),
              QStringList(3, QStringLiteral(R"( cellspacing="0" cellpadding="0")")));

    // An average's cell: current, " / ", best.
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    const QStringList cells = captures(html, QStringLiteral("<td>(.*?)</td>"));
    // Fatal because the loop pairs cell i with row i; with another number of cells the index could
    // run past the end.
    ASSERT_EQ(cells.size(), STAT_ROWS.size());
    for (int i = 0; i < STAT_ROWS.size(); ++i) {
        const QString key = STAT_ROWS[i];
        const QString expected =
            AVERAGE_ROWS.contains(key) ? texts[key] + " / " + texts["Best " + key] : texts[key];
        // remove() changes the string it is called on, so it works on a temporary copy while the
        // list stays const.
        EXPECT_EQ(QString(cells[i]).remove(tags), expected) << key.toStdString();
    }
}

TEST_F(StatsHtmlTest, ColoursFollowTheSettingAtCallTime)
{
    SettingsManager::instance().dark_mode = true;
    // The flag is read while the argument is evaluated, so the change on the next line affects the
    // second document only. An empty map is enough, as the style block does not need any figures.
    const QString dark = StatsDocument::document(5, {}, SettingsManager::instance().dark_mode);
    SettingsManager::instance().dark_mode = false;
    const QString light = StatsDocument::document(5, {}, SettingsManager::instance().dark_mode);
    EXPECT_EQ(style_rules(dark)["h3"]["color"], "#00BCD4");
    EXPECT_EQ(style_rules(light)["h3"]["color"], "#00796B");
}

struct ThemeCase
{
    std::string name;
    bool dark;
    QString link;
    QString label;
    QString value;
    QString heading;
    QString underline;

    friend void PrintTo(const ThemeCase& c, std::ostream* os) { *os << c.name; }
};

// Takes the parameter interface alone, because TestWithParam would bring in a second GoogleTest
// base class besides the one KestruneTest already has.
class StatsHtmlColoursTest : public KestruneTest, public ::testing::WithParamInterface<ThemeCase>
{
};

TEST_P(StatsHtmlColoursTest, StyleAndLinks)
{
    const auto& c = GetParam();
    SettingsManager::instance().dark_mode = c.dark;
    const QString html = StatsDocument::document(7, distinct_texts(), SettingsManager::instance().dark_mode);
    // Not const, because the lookups use operator[], which adds an empty entry for an absent
    // selector or property. A missing rule then fails as an empty string.
    auto rules = style_rules(html);

    EXPECT_EQ(rules["th"]["text-align"], "left");
    EXPECT_EQ(rules["th"]["color"], c.label);
    EXPECT_EQ(rules["th"]["padding-right"], "15px");
    EXPECT_EQ(rules["th"]["font-weight"], "normal");
    EXPECT_EQ(rules["td"]["text-align"], "right");
    EXPECT_EQ(rules["td"]["font-weight"], "bold");
    EXPECT_EQ(rules["td"]["color"], c.value);
    EXPECT_EQ(rules["h3"]["margin"], "5px 0px");
    EXPECT_EQ(rules["h3"]["color"], c.heading);
    EXPECT_EQ(rules["h3"]["border-bottom"], "1px solid " + c.underline);
    EXPECT_EQ(rules["table"]["margin-bottom"], "10px");
    // Links carry their colour and decoration inline, and in CSS an inline style outranks a sheet
    // rule unless the rule is marked important. Without the mark the hover colour would lose to
    // the link's own.
    EXPECT_EQ(rules["a:hover"]["color"], c.heading + " !important");
    EXPECT_EQ(rules["a:hover"]["text-decoration"], "underline !important");

    const auto anchors = anchors_of(html);
    ASSERT_EQ(anchors.size(), all_keys().size());
    for (const Anchor& a : anchors) {
        QMap<QString, QString> inline_style;
        for (const QString& declaration : a.style.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // A declaration counts when it has exactly one colon; others are skipped and then fail
            // as an empty value if they were expected.
            const auto parts = declaration.split(QLatin1Char(':'));
            if (parts.size() == 2)
                inline_style[parts[0].trimmed()] = parts[1].trimmed();
        }
        EXPECT_EQ(inline_style["color"], c.link) << a.href.toStdString();
        EXPECT_EQ(inline_style["text-decoration"], "none") << a.href.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Themes, StatsHtmlColoursTest,
    ::testing::Values(ThemeCase{"Dark", true, "#fff", "#aaa", "#fff", "#00BCD4", "#444"},
                      ThemeCase{"Light", false, "#333", "#666", "#000", "#00796B", "#ccc"}),
    case_name<ThemeCase>);

} // namespace
struct CopyCase
{
    const char* key;
    // The solves of the figure itself, oldest first, and not a longer history: for Ao5 these are
    // exactly five.
    std::vector<Entry> window;
    const char* text;
};

class CopyTextTest : public ::testing::TestWithParam<CopyCase>
{};

TEST_P(CopyTextTest, AsCubersPasteIt)
{
    const CopyCase& c = GetParam();
    // Compared as std::string, so the literal is matched by content and GoogleTest prints both
    // texts readably.
    EXPECT_EQ(StatsCalculator::copy_text(c.key, solves_of(c.window)).toStdString(), c.text);
}

// In the first case the kept 10540, 11100 and 11000 average 10880, and brackets mark the dropped
// ends while the solves keep their order. With five equal times the first is taken as fastest, so
// the slowest bracket falls on the second. With two DNFs the earlier is bracketed, and the other
// stays and decides the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyTextTest,
    ::testing::Values(
        CopyCase{"Ao5", {10540, 9230, 11100, 12880, 11000}, "Ao5: 10.88 = 10.54, (9.23), 11.10, (12.88), 11.00"},
        // A DNF is the worst; +2 counts in the final time and is marked.
        CopyCase{"Ao5", {10000, DNF, plus2(9000), 12000, 8000}, "Ao5: 11.00 = 10.00, (DNF), 11.00+, 12.00, (8.00)"},
        CopyCase{"Ao5", {10000, DNF, 9000, DNF, 8000}, "Ao5: DNF = 10.00, (DNF), 9.00, DNF, (8.00)"},
        // Ties: the earliest of equal results is the one in brackets.
        CopyCase{"Ao5", {9000, 9000, 11000, 11000, 10000}, "Ao5: 10.00 = (9.00), 9.00, (11.00), 11.00, 10.00"},
        CopyCase{"Best Ao5", {7000, 7000, 7000, 7000, 7000}, "Best Ao5: 7.00 = (7.00), (7.00), 7.00, 7.00, 7.00"},
        // A mean drops nothing.
        CopyCase{"Mo3", {9000, DNF, 8000}, "Mo3: DNF = 9.00, DNF, 8.00"},
        CopyCase{"Best Mo3", {9000, 10000, 8000}, "Best Mo3: 9.00 = 9.00, 10.00, 8.00"},
        CopyCase{"Ao12",
                 {10000, 11000, 12000, 13000, 9000, 14000, 10500, 11500, 12500, 13500, 8000, 15000},
                 "Ao12: 11.70 = 10.00, 11.00, 12.00, 13.00, 9.00, 14.00, 10.50, 11.50, 12.50, 13.50, (8.00), (15.00)"},
        CopyCase{"Best", {9230}, "Best: 9.23"}, CopyCase{"Worst", {plus2(11000)}, "Worst: 13.00+"},
        // A window that does not fit its key gives nothing.
        CopyCase{"Ao5", {10000, 11000}, ""}, CopyCase{"Best", {1000, 2000}, ""}));


