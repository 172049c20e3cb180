#include "puzzle/cube_model.h"
#include "settings/settings_manager.h"
#include "support/kestrune_test.h"

namespace {

using CubeModelTest = KestruneTest;

struct NormalizeCase
{
    const char* token;
    const char* normalized;
};

class NormalizeTest : public ::testing::TestWithParam<NormalizeCase>
{
};

TEST_P(NormalizeTest, Normalizes)
{
    EXPECT_EQ(CubeModel::normalize_move(GetParam().token), GetParam().normalized);
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalizeTest,
                         ::testing::Values(NormalizeCase{"Rw", "r"}, NormalizeCase{"Rw'", "r'"},
                                           NormalizeCase{"Rw2", "r2"}, NormalizeCase{"R'2", "R2"},
                                           NormalizeCase{"R2'", "R2"}, NormalizeCase{"R3", "R"},
                                           NormalizeCase{"x'", "x'"}, NormalizeCase{"", ""},
                                           NormalizeCase{"wW", ""}, NormalizeCase{"U", "U"}));

// Which stickers take which face's colour after one move from solved.
struct StickerCase
{
    const char* move;
    std::vector<int> indices;
    char colour_of;
};

class StickerExampleTest : public KestruneTest, public ::testing::WithParamInterface<StickerCase>
{
};

TEST_P(StickerExampleTest, MoveFromSolved)
{
    CubeModel cube;
    cube.apply_move(GetParam().move);
    const QString expected = CubeModel::get_colors().value(QString(QChar(GetParam().colour_of)));
    for (int index : GetParam().indices)
        EXPECT_EQ(cube.state.at(index), expected) << "index " << index;
}

std::vector<int> range(int first, int last)
{
    std::vector<int> r;
    for (int i = first; i <= last; ++i)
        r.push_back(i);
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, StickerExampleTest,
    ::testing::Values(StickerCase{"R", {2, 5, 8}, 'F'}, StickerCase{"R", {20, 23, 26}, 'D'},
                      StickerCase{"U", {18, 19, 20}, 'R'}, StickerCase{"U", {9, 10, 11}, 'F'},
                      StickerCase{"M", {1, 4, 7}, 'B'}, StickerCase{"M", {19, 22, 25}, 'U'},
                      StickerCase{"x", range(0, 8), 'F'}, StickerCase{"x", range(18, 26), 'D'},
                      StickerCase{"x", range(36, 44), 'U'},
                      StickerCase{"r", {1, 2, 4, 5, 7, 8}, 'F'}, StickerCase{"r", {0, 3, 6}, 'U'},
                      StickerCase{"R3", {2, 5, 8}, 'F'}, StickerCase{"R'", {2, 5, 8}, 'B'}));

TEST_F(CubeModelTest, EveryQuarterTurnHasPeriodFour)
{
    CubeModel scrambled;
    for (const char* move : {"R", "U2", "F'", "l", "E", "z", "B", "d'"})
        scrambled.apply_move(move);
    for (const char* base : {"U", "L", "F", "R", "B", "D", "M", "E", "S", "u", "l", "f", "r", "b",
                             "d", "x", "y", "z"}) {
        CubeModel cube = scrambled;
        cube.apply_move(base);
        EXPECT_NE(cube.state, scrambled.state) << base;
        for (int k = 0; k < 3; ++k)
            cube.apply_move(base);
        EXPECT_EQ(cube.state, scrambled.state) << base;
    }
}

TEST_F(CubeModelTest, SexyMoveSixTimesIsSolved)
{
    CubeModel cube;
    const CubeModel solved;
    for (int k = 0; k < 6; ++k) {
        for (const char* move : {"R", "U", "R'", "U'"})
            cube.apply_move(move);
        if (k < 5) {
            EXPECT_NE(cube.state, solved.state);
        }
    }
    EXPECT_EQ(cube.state, solved.state);
}

TEST_F(CubeModelTest, SuffixesAndMalformedTokens)
{
    CubeModel r2;
    r2.apply_move("R2");
    for (const char* half : {"R'2", "R2'"}) {
        CubeModel cube;
        cube.apply_move(half);
        EXPECT_EQ(cube.state, r2.state) << half;
    }
    const CubeModel solved;
    for (const char* bad : {"X", "2R", "w", "Q", "", "'", "é"}) {
        CubeModel cube;
        cube.apply_move(bad);
        EXPECT_EQ(cube.state, solved.state) << bad;
    }
}

TEST_F(CubeModelTest, InverseAndReverse)
{
    EXPECT_EQ(CubeModel::invert_move("Rw"), "r'");
    EXPECT_EQ(CubeModel::invert_move("R'2"), "R2");
    EXPECT_EQ(CubeModel::invert_move("U'"), "U");
    EXPECT_EQ(CubeModel::invert_move(""), "");
    EXPECT_EQ(CubeModel::get_reverse_scramble("R U2 F'"), "F U2 R'");
    EXPECT_EQ(CubeModel::get_reverse_scramble("  Rw   U "), "U' r'");
    EXPECT_EQ(CubeModel::get_reverse_scramble(""), "");
}

TEST_F(CubeModelTest, ColoursComeFromSettingsAtReset)
{
    SettingsManager::instance().cube_colors["U"] = "#123456";
    CubeModel cube;
    EXPECT_EQ(cube.state.at(4), "#123456");
    EXPECT_EQ(cube.COLORS().value("U"), "#123456");
    SettingsManager::instance().cube_colors["U"] = "#654321";
    EXPECT_EQ(cube.state.at(4), "#123456");  // until the next reset
    cube.reset();
    EXPECT_EQ(cube.state.at(4), "#654321");
}

}  // namespace
