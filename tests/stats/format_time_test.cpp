#include "stats/stats_calculator.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase
{
    std::optional<int64_t> ms;
    const char* text;
};

class FormatTimeTest : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(FormatTimeTest, RoundsLikeTheDoubleDoes)
{
    EXPECT_EQ(StatsCalculator::format_time(GetParam().ms), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTimeTest,
    ::testing::Values(FormatCase{std::nullopt, "DNF"}, FormatCase{0, "0.00"}, FormatCase{5, "0.01"},
                      FormatCase{125, "0.12"}, FormatCase{1005, "1.00"}, FormatCase{9995, "9.99"},
                      FormatCase{12345, "12.35"}, FormatCase{59999, "60.00"},
                      FormatCase{60000, "1:00.00"}, FormatCase{61005, "1:01.01"},
                      FormatCase{65200, "1:05.20"}, FormatCase{119994, "1:59.99"},
                      FormatCase{600000, "10:00.00"}, FormatCase{3600000, "60:00.00"}));

TEST(ResultTextTest, ShowsThePenaltyAndRoundsLikeTheFigures)
{
    const struct
    {
        int64_t ms;
        Penalty penalty;
        const char* text;
    } cases[] = {
        {2717, Penalty::NONE, "2.72"},   {1837, Penalty::PLUS_2, "3.84+"},   {1830, Penalty::DNF, "DNF(1.83)"},
        {0, Penalty::DNF, "DNF(0.00)"},  {65200, Penalty::PLUS_2, "1:07.20+"}, {59994, Penalty::NONE, "59.99"},
    };
    for (const auto& c : cases) {
        SolveData solve;
        solve.time_ms = c.ms;
        solve.penalty = c.penalty;
        EXPECT_EQ(StatsCalculator::result_text(solve), c.text) << c.ms;
    }
}

}  // namespace
