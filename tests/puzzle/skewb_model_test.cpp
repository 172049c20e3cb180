/*
 * Checks a 14-piece Skewb model by turning it and comparing the rotation matrix that each piece
 * carries, mostly against the identity or against a second model. Two routes lead to a turn:
 * apply_move does it at once, while get_move_animation only describes it and leaves the model
 * alone until on_complete is called. Moves are read in one of two notations, "wca" or "sarah",
 * given with the call or else taken from the model, and scrambles are read in the first whatever
 * the model's setting. Tables of cases feed the parameterised tests, and their expected piece
 * lists depend on the index order fixed by the enum and corner() below. The last tests run long
 * random sequences to see that rounding does not build up.
 */
#include "puzzle/skewb_model.h"
#include "settings/settings_manager.h"
#include "support/kestrune_test.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using SkewbModelTest = KestruneTest;

// An absolute bound. It suits coordinates and matrix entries of size around 1, where repeated
// matrix products leave tiny rounding errors but a real turn changes entries by far more.
constexpr double TOLERANCE = 1e-9;

// Piece indices: the centres, then the corners with x slowest and z fastest.
enum Center { U = 0, D, F, B, R, L };
// Only the signs of the arguments count. The corners fill 6 to 13: corner(-1, -1, -1) is 6,
// corner(1, -1, 1) is 6 + 4 + 0 + 1 = 11 and corner(1, 1, 1) is 13.
constexpr int corner(int x, int y, int z)
{
    // The 6 skips the centres, so adding a value to Center would mean changing it here too.
    return 6 + (x > 0 ? 4 : 0) + (y > 0 ? 2 : 0) + (z > 0 ? 1 : 0);
}

// Compares component by component, not by distance, so each coordinate must lie within the
// tolerance by itself.
bool near(const Vec3& a, const Vec3& b)
{
    return std::abs(a[0] - b[0]) < TOLERANCE && std::abs(a[1] - b[1]) < TOLERANCE &&
           std::abs(a[2] - b[2]) < TOLERANCE;
}

// The matrix overload, used on piece rotations; a single entry out of tolerance is enough to make
// two orientations differ.
bool near(const Mat3& a, const Mat3& b)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (std::abs(a[i][j] - b[i][j]) >= TOLERANCE)
                return false;
        }
    }
    return true;
}

// Stricter than is_solved(): a rotation of the whole puzzle fails here although it still looks
// solved, and so would a centre spun in place on its own face.
bool at_home(const SkewbModel& model)
{
    return std::all_of(model.pieces.begin(), model.pieces.end(),
                       [](const RigidPiece& p) { return near(p.rotation, geometry::IDENTITY); });
}

// Compares orientations piece by piece under the same index. Colours and vertices are not looked
// at, so two models with different palettes can still count as equal.
bool same_state(const SkewbModel& a, const SkewbModel& b)
{
    for (size_t i = 0; i < a.pieces.size(); ++i) {
        if (!near(a.pieces[i].rotation, b.pieces[i].rotation))
            return false;
    }
    return a.pieces.size() == b.pieces.size();
}

// Takes the list by value, so the caller's own order stays as it was. The tests use it because the
// order of affected_pieces is not part of what they check.
std::vector<int> sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Toggles the prime: R becomes R' and R' becomes R. That is enough here because the moves passed
// in are single turns with at most one prime.
QString inverse(const QString& move)
{
    return move.endsWith(QLatin1Char('\'')) ? move.chopped(1) : move + QLatin1Char('\'');
}

// A rotation matrix has columns of length 1 at right angles to one another. Drift from many
// multiplications would show here as stretching or skew.
void expect_orthonormal(const Mat3& m, int piece)
{
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            // The dot product of columns a and b, which must be 1 for a column with itself and 0
            // for two different ones.
            const double product = m[0][a] * m[0][b] + m[1][a] * m[1][b] + m[2][a] * m[2][b];
            EXPECT_NEAR(product, a == b ? 1.0 : 0.0, TOLERANCE)
                << "piece " << piece << " columns " << a << "," << b;
        }
    }
}

// Asks for the palette at the time of the call rather than keeping a copy, so the expected colour
// comes from the current settings.
QString color_of(char face)
{
    return get_puzzle_colors(QStringLiteral("skewb")).value(QString(QChar(face)));
}

// --- the solved puzzle -----------------------------------------------------

TEST_F(SkewbModelTest, SolvedPiecesSitWhereTheirOrderSays)
{
    SkewbModel model;
    ASSERT_EQ(model.pieces.size(), 14u);
    // Listed in the order of Center, since the loop uses the same index for the normal and for the
    // piece.
    const Vec3 normals[] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        const Vec3 expected{0.8 * normals[i][0], 0.8 * normals[i][1], 0.8 * normals[i][2]};
        EXPECT_TRUE(near(model.pieces[static_cast<size_t>(i)].current_center(), expected))
            << "centre " << i;
    }
    for (const int x : {-1, 1}) {
        for (const int y : {-1, 1}) {
            for (const int z : {-1, 1}) {
                // The 0.6 is the mean of the corner's five vertices: along x they are 0, x, 0, x
                // and x, which gives 3x / 5.
                const Vec3 expected{0.6 * x, 0.6 * y, 0.6 * z};
                EXPECT_TRUE(near(model.pieces[corner(x, y, z)].current_center(), expected))
                    << x << "," << y << "," << z;
            }
        }
    }
    EXPECT_TRUE(model.is_solved());
    EXPECT_TRUE(at_home(model));
}

TEST_F(SkewbModelTest, CentresShowTheirFaceOnASquareOverDarkTriangles)
{
    SkewbModel model;
    // Same order as Center, so that letters[i] names the face of piece i.
    const char letters[] = {'U', 'D', 'F', 'B', 'R', 'L'};
    for (int i = 0; i < 6; ++i) {
        const RigidPiece& piece = model.pieces[static_cast<size_t>(i)];
        ASSERT_EQ(piece.vertices.size(), 5u);
        // Face 0 is the coloured square on vertices 0 to 3. The other four are triangles that join
        // one side of the square to vertex 4, the inner point.
        const std::vector<std::vector<int>> faces = {
            {0, 1, 2, 3}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
        EXPECT_EQ(piece.faces_indices, faces);
        const std::vector<RenderFace> drawn = piece.get_render_faces();
        ASSERT_EQ(drawn.size(), 5u);
        EXPECT_EQ(drawn[0].color, color_of(letters[i])) << letters[i];
        for (size_t f = 1; f < 5; ++f)
            EXPECT_EQ(drawn[f].color, DARK_FACE) << letters[i] << " face " << f;
        // The square's corners are the midpoints of the face's edges.
        for (const Vec3& v : drawn[0].vertices) {
            const double length = std::sqrt(geometry::dot(v, v));
            // On a cube reaching from -1 to 1, an edge midpoint such as (1, 1, 0) lies at distance
            // sqrt(1 + 1) from the middle.
            EXPECT_NEAR(length, std::sqrt(2.0), TOLERANCE) << letters[i];
        }
    }
}

TEST_F(SkewbModelTest, CornerTrianglesTakeTheColourOfTheirPlane)
{
    SkewbModel model;
    for (const int x : {-1, 1}) {
        for (const int y : {-1, 1}) {
            for (const int z : {-1, 1}) {
                const RigidPiece& piece = model.pieces[corner(x, y, z)];
                // The middle of the cube, the midpoints of the three edges that meet at this
                // corner, and the corner's tip. No turn has been made yet, so the values are exact
                // and can be compared without a tolerance.
                const std::vector<Vec3> vertices = {{0, 0, 0},
                                                    {1.0 * x, 1.0 * y, 0},
                                                    {0, 1.0 * y, 1.0 * z},
                                                    {1.0 * x, 0, 1.0 * z},
                                                    {1.0 * x, 1.0 * y, 1.0 * z}};
                EXPECT_EQ(piece.vertices, vertices);
                const std::vector<RenderFace> drawn = piece.get_render_faces();
                ASSERT_EQ(drawn.size(), 6u);
                // The first three faces lie in the z, y and x planes in that order, so the sign of
                // one coordinate picks each colour. The remaining three are inner faces and stay
                // dark.
                EXPECT_EQ(drawn[0].color, color_of(z > 0 ? 'F' : 'B'));
                EXPECT_EQ(drawn[1].color, color_of(y > 0 ? 'U' : 'D'));
                EXPECT_EQ(drawn[2].color, color_of(x > 0 ? 'R' : 'L'));
                for (size_t f = 3; f < 6; ++f)
                    EXPECT_EQ(drawn[f].color, DARK_FACE);
            }
        }
    }
}

TEST_F(SkewbModelTest, ResetReadsTheColoursAfresh)
{
    SkewbModel model;
    model.apply_move(QStringLiteral("R"));
    // The colour changes after the model was built, so the new value can reach the pieces only if
    // reset() reads the settings again.
    SettingsManager::instance().set_puzzle_color(QStringLiteral("skewb"), QStringLiteral("U"),
                                                 QStringLiteral("#123456"));
    model.reset();
    EXPECT_TRUE(at_home(model));
    EXPECT_EQ(model.pieces[U].get_render_faces()[0].color, QStringLiteral("#123456"));
    // Face 1 of a corner is the one in its y plane, which for a corner with positive y is the U
    // face.
    EXPECT_EQ(model.pieces[corner(1, 1, 1)].get_render_faces()[1].color, QStringLiteral("#123456"));
    EXPECT_TRUE(model.is_solved());
}

// --- reading moves ---------------------------------------------------------

struct TurnCase
{
    const char* move;
    const char* mode; // nullptr: the model's own (WCA)
    Vec3 axis;        // before normalising
    // Degrees about the axis. Negative is clockwise seen from the axis tip looking in, so a plain
    // corner move is -120 and its prime is +120.
    double angle;
    // Must be written in ascending order, because the test sorts only the list it gets from the
    // animation.
    std::vector<int> affected;
};

class SkewbModelTurnTest : public KestruneTest, public ::testing::WithParamInterface<TurnCase>
{
};

// Checks the described turn first and then its effect, in that order, because the model has to be
// still at home when the animation is asked for.
TEST_P(SkewbModelTurnTest, TurnsTheListedPiecesFromSolved)
{
    const TurnCase& c = GetParam();
    SkewbModel model;
    // A null pointer must become an absent optional. Turning it into a QString would pass an empty
    // mode instead of leaving the choice to the model.
    const std::optional<QString> mode =
        c.mode ? std::optional<QString>(QString::fromLatin1(c.mode)) : std::nullopt;
    const std::optional<MoveAnimation> animation =
        model.get_move_animation(QString::fromLatin1(c.move), mode);
    ASSERT_TRUE(animation.has_value());
    // A corner axis such as (1, -1, -1) has length sqrt(3), so the animation should hold about
    // (0.577, -0.577, -0.577).
    EXPECT_TRUE(near(animation->axis, geometry::normalize_vector(c.axis)));
    EXPECT_DOUBLE_EQ(animation->angle_deg, c.angle);
    EXPECT_EQ(sorted(animation->affected_pieces), c.affected);
    EXPECT_TRUE(at_home(model)) << "asking for the animation must not turn anything";

    ASSERT_TRUE(animation->on_complete);
    animation->on_complete();
    for (int i = 0; i < 14; ++i) {
        const bool turned = std::find(c.affected.begin(), c.affected.end(), i) != c.affected.end();
        // Looks at rotations rather than positions because the corner on the axis turns without
        // leaving its place: in an R turn piece 10 keeps its centre, and only its matrix changes.
        EXPECT_EQ(!near(model.pieces[static_cast<size_t>(i)].rotation, geometry::IDENTITY), turned)
            << "piece " << i;
    }
}

// The rotations x, y and z carry the whole puzzle along, centres included.
const std::vector<int> ALL = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
// A corner turn takes the corner on its axis, the three corners next to it and the three centres
// around it. For R the axis corner is (1, -1, -1) and the indices are 1, 3, 4, 6, 10, 11 and 12.
const std::vector<int> WCA_R = {
    D, B, R, corner(-1, -1, -1), corner(1, -1, -1), corner(1, -1, 1), corner(1, 1, -1)};
const std::vector<int> WCA_L = {
    D, F, L, corner(-1, -1, -1), corner(-1, -1, 1), corner(-1, 1, 1), corner(1, -1, 1)};
const std::vector<int> WCA_U = {
    U, B, L, corner(-1, -1, -1), corner(-1, 1, -1), corner(-1, 1, 1), corner(1, 1, -1)};
const std::vector<int> WCA_B = {
    D, B, L, corner(-1, -1, -1), corner(-1, -1, 1), corner(-1, 1, -1), corner(1, -1, -1)};

// Besides the plain moves, the cases fix how text is read: blanks around a move are dropped, a
// small r means R in wca, and an unknown mode name falls back to wca. In sarah the case of the
// letter matters: R turns about (1, 1, -1) and r about (1, -1, -1), which is the wca R.
INSTANTIATE_TEST_SUITE_P(Moves, SkewbModelTurnTest,
                         ::testing::Values(TurnCase{"R", nullptr, {1, -1, -1}, -120, WCA_R},
                                           TurnCase{"R'", "wca", {1, -1, -1}, 120, WCA_R},
                                           TurnCase{"  R \t", "wca", {1, -1, -1}, -120, WCA_R},
                                           TurnCase{"r", "wca", {1, -1, -1}, -120, WCA_R},
                                           TurnCase{"L", "wca", {-1, -1, 1}, -120, WCA_L},
                                           TurnCase{"U'", "wca", {-1, 1, -1}, 120, WCA_U},
                                           TurnCase{"b", "wca", {-1, -1, -1}, -120, WCA_B},
                                           TurnCase{"R", "anything else", {1, -1, -1}, -120, WCA_R},
                                           TurnCase{"R",
                                                    "sarah",
                                                    {1, 1, -1},
                                                    -120,
                                                    {U, B, R, corner(-1, 1, -1), corner(1, -1, -1),
                                                     corner(1, 1, -1), corner(1, 1, 1)}},
                                           TurnCase{"r", "sarah", {1, -1, -1}, -120, WCA_R},
                                           TurnCase{"L'",
                                                    "sarah",
                                                    {-1, 1, 1},
                                                    120,
                                                    {U, F, L, corner(-1, -1, 1), corner(-1, 1, -1),
                                                     corner(-1, 1, 1), corner(1, 1, 1)}},
                                           TurnCase{"l", "sarah", {-1, -1, 1}, -120, WCA_L},
                                           TurnCase{"F",
                                                    "sarah",
                                                    {1, 1, 1},
                                                    -120,
                                                    {U, F, R, corner(-1, 1, 1), corner(1, -1, 1),
                                                     corner(1, 1, -1), corner(1, 1, 1)}},
                                           TurnCase{"f'",
                                                    "sarah",
                                                    {1, -1, 1},
                                                    120,
                                                    {D, F, R, corner(-1, -1, 1), corner(1, -1, -1),
                                                     corner(1, -1, 1), corner(1, 1, 1)}},
                                           TurnCase{"B", "sarah", {-1, 1, -1}, -120, WCA_U},
                                           TurnCase{"b", "sarah", {-1, -1, -1}, -120, WCA_B},
                                           TurnCase{"x", nullptr, {1, 0, 0}, -90, ALL},
                                           TurnCase{"x'", "sarah", {1, 0, 0}, 90, ALL},
                                           TurnCase{"y", "wca", {0, 1, 0}, -90, ALL},
                                           TurnCase{"y'", nullptr, {0, 1, 0}, 90, ALL},
                                           TurnCase{"z", "sarah", {0, 0, 1}, -90, ALL},
                                           TurnCase{"z'", nullptr, {0, 0, 1}, 90, ALL}));

struct NonMoveCase
{
    const char* move;
    const char* mode;
};

class SkewbModelNonMoveTest : public KestruneTest, public ::testing::WithParamInterface<NonMoveCase>
{
};

// Text that is no move must give no animation and a false return, and must leave the pieces alone.
TEST_P(SkewbModelNonMoveTest, ChangesNothingAndHasNoAnimation)
{
    SkewbModel model;
    model.apply_move(QStringLiteral("R")); // not solved, so any change shows
    // A copy taken after the R, so the comparison at the end is with the mixed state and not with
    // a solved one.
    const SkewbModel before = model;
    const QString move = QString::fromLatin1(GetParam().move);
    const std::optional<QString> mode = QString::fromLatin1(GetParam().mode);
    EXPECT_FALSE(model.get_move_animation(move, mode).has_value());
    EXPECT_FALSE(model.apply_move(move, mode));
    // True even for text that turns nothing, so this answer must not be taken as a promise that
    // apply_move will return true.
    EXPECT_TRUE(model.is_move_valid(move));
    EXPECT_TRUE(same_state(model, before));
}

// Double turns, two letters at once, a lone prime and blank text are refused in the modes listed.
// Rotation letters must be small, unlike corner letters in wca, and F and D are no wca moves while
// U and d are no sarah moves.
INSTANTIATE_TEST_SUITE_P(Moves, SkewbModelNonMoveTest,
                         ::testing::Values(NonMoveCase{"x2", "wca"}, NonMoveCase{"y2", "sarah"},
                                           NonMoveCase{"z2'", "wca"}, NonMoveCase{"X", "wca"},
                                           NonMoveCase{"F", "wca"}, NonMoveCase{"D'", "wca"},
                                           NonMoveCase{"R2", "wca"}, NonMoveCase{"RU", "wca"},
                                           NonMoveCase{"U", "sarah"}, NonMoveCase{"d", "sarah"},
                                           NonMoveCase{"", "wca"}, NonMoveCase{"   ", "sarah"},
                                           NonMoveCase{"'", "wca"}, NonMoveCase{"/", "wca"}));

// A turn's direction, seen by where one piece goes from solved.
struct DirectionCase
{
    const char* move;
    // An index into model.pieces, from Center or corner().
    int piece;
    Vec3 center;
};

class SkewbModelDirectionTest : public KestruneTest,
                                public ::testing::WithParamInterface<DirectionCase>
{
};

// The piece lists cannot tell a turn from its inverse, since both move the same seven pieces.
// Following one piece to its new place pins down the sense of rotation.
TEST_P(SkewbModelDirectionTest, PieceLandsWhereExpected)
{
    SkewbModel model;
    ASSERT_TRUE(model.apply_move(QString::fromLatin1(GetParam().move)));
    EXPECT_TRUE(near(model.pieces[static_cast<size_t>(GetParam().piece)].current_center(),
                     GetParam().center));
}

// Worked through for x: -90 degrees about the x axis sends (x, y, z) to (x, z, -y), so the F
// centre goes from (0, 0, 0.8) to (0, 0.8, 0). R sends (x, y, z) to (-y, z, -x), which takes
// corner (1, 1, -1) to (-1, -1, -1).
INSTANTIATE_TEST_SUITE_P(
    Moves, SkewbModelDirectionTest,
    ::testing::Values(DirectionCase{"x", F, {0, 0.8, 0}}, // as R: the front goes up
                      DirectionCase{"x'", F, {0, -0.8, 0}},
                      DirectionCase{"y", F, {-0.8, 0, 0}}, // as U: the front goes left
                      DirectionCase{"y'", F, {0.8, 0, 0}},
                      DirectionCase{"z", U, {0.8, 0, 0}}, // as F: the top goes right
                      DirectionCase{"z'", U, {-0.8, 0, 0}},
                      // Clockwise seen from outside the corner (1,-1,-1): R to B to D.
                      DirectionCase{"R", R, {0, 0, -0.8}}, DirectionCase{"R", B, {0, -0.8, 0}},
                      DirectionCase{"R", D, {0.8, 0, 0}}, DirectionCase{"R'", R, {0, -0.8, 0}},
                      DirectionCase{"R", corner(1, 1, -1), {-0.6, -0.6, -0.6}}));

// --- sequences -------------------------------------------------------------

struct SequenceCase
{
    // Separated by exactly one blank. A second blank would yield an empty move, which apply_move
    // refuses, and the test would stop there.
    const char* moves;
    const char* mode;
};

class SkewbModelIdentityTest : public KestruneTest,
                               public ::testing::WithParamInterface<SequenceCase>
{
};

// Starts from a mixed puzzle, so the sequence has to restore arbitrary orientations and not just
// the solved one. Three corner turns make 360 degrees, as do four rotations of 90.
TEST_P(SkewbModelIdentityTest, GivesBackTheStartingState)
{
    SkewbModel model;
    model.apply_scramble(QStringLiteral("R U' B L' U R'"));
    const SkewbModel start = model;
    // The moves below are applied without a mode of their own, so this setting decides how they
    // are read.
    model.set_notation_mode(QString::fromLatin1(GetParam().mode));
    const QStringList moves = QString::fromLatin1(GetParam().moves).split(QLatin1Char(' '));
    for (const QString& move : moves)
        ASSERT_TRUE(model.apply_move(move)) << move.toStdString();
    EXPECT_TRUE(same_state(model, start)) << GetParam().moves;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, SkewbModelIdentityTest,
    ::testing::Values(SequenceCase{"R R R", "wca"}, SequenceCase{"R R'", "wca"},
                      SequenceCase{"R' R", "wca"}, SequenceCase{"L' L' L'", "wca"},
                      SequenceCase{"x x x x", "wca"}, SequenceCase{"y' y' y' y'", "wca"},
                      SequenceCase{"z z'", "sarah"}, SequenceCase{"f f f", "sarah"},
                      SequenceCase{"B' B' B'", "sarah"}));

struct SolvedCase
{
    const char* scramble;
    bool solved;
};

class SkewbModelSolvedTest : public KestruneTest, public ::testing::WithParamInterface<SolvedCase>
{
};

// Solved means that the faces are uniform, whichever way the puzzle is held.
TEST_P(SkewbModelSolvedTest, ColourNeutral)
{
    SkewbModel model;
    model.apply_scramble(QString::fromLatin1(GetParam().scramble));
    EXPECT_EQ(model.is_solved(), GetParam().solved) << GetParam().scramble;
}

// In "x R y' R' x'" the y' carries the pieces round, so R' acts on a different corner and does not
// undo R. "F D" counts as solved because neither letter is a wca move and both are passed over.
INSTANTIATE_TEST_SUITE_P(Scrambles, SkewbModelSolvedTest,
                         ::testing::Values(SolvedCase{"", true}, SolvedCase{"y'", true},
                                           SolvedCase{"x z' y y", true}, SolvedCase{"R", false},
                                           SolvedCase{"B'", false}, SolvedCase{"x R", false},
                                           SolvedCase{"R R'", true},
                                           SolvedCase{"x R y' R' x'", false},
                                           SolvedCase{"x y R R' y' z", true},
                                           SolvedCase{"R U", false}, SolvedCase{"F D", true}));

TEST_F(SkewbModelTest, SolvedAfterARotationEvenThoughColoursMoved)
{
    SkewbModel model;
    model.apply_move(QStringLiteral("y'"));
    // Makes sure the rotation really moved the pieces; otherwise the next check would only repeat
    // the solved case.
    ASSERT_FALSE(at_home(model));
    EXPECT_TRUE(model.is_solved());
    model.apply_move(QStringLiteral("L"));
    EXPECT_FALSE(model.is_solved());
}

// --- notation modes --------------------------------------------------------

TEST_F(SkewbModelTest, NotationModeDecidesMovesWithoutOne)
{
    SkewbModel model;
    EXPECT_EQ(model.notation_mode(), QStringLiteral("wca"));
    EXPECT_EQ(sorted(model.get_move_animation(QStringLiteral("R"))->affected_pieces), WCA_R);
    EXPECT_FALSE(model.get_move_animation(QStringLiteral("F")).has_value());

    model.set_notation_mode(QStringLiteral("sarah"));
    EXPECT_EQ(model.notation_mode(), QStringLiteral("sarah"));
    EXPECT_EQ(sorted(model.get_move_animation(QStringLiteral("r"))->affected_pieces), WCA_R);
    // The same letter in capitals now turns about another corner, so a reader that ignored case in
    // this mode would be caught here.
    EXPECT_NE(sorted(model.get_move_animation(QStringLiteral("R"))->affected_pieces), WCA_R);
    EXPECT_TRUE(model.get_move_animation(QStringLiteral("F")).has_value());
    EXPECT_FALSE(model.get_move_animation(QStringLiteral("U")).has_value());
}

struct ExplicitModeCase
{
    const char* model_mode;
    const char* passed_mode;
    const char* move;
    std::vector<int> affected;
};

class SkewbModelExplicitModeTest : public KestruneTest,
                                   public ::testing::WithParamInterface<ExplicitModeCase>
{
};

// The model is set to one notation and the call passes the other, for both the description of the
// turn and the turn itself.
TEST_P(SkewbModelExplicitModeTest, PassedModeWins)
{
    const ExplicitModeCase& c = GetParam();
    SkewbModel model;
    model.set_notation_mode(QString::fromLatin1(c.model_mode));
    const QString move = QString::fromLatin1(c.move);
    const QString passed = QString::fromLatin1(c.passed_mode);
    EXPECT_EQ(sorted(model.get_move_animation(move, passed)->affected_pieces), c.affected);

    ASSERT_TRUE(model.apply_move(move, passed));
    // apply_move has to follow the passed mode as well, so its effect is checked on the pieces and
    // not only through the animation.
    for (int i = 0; i < 14; ++i) {
        const bool turned = std::find(c.affected.begin(), c.affected.end(), i) != c.affected.end();
        EXPECT_EQ(!near(model.pieces[static_cast<size_t>(i)].rotation, geometry::IDENTITY), turned)
            << "piece " << i;
    }
}

// U with a sarah model is telling because sarah has no U: if the model's own mode won, there would
// be no animation at all. B with a wca model would turn WCA_B instead of WCA_U.
INSTANTIATE_TEST_SUITE_P(Modes, SkewbModelExplicitModeTest,
                         ::testing::Values(ExplicitModeCase{"sarah", "wca", "R", WCA_R},
                                           ExplicitModeCase{"sarah", "wca", "U", WCA_U},
                                           ExplicitModeCase{"wca", "sarah", "B", WCA_U},
                                           ExplicitModeCase{"wca", "sarah", "l", WCA_L},
                                           ExplicitModeCase{"wca",
                                                            "sarah",
                                                            "R",
                                                            {U, B, R, corner(-1, 1, -1),
                                                             corner(1, -1, -1), corner(1, 1, -1),
                                                             corner(1, 1, 1)}}));

TEST_F(SkewbModelTest, RecordedMovesReplayInTheirOwnNotationAfterTheSettingChanges)
{
    // Includes f' and F, which wca does not know, and R and B, which turn other corners there, so
    // a replay in the wrong notation cannot pass unnoticed.
    const QStringList recorded = {"R", "f'", "b", "x", "L'", "B", "r'", "y'", "F"};
    SkewbModel live;
    live.set_notation_mode(QStringLiteral("sarah"));
    for (const QString& move : recorded)
        ASSERT_TRUE(live.apply_move(move)) << move.toStdString();
    ASSERT_FALSE(live.is_solved());

    // The user has switched to WCA since; the recording keeps its notation.
    SkewbModel replay;
    replay.set_notation_mode(QStringLiteral("wca"));
    for (const QString& move : recorded) {
        const std::optional<MoveAnimation> animation =
            replay.get_move_animation(move, QStringLiteral("sarah"));
        ASSERT_TRUE(animation.has_value()) << move.toStdString();
        // Completes the turn before the next animation is asked for, so the moves build on one
        // another as they did live.
        animation->on_complete();
    }
    EXPECT_TRUE(same_state(replay, live));
    // A mode passed with a move counts for that call only and leaves the model's setting as it
    // was.
    EXPECT_EQ(replay.notation_mode(), QStringLiteral("wca"));
}

TEST_F(SkewbModelTest, ScramblesAreReadInWcaWhateverTheMode)
{
    SkewbModel wca;
    // Tabs, line breaks and runs of blanks separate moves just as single blanks do.
    wca.apply_scramble(QStringLiteral("  R U'\tB\nL' R  "));
    SkewbModel sarah;
    sarah.set_notation_mode(QStringLiteral("sarah"));
    sarah.apply_scramble(QStringLiteral("R U' B L' R"));
    EXPECT_TRUE(same_state(wca, sarah));

    // A third model built move by move shows that a scramble equals its moves applied in order
    // from solved.
    SkewbModel by_move;
    for (const char* move : {"R", "U'", "B", "L'", "R"})
        by_move.apply_move(QString::fromLatin1(move), QStringLiteral("wca"));
    EXPECT_TRUE(same_state(wca, by_move));
    EXPECT_FALSE(wca.is_solved());
}

// --- drawing ---------------------------------------------------------------

TEST_F(SkewbModelTest, RenderFacesTurnOnlyTheAnimatedPieces)
{
    SkewbModel model;
    model.apply_scramble(QStringLiteral("U L'"));
    const std::optional<MoveAnimation> animation = model.get_move_animation(QStringLiteral("R"));
    ASSERT_TRUE(animation.has_value());

    // Taken before on_complete, so it holds the state the turn starts from.
    const std::vector<RenderFace> still = model.get_render_faces(false, {}, 0.0, {});
    // Six centres with 5 faces and eight corners with 6 make 30 + 48 = 78.
    ASSERT_EQ(still.size(), 6u * 5u + 8u * 6u);
    const std::vector<RenderFace> halfway = model.get_render_faces(
        true, animation->axis, animation->angle_deg / 2, animation->affected_pieces);
    const std::vector<RenderFace> full = model.get_render_faces(
        true, animation->axis, animation->angle_deg, animation->affected_pieces);
    // Commits the turn. From here on the drawing without animation must match what the full angle
    // showed before, or the picture would jump when an animation ends.
    animation->on_complete();
    const std::vector<RenderFace> after = model.get_render_faces(false, {}, 0.0, {});

    // Runs through the flat list of faces alongside the nested loops, which relies on faces being
    // drawn in piece order and, within a piece, in face order.
    size_t face = 0;
    for (size_t piece = 0; piece < model.pieces.size(); ++piece) {
        const bool turning =
            std::find(animation->affected_pieces.begin(), animation->affected_pieces.end(),
                      static_cast<int>(piece)) != animation->affected_pieces.end();
        for (size_t f = 0; f < model.pieces[piece].faces_indices.size(); ++f, ++face) {
            EXPECT_EQ(full[face].color, after[face].color);
            for (size_t v = 0; v < after[face].vertices.size(); ++v) {
                EXPECT_TRUE(near(full[face].vertices[v], after[face].vertices[v]));
                // The cross product with the axis vanishes for points on the axis line, such as
                // the middle of the cube or the tip of the turned corner. These stay put even
                // though their piece is turning.
                const bool on_axis =
                    near(geometry::cross(still[face].vertices[v], animation->axis), {0, 0, 0});
                EXPECT_EQ(near(halfway[face].vertices[v], still[face].vertices[v]),
                          !turning || on_axis)
                    << "piece " << piece;
            }
        }
    }
    // Shows that the loops visited the whole list and that no faces are left over.
    EXPECT_EQ(face, after.size());
}

// --- long runs -------------------------------------------------------------

TEST_F(SkewbModelTest, RandomScrambleFollowedByItsReverseIsSolved)
{
    // A fixed seed gives the same scramble in each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    const QStringList letters = {"R", "L", "U", "B"};
    QStringList scramble;
    for (int i = 0; i < 200; ++i) {
        QString move = letters[static_cast<int>(random() % 4)];
        if (random() % 2)
            move += QLatin1Char('\'');
        scramble << move;
    }
    SkewbModel model;
    model.set_notation_mode(QStringLiteral("sarah")); // scrambles stay WCA
    model.apply_scramble(scramble.join(QLatin1Char(' ')));
    EXPECT_FALSE(model.is_solved());

    // Undoing needs the reverse order as well as the inverse moves: "R U'" is undone by "U R'".
    QStringList reverse;
    for (auto it = scramble.crbegin(); it != scramble.crend(); ++it)
        reverse << inverse(*it);
    model.apply_scramble(reverse.join(QLatin1Char(' ')));
    EXPECT_TRUE(model.is_solved());
    // More than solved: with the inverse applied in full, no rotation of the whole puzzle may
    // remain either.
    EXPECT_TRUE(at_home(model));
}

TEST_F(SkewbModelTest, TenThousandRandomMovesKeepRotationsOrthonormal)
{
    std::mt19937 random(7);
    const QStringList wca = {"R", "L", "U", "B", "R'", "L'", "U'", "B'"};
    const QStringList sarah = {"R", "r", "L", "l", "F", "f", "B", "b", "R'", "f'"};
    const QStringList rotations = {"x", "x'", "y", "y'", "z", "z'"};
    SkewbModel model;
    for (int i = 0; i < 10000; ++i) {
        // Mixes both notations with whole rotations. The rotations pass no mode because x, y and z
        // mean the same in both.
        switch (random() % 3) {
        case 0: model.apply_move(wca[static_cast<int>(random() % wca.size())], "wca"); break;
        case 1: model.apply_move(sarah[static_cast<int>(random() % sarah.size())], "sarah"); break;
        default: model.apply_move(rotations[static_cast<int>(random() % rotations.size())]);
        }
    }
    for (size_t i = 0; i < model.pieces.size(); ++i)
        expect_orthonormal(model.pieces[i].rotation, static_cast<int>(i));
    // Still a rigid puzzle: every centre sits on a face, every corner on a corner.
    for (size_t i = 0; i < model.pieces.size(); ++i) {
        const Vec3 c = model.pieces[i].current_center();
        // Turns must keep the distance from the middle: 0.8 for a centre and 0.6 * sqrt(3), about
        // 1.039, for a corner.
        EXPECT_NEAR(std::sqrt(geometry::dot(c, c)), i < 6 ? 0.8 : 0.6 * std::sqrt(3.0), 1e-6);
    }
}

} // namespace
