/*
 * Checks the N x N x N cube model on sizes 2 to 7, from single tokens up to whole scrambles.
 * Parsing and inverting are compared with tables, as they need no cube. Turning is checked through
 * sticker states: against CubeModel for size 3, and between different spellings of the same turn
 * for other sizes. after() starts from a solved cube and mixed() from a scrambled one; both give
 * the same result on each call, so cubes built separately can be compared directly.
 */
#include "puzzle/cube_model.h"
#include "puzzle/nxn_cube_model.h"
#include "support/kestrune_test.h"

#include <QRandomGenerator>

#include <map>

namespace {

using NxNTest = KestruneTest;

// Applies the moves one at a time and so bypasses the scramble splitter, which makes it a
// yardstick for apply_scramble().
NxNCubeModel after(int n, const QStringList& moves)
{
    NxNCubeModel cube(n);
    for (const QString& move : moves)
        cube.apply_move(move);
    return cube;
}

// A mixed cube to compare moves on: equal results from a solved cube could hide
// a wrong orientation.
NxNCubeModel mixed(int n)
{
    NxNCubeModel cube(n);
    cube.apply_scramble("R U2 F' L D B2 Rw 2U' x y' z2 F R' U L2");
    return cube;
}

TEST_F(NxNTest, SizeOutsideTwoToSevenIsRefused)
{
    for (int bad : {0, 1, 8, -2}) {
        try {
            NxNCubeModel cube(bad);
            FAIL() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(QString(e.what()), QStringLiteral("Cube size must be between 2 and 7, got %1").arg(bad));
        }
    }
    try {
        NxNCubeModel(4).to_3x3_model();
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Can only convert 3x3 cube to CubeModel");
    }
}

struct ParseCase
{
    const char* token;
    ParsedMove expected;
};

// Builds an expected parse result. The table uses depth in several ways: 2 with wide set is the
// outer two layers, 2 without it is the second layer alone, 0 goes with capital M, -1 with small
// m, -2 with a range held in first and last, and -999 with a rotation. A base of 0 gives a null
// QChar.
ParsedMove pm(char base, bool wide, int depth, int turns, int first = 0, int last = 0)
{
    ParsedMove m;
    m.base = base ? QChar(base) : QChar();
    m.wide = wide;
    m.depth = depth;
    m.turn_count = turns;
    m.first_layer = first;
    m.last_layer = last;
    return m;
}

class ParseMoveTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseMoveTest, Parses)
{
    const ParsedMove got = NxNCubeModel::parse_move(QString::fromUtf8(GetParam().token));
    const ParsedMove& e = GetParam().expected;
    EXPECT_EQ(got.is_move(), e.is_move());
    // For a token that is no move the other fields are not compared, so the table promises nothing
    // about them.
    if (!e.is_move())
        return;
    EXPECT_EQ(got.base, e.base);
    EXPECT_EQ(got.wide, e.wide);
    EXPECT_EQ(got.depth, e.depth);
    EXPECT_EQ(got.turn_count, e.turn_count);
    EXPECT_EQ(got.first_layer, e.first_layer);
    EXPECT_EQ(got.last_layer, e.last_layer);
}

const ParsedMove NOTHING{};

// Odd turn counts come out as 1 or 3 whatever the spelling: R3' is 1 and R' is 3. Half turns keep
// their sign, so R2' is -2. The tail of Fxyz is ignored, the count and the w of 3xw2 are dropped
// because x is a rotation, and the reversed range of 3-2l3 is kept as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseMoveTest,
    ::testing::Values(
        ParseCase{"R", pm('R', false, 1, 1)}, ParseCase{"R'", pm('R', false, 1, 3)},
        ParseCase{"R3", pm('R', false, 1, 3)}, ParseCase{"R3'", pm('R', false, 1, 1)},
        ParseCase{"R'3", pm('R', false, 1, 1)}, ParseCase{"R2", pm('R', false, 1, 2)},
        ParseCase{"R2'", pm('R', false, 1, -2)}, ParseCase{"R'2", pm('R', false, 1, -2)},
        ParseCase{"R’", pm('R', false, 1, 3)}, ParseCase{"R2’", pm('R', false, 1, -2)},
        ParseCase{"  U  ", pm('U', false, 1, 1)}, ParseCase{"Rw", pm('R', true, 2, 1)},
        ParseCase{"r", pm('R', true, 2, 1)}, ParseCase{"3Rw'", pm('R', true, 3, 3)},
        ParseCase{"3r", pm('R', true, 3, 1)}, ParseCase{"2R", pm('R', false, 2, 1)},
        ParseCase{"M", pm('M', false, 0, 1)}, ParseCase{"m'", pm('M', false, -1, 3)},
        ParseCase{"x", pm('x', false, -999, 1)}, ParseCase{"3xw2", pm('x', false, -999, 2)},
        ParseCase{"2-3r'", pm('R', false, -2, 3, 2, 3)},
        ParseCase{"2-3Rw2'", pm('R', false, -2, -2, 2, 3)},
        ParseCase{"3-2l3", pm('L', false, -2, 3, 3, 2)},
        ParseCase{"1-4U3'", pm('U', false, -2, 1, 1, 4)}, ParseCase{"Fxyz", pm('F', false, 1, 1)},
        ParseCase{"X", NOTHING}, ParseCase{"2", NOTHING}, ParseCase{"", NOTHING},
        ParseCase{"w'", NOTHING}, ParseCase{"Q", NOTHING}, ParseCase{"'", NOTHING}));

struct InvertCase
{
    const char* token;
    const char* inverse;
};

class InvertMoveTest : public ::testing::TestWithParam<InvertCase>
{
};

TEST_P(InvertMoveTest, Inverts)
{
    EXPECT_EQ(NxNCubeModel::invert_move(QString::fromUtf8(GetParam().token)),
              QString::fromUtf8(GetParam().inverse));
}

// A half turn is its own inverse, so R2' becomes plain R2. R3 equals R', hence its inverse R.
// Layer prefixes and the w survive, and an unknown token gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvertMoveTest,
    ::testing::Values(InvertCase{"R", "R'"}, InvertCase{"R'", "R"}, InvertCase{"R2", "R2"},
                      InvertCase{"R2'", "R2"}, InvertCase{"R'2", "R2"}, InvertCase{"R3", "R"},
                      InvertCase{"R3'", "R'"}, InvertCase{"3Rw'", "3Rw"},
                      InvertCase{"2-3l'", "2-3l"}, InvertCase{"x", "x'"},
                      InvertCase{"R’", "R"}, InvertCase{"Q", ""}));

TEST_F(NxNTest, ScrambleTextSplitsIntoTokens)
{
    EXPECT_EQ(NxNCubeModel::split_scramble("R2U'  3Rw2F' x"), (QStringList{"R2", "U'", "3Rw2", "F'", "x"}));
    EXPECT_EQ(NxNCubeModel::split_scramble("(R U) [F]"), (QStringList{"R", "U", "F"}));
    // Both the order and each single move are reversed: undoing R U2 F' begins with F.
    EXPECT_EQ(NxNCubeModel::get_reverse_scramble("R U2 F'"), "F U2 R'");
    EXPECT_EQ(NxNCubeModel::get_reverse_scramble("Rw U"), "U' Rw'");
    EXPECT_EQ(NxNCubeModel::get_reverse_scramble(""), "");
    NxNCubeModel joined(4);
    joined.apply_scramble("R2U'3Rw2F'");
    EXPECT_EQ(joined.state, after(4, {"R2", "U'", "3Rw2", "F'"}).state);
}

// Tokens both 3x3x3 models understand the same way ("R3" and "2R" they read
// differently by design).
QStringList shared_tokens()
{
    // 24 bases with 5 suffixes give 120 tokens. The last two suffixes cover both orders of prime
    // and digit.
    QStringList tokens;
    for (const char* base : {"U", "L", "F", "R", "B", "D", "M", "E", "S", "u", "l", "f", "r", "b",
                             "d", "x", "y", "z", "Uw", "Lw", "Fw", "Rw", "Bw", "Dw"}) {
        for (const char* suffix : {"", "'", "2", "2'", "'2"})
            tokens << QString::fromLatin1(base) + QString::fromLatin1(suffix);
    }
    return tokens;
}

TEST_F(NxNTest, ThreeByThreeMatchesTheStickerTables)
{
    CubeModel reference;
    NxNCubeModel cube(3);
    const QStringList tokens = shared_tokens();
    // Each token from the same mixed state, then all of them in a random chain.
    for (const QString& token : tokens) {
        // The results are written back below, so each token starts from the state left by the ones
        // before it. A failure then names the first token on which the models part.
        CubeModel r = reference;
        NxNCubeModel c = cube;
        r.apply_move(token);
        c.apply_move(token);
        ASSERT_EQ(c.state, r.state) << token.toStdString();
        reference = r;
        cube = c;
    }
    for (int k = 0; k < 500; ++k) {
        const QString& token = tokens.at(QRandomGenerator::global()->bounded(tokens.size()));
        reference.apply_move(token);
        cube.apply_move(token);
    }
    EXPECT_EQ(cube.state, reference.state);
    EXPECT_EQ(NxNCubeModel::from_3x3_model(reference).state, reference.state);
    EXPECT_EQ(cube.to_3x3_model().state, cube.state);
}

// The two lists must have the same effect; an empty same_as means that moves turns nothing.
struct EquivalenceCase
{
    int n;
    QStringList moves;
    QStringList same_as;
};

class EquivalenceTest : public KestruneTest, public ::testing::WithParamInterface<EquivalenceCase>
{
};

TEST_P(EquivalenceTest, SameStickers)
{
    NxNCubeModel a = mixed(GetParam().n);
    NxNCubeModel b = a;
    for (const QString& m : GetParam().moves)
        a.apply_move(m);
    for (const QString& m : GetParam().same_as)
        b.apply_move(m);
    EXPECT_EQ(a.state, b.state);
}

// Layers are counted from the named face. On size 4, x is R, 2R and 3R plus L', as the fourth
// layer from R is the L face, which turns the other way seen from there. Capital M does nothing on
// size 4, which has no single middle layer, while m takes both inner layers. The range 1-5R on
// size 5 is cut to the inner layers 2 to 4. Reversed ranges and layers beyond the cube do nothing.
INSTANTIATE_TEST_SUITE_P(
    Layers, EquivalenceTest,
    ::testing::Values(
        EquivalenceCase{4, {"Rw"}, {"R", "2R"}}, EquivalenceCase{4, {"r"}, {"R", "2R"}},
        EquivalenceCase{4, {"3Rw"}, {"R", "2R", "3R"}}, EquivalenceCase{4, {"3r"}, {"3Rw"}},
        EquivalenceCase{4, {"M"}, {}}, EquivalenceCase{4, {"m"}, {"2L", "3L"}},
        EquivalenceCase{4, {"x"}, {"R", "2R", "3R", "L'"}},
        EquivalenceCase{5, {"y'"}, {"U'", "2U'", "3U'", "4U'", "D"}},
        EquivalenceCase{6, {"z2"}, {"F2", "2F2", "3F2", "4F2", "5F2", "B2"}},
        EquivalenceCase{3, {"2R"}, {"M'"}}, EquivalenceCase{3, {"3Rw"}, {"r"}},
        EquivalenceCase{3, {"m"}, {"M"}}, EquivalenceCase{3, {"2-2R"}, {"M'"}},
        EquivalenceCase{2, {"2R"}, {}}, EquivalenceCase{2, {"m"}, {}},
        EquivalenceCase{5, {"2-3r'"}, {"2R'", "3R'"}}, EquivalenceCase{5, {"3-2r"}, {}},
        EquivalenceCase{5, {"1-5R"}, {"2R", "3R", "4R"}},
        EquivalenceCase{7, {"e2"}, {"2D2", "3D2", "4D2", "5D2", "6D2"}},
        EquivalenceCase{4, {"4Rw"}, {"x"}}, EquivalenceCase{4, {"9R"}, {}},
        EquivalenceCase{4, {"R3"}, {"R'"}}, EquivalenceCase{4, {"R3'"}, {"R"}}));

TEST_F(NxNTest, InnerLayerOfRIsTheMirrorLayerOfLBackwards)
{
    for (int n = 4; n <= 7; ++n) {
        for (int d = 2; d <= n - 1; ++d) {
            const NxNCubeModel a = [&] { auto c = mixed(n); c.apply_move(QStringLiteral("%1R").arg(d)); return c; }();
            // Layer d from R is layer n + 1 - d from L: on size 5, 2R is the same slice as 4L. The
            // prime is needed because clockwise is judged from the named face.
            const NxNCubeModel b = [&] { auto c = mixed(n); c.apply_move(QStringLiteral("%1L'").arg(n + 1 - d)); return c; }();
            EXPECT_EQ(a.state, b.state) << n << " " << d;
        }
    }
}

TEST_F(NxNTest, EveryLayerOfEveryFaceHasPeriodFour)
{
    for (int n = 2; n <= 7; ++n) {
        const NxNCubeModel start = mixed(n);
        for (const char face : {'U', 'L', 'F', 'R', 'B', 'D'}) {
            // Stops at n - 1 because layer n is the opposite face, which gets its own turn in the
            // loop over faces.
            for (int d = 1; d <= n - 1; ++d) {
                const QString token = d == 1 ? QString(QChar(face)) : QStringLiteral("%1%2").arg(d).arg(QChar(face));
                NxNCubeModel cube = start;
                cube.apply_move(token);
                // Without this check a move that turns nothing would pass the period test.
                EXPECT_NE(cube.state, start.state) << n << " " << token.toStdString();
                for (int k = 0; k < 3; ++k)
                    cube.apply_move(token);
                EXPECT_EQ(cube.state, start.state) << n << " " << token.toStdString();
            }
        }
    }
}

TEST_F(NxNTest, RotationsKeepASolvedCubeSolved)
{
    for (int n = 2; n <= 7; ++n) {
        const NxNCubeModel cube = after(n, {"x", "y2", "z'", "x'"});
        EXPECT_TRUE(cube.is_solved()) << n;
        // Together with the line above, shows that is_solved() asks for one colour per face and
        // not for the starting position.
        EXPECT_NE(cube.state, NxNCubeModel(n).state) << n;
        EXPECT_FALSE(after(n, {"R"}).is_solved()) << n;
    }
}

TEST_F(NxNTest, LayerRangeLeavesTheFaceStickers)
{
    NxNCubeModel cube = mixed(5);
    const QStringList face_before = cube.get_face_state('R');
    cube.apply_move("2-3r'");
    // Layers 2 and 3 lie beneath the face, so a range that wrongly took in layer 1 would show
    // here.
    EXPECT_EQ(cube.get_face_state('R'), face_before);
}

// Random sequences over the whole notation, undone by their reverse scramble,
// for every size; colour counts never change on the way.
TEST_F(NxNTest, RandomSequencesAreUndoneByTheirReverse)
{
    auto* rng = QRandomGenerator::global();
    for (int n = 2; n <= 7; ++n) {
        QStringList vocabulary;
        for (const char* face : {"U", "L", "F", "R", "B", "D"}) {
            vocabulary << face << QStringLiteral("%1w").arg(face) << QString(face).toLower();
            for (int d = 2; d < n; ++d)
                vocabulary << QStringLiteral("%1%2").arg(d).arg(face) << QStringLiteral("%1%2w").arg(d).arg(face);
            // For size 2 this gives 2-1U and the like, reversed ranges that turn nothing but must
            // still pass through splitting and reversal.
            vocabulary << QStringLiteral("2-%1%2").arg(n - 1).arg(face);
        }
        vocabulary << "M" << "E" << "S" << "m" << "e" << "s" << "x" << "y" << "z";
        QStringList sequence;
        for (int k = 0; k < 300; ++k) {
            const QString suffixes[] = {"", "'", "2", "2'", "3", "3'"};
            sequence << vocabulary.at(rng->bounded(vocabulary.size())) + suffixes[rng->bounded(6)];
        }
        NxNCubeModel cube(n);
        const QString scramble = sequence.join(' ');
        cube.apply_scramble(scramble);
        std::map<QString, int> counts;
        // Turns only move stickers about, so each colour must still occur n * n times, 49 on size
        // 7.
        for (const QString& s : cube.state)
            ++counts[s];
        for (const auto& [colour, count] : counts)
            EXPECT_EQ(count, n * n) << n << " " << colour.toStdString();
        EXPECT_FALSE(cube.is_solved()) << n;
        cube.apply_scramble(NxNCubeModel::get_reverse_scramble(scramble));
        // Compares with a fresh cube instead of asking is_solved(), because the rotations have to
        // be undone as well.
        EXPECT_EQ(cube.state, NxNCubeModel(n).state) << n;
    }
}

TEST_F(NxNTest, StickerAccessAndColours)
{
    NxNCubeModel cube(4);
    EXPECT_EQ(cube.get_face_offset('U'), 0);
    // The state holds the faces in blocks of n * n. With 16 stickers per face, F is the third
    // block at 32 and D the sixth at 80.
    EXPECT_EQ(cube.get_face_offset('D'), 80);
    cube.set_sticker('F', 1, 2, "#ABCDEF");
    EXPECT_EQ(cube.state.at(32 + 1 * 4 + 2), "#ABCDEF");
    EXPECT_EQ(cube.get_sticker('F', 1, 2), "#ABCDEF");
    EXPECT_EQ(cube.get_face_state('F').size(), 16);
    EXPECT_FALSE(cube.is_solved());

    // Turning the copy must leave the source alone, so the two may not share stickers.
    NxNCubeModel copy = cube.clone();
    copy.apply_move("R");
    EXPECT_NE(copy.state, cube.state);

    cube.reset(QMap<QString, QString>{{"U", "#111111"}, {"F", "#222222"}});
    EXPECT_EQ(cube.get_sticker('U', 0, 0), "#111111");
    // A face missing from the map, here L, falls back to grey.
    EXPECT_EQ(cube.get_sticker('L', 3, 3), "#808080");
    EXPECT_TRUE(cube.is_solved());  // grey faces are still one colour each
}

TEST_F(NxNTest, TypographicPrimeCountsAsPrime)
{
    EXPECT_EQ(NxNCubeModel::normalize_move("R’"), "R'");
    EXPECT_EQ(NxNCubeModel::normalize_move("Rw"), "r");
    EXPECT_EQ(NxNCubeModel::normalize_move("w"), "");
    EXPECT_EQ(after(3, {"R’"}).state, after(3, {"R'"}).state);
}

}  // namespace
