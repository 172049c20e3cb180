#include "domain/puzzle_registry.h"
#include "domain/solve_data.h"

#include <gtest/gtest.h>

namespace {

struct FinalTimeCase
{
    int64_t time_ms;
    Penalty penalty;
    std::optional<int64_t> final_ms;
    const char* display;
};

class SolveDataTest : public ::testing::TestWithParam<FinalTimeCase>
{
};

TEST_P(SolveDataTest, FinalTimeAndDisplay)
{
    SolveData solve;
    solve.time_ms = GetParam().time_ms;
    solve.penalty = GetParam().penalty;
    EXPECT_EQ(solve.final_time_ms(), GetParam().final_ms);
    EXPECT_EQ(solve.display_text(), GetParam().display);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolveDataTest,
    ::testing::Values(FinalTimeCase{12345, Penalty::NONE, 12345, "12.345"},
                      FinalTimeCase{12345, Penalty::PLUS_2, 14345, "14.345+"},
                      FinalTimeCase{9000, Penalty::PLUS_2, 11000, "11.000+"},
                      FinalTimeCase{9000, Penalty::DNF, std::nullopt, "DNF"},
                      FinalTimeCase{5, Penalty::NONE, 5, "0.005"},
                      FinalTimeCase{0, Penalty::NONE, 0, "0.000"},
                      FinalTimeCase{61005, Penalty::NONE, 61005, "61.005"},
                      FinalTimeCase{59999, Penalty::PLUS_2, 61999, "61.999+"}));

TEST(SolveDataDefaultsTest, FreshRecord)
{
    const SolveData solve;
    EXPECT_FALSE(solve.id.has_value());
    EXPECT_EQ(solve.penalty, Penalty::NONE);
    EXPECT_EQ(solve.session_name, "Main");
    EXPECT_EQ(solve.cube_size, 3);
}

TEST(PenaltyTest, TextsAndStoredValues)
{
    EXPECT_EQ(penalty_text(Penalty::NONE), "OK");
    EXPECT_EQ(penalty_text(Penalty::PLUS_2), "+2");
    EXPECT_EQ(penalty_text(Penalty::DNF), "DNF");
    EXPECT_EQ(static_cast<int>(Penalty::DNF), 2);
    EXPECT_EQ(static_cast<int>(TimerState::IDLE), 1);
    EXPECT_EQ(static_cast<int>(TimerState::FINISHED), 6);
    EXPECT_EQ(static_cast<int>(TimerMode::MANUAL_INPUT), 3);
    EXPECT_EQ(static_cast<int>(TimeAttackState::RUNNING), 3);
}

TEST(PseudoSizeTest, TypeAndSizeMapBothWays)
{
    EXPECT_EQ(puzzles::size_code_of(u"square1", 3), -1);
    EXPECT_EQ(puzzles::size_code_of(u"skewb", 3), -2);
    EXPECT_EQ(puzzles::size_code_of(u"pyraminx", 3), -3);
    EXPECT_EQ(puzzles::size_code_of(u"cube", 5), 5);
    for (int size : {-1, -2, -3})
        EXPECT_EQ(puzzles::size_code_of(puzzles::type_of_size(size), 3), size);
    EXPECT_FALSE(puzzles::is_special_type(puzzles::type_of_size(3)));
    EXPECT_FALSE(puzzles::is_special_type(u"cube"));
    EXPECT_FALSE(puzzles::is_special_type(u"megaminx"));
}

}  // namespace
