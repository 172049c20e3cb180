/*
 * Checks the pyraminx model as geometry: fourteen rigid pieces with triangular stickers, turned by
 * thirds about the corners of a tetrahedron centred on the origin. Corner positions, face normals
 * and the piece table are worked out here independently, so an error in the model is not repeated
 * in the expected values. pose() flattens what would be drawn into a list of points in piece
 * order, and move tests compare such lists before and after a turn. The piece table also fixes the
 * numbering that the later index lists depend on.
 */
#include "puzzle/pyraminx_model.h"
#include "puzzle/scramble_generator.h"
#include "settings/settings_manager.h"
#include "support/kestrune_test.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using PyraminxModelTest = KestruneTest;

// Distance from the centre to a corner of a regular tetrahedron with edge 3, about 1.837. The base
// lies a third of that below the centre, so the whole height is 4H / 3, about 2.449.
const double H = 3.0 * std::sqrt(6.0) / 4.0;

// The four corners, written out here rather than taken from the model.
Vec3 corner(char name)
{
    // A base radius of sqrt(3) puts the three lower corners 3 apart, equal to their distance from
    // U.
    const double radius = std::sqrt(3.0);
    auto base = [&](double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        return Vec3{radius * std::cos(a), -H / 3.0, radius * std::sin(a)};
    };
    switch (name) {
    case 'U': return {0.0, H, 0.0};
    case 'L': return base(150.0);
    case 'R': return base(30.0);
    default: return base(270.0);
    }
}

Vec3 unit(const Vec3& v)
{
    const double length = std::sqrt(geometry::dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Compares by component and includes the limit itself, so a tolerance of 0.0 asks for exact
// equality.
bool near(const Vec3& a, const Vec3& b, double tolerance)
{
    return std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance &&
           std::abs(a[2] - b[2]) <= tolerance;
}

// Every drawn corner of every sticker, in piece order.
std::vector<Vec3> pose(const PyraminxModel& model)
{
    // Drawn with the animation off, so the points show the pieces where completed turns have left
    // them.
    std::vector<Vec3> points;
    for (const RenderFace& face : model.get_render_faces(false, {}, 0.0, {}))
        points.insert(points.end(), face.vertices.begin(), face.vertices.end());
    return points;
}

// Answers without failing the test, for the place where two poses must differ.
bool same_pose(const std::vector<Vec3>& a, const std::vector<Vec3>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!near(a[i], b[i], 1e-9))
            return false;
    }
    return true;
}

// Names the first point that differs. An ASSERT here only leaves this helper, so the calling test
// runs on after a failure.
void expect_same_pose(const std::vector<Vec3>& actual, const std::vector<Vec3>& expected,
                      const std::string& context)
{
    ASSERT_EQ(actual.size(), expected.size()) << context;
    for (size_t i = 0; i < actual.size(); ++i) {
        ASSERT_TRUE(near(actual[i], expected[i], 1e-9)) << context << ", point " << i;
    }
}

// Reverses the order and flips each prime: U l' becomes l U'. This needs moves whose prime, if
// there is one, comes last.
QString inverse(const QString& scramble)
{
    QStringList moves = scramble.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::reverse(moves.begin(), moves.end());
    for (QString& move : moves)
        move = move.endsWith(QLatin1Char('\'')) ? move.chopped(1) : move + QLatin1Char('\'');
    return moves.join(QLatin1Char(' '));
}

std::vector<int> sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// The pieces in order, with their kind and the faces their stickers lie on.
struct PieceCase
{
    // For a tip, character 4 is its corner: tip_U has U there. The test of the stickers relies on
    // this.
    const char* id;
    const char* type;
    const char* faces;
};

// The position in this table is the piece's index in the model: edge_B_L is 13. Four tips and four
// centers with three stickers each and six edges with two make 36, nine per face. The order of the
// letters is the order of the stickers.
const PieceCase PIECES[] = {
    {"tip_U", "tip", "FRL"},       {"tip_L", "tip", "FLD"},       {"tip_R", "tip", "FRD"},
    {"edge_L_U", "edge", "FL"},    {"edge_R_U", "edge", "FR"},    {"edge_L_R", "edge", "FD"},
    {"center_U", "center", "FRL"}, {"center_L", "center", "FLD"}, {"center_R", "center", "FRD"},
    {"tip_B", "tip", "RLD"},       {"edge_B_U", "edge", "RL"},    {"edge_B_R", "edge", "RD"},
    {"center_B", "center", "RLD"}, {"edge_B_L", "edge", "LD"},
};

// The outward unit normal of each face: away from its opposite corner.
Vec3 face_normal(char face)
{
    const char opposite = face == 'F' ? 'B' : face == 'R' ? 'L' : face == 'L' ? 'R' : 'U';
    const Vec3 c = corner(opposite);
    // The centre is the origin, so the direction away from a corner is that corner negated, and it
    // meets the opposite face at a right angle.
    return unit({-c[0], -c[1], -c[2]});
}

TEST_F(PyraminxModelTest, PiecesComeInOrderWithTheirStickers)
{
    SettingsManager& settings = SettingsManager::instance();
    const QMap<QString, QString> colors = settings.get_puzzle_colors("pyraminx");
    PyraminxModel model;
    ASSERT_EQ(model.pieces.size(), std::size(PIECES));
    ASSERT_EQ(model.piece_info.size(), std::size(PIECES));
    const double inradius = H / 3.0;
    for (size_t p = 0; p < std::size(PIECES); ++p) {
        const PieceCase& expected = PIECES[p];
        const RigidPiece& piece = model.pieces[p];
        SCOPED_TRACE(expected.id);
        EXPECT_EQ(model.piece_info[p].id, expected.id);
        EXPECT_EQ(model.piece_info[p].type, expected.type);
        const QString faces = QLatin1String(expected.faces);
        ASSERT_EQ(piece.faces_indices.size(), static_cast<size_t>(faces.size()));
        ASSERT_EQ(piece.face_colors.size(), static_cast<size_t>(faces.size()));
        // Stickers share no vertices: each has three of its own, so sticker f uses the indices 3f
        // to 3f + 2.
        ASSERT_EQ(piece.vertices.size(), 3 * static_cast<size_t>(faces.size()));
        for (int f = 0; f < faces.size(); ++f) {
            const char face = faces[f].toLatin1();
            EXPECT_EQ(piece.face_colors[static_cast<size_t>(f)], colors.value(QString(face)));
            const std::vector<int>& indices = piece.faces_indices[static_cast<size_t>(f)];
            EXPECT_EQ(indices, (std::vector<int>{3 * f, 3 * f + 1, 3 * f + 2}));
            // A sticker lies on its face's plane, one ninth of the face in size.
            for (const int index : indices) {
                // The dot product with the unit normal is the distance from the centre along it,
                // which on the face's plane is the inradius H / 3.
                EXPECT_NEAR(
                    geometry::dot(piece.vertices[static_cast<size_t>(index)], face_normal(face)),
                    inradius, 1e-9);
            }
            const Vec3& a = piece.vertices[static_cast<size_t>(indices[0])];
            const Vec3& b = piece.vertices[static_cast<size_t>(indices[1])];
            const Vec3& c = piece.vertices[static_cast<size_t>(indices[2])];
            // Half the length of the cross product of two sides is the triangle's area. Side 1
            // gives sqrt(3) / 4, about 0.433, and a face of side 3 holds nine of these.
            const Vec3 n = geometry::cross({b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                                           {c[0] - a[0], c[1] - a[1], c[2] - a[2]});
            const double area = std::sqrt(geometry::dot(n, n)) / 2.0;
            EXPECT_NEAR(area, std::sqrt(3.0) / 4.0, 1e-9); // equilateral, side 1
        }
        // A tip's stickers, and no other piece's, meet at its corner of the puzzle.
        for (const char c : {'U', 'L', 'R', 'B'}) {
            const bool at_corner =
                std::any_of(piece.vertices.begin(), piece.vertices.end(),
                            [&](const Vec3& v) { return near(v, corner(c), 1e-9); });
            const bool tip_there =
                QLatin1String(expected.type) == QLatin1String("tip") && expected.id[4] == c;
            EXPECT_EQ(at_corner, tip_there) << c;
        }
        // The vertices above were checked as stored, without adding a position, so it has to be
        // exactly zero.
        EXPECT_TRUE(near(piece.position, {0.0, 0.0, 0.0}, 0.0));
    }
    EXPECT_TRUE(model.is_solved());
}

TEST_F(PyraminxModelTest, ResetTakesTheColoursOfThatMoment)
{
    SettingsManager& settings = SettingsManager::instance();
    PyraminxModel model;
    EXPECT_EQ(model.pieces[0].face_colors[0], "#00FF00"); // tip_U on F, the default green
    settings.puzzle_colors["pyraminx"]["F"] = "#123456";
    settings.puzzle_colors["pyraminx"]["D"] = "#654321";
    // A change of the settings must not show in an existing model until reset() reads them again.
    EXPECT_EQ(model.pieces[0].face_colors[0], "#00FF00");
    // A turn before the reset lets the checks below show that reset() restores the pose as well as
    // the colours.
    model.apply_move("U");
    model.reset();
    EXPECT_TRUE(model.is_solved());
    EXPECT_EQ(model.pieces[0].face_colors[0], "#123456");
    EXPECT_EQ(model.pieces[13].face_colors[1], "#654321"); // edge_B_L on D
    EXPECT_EQ(model.pieces[13].face_colors[0], "#FF0000"); // on L, unchanged
    EXPECT_TRUE(near(model.pieces[0].rotation[0], {1.0, 0.0, 0.0}, 0.0));
}

struct MoveCase
{
    const char* move;
    char axis;
    // Degrees about the axis from the centre to the corner; a plain move is -120 and its prime
    // 120.
    double angle;
    std::vector<int> pieces;
};

// GoogleTest finds this by argument type and prints the move instead of the raw bytes of the
// struct.
void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << '"' << c.move << '"';
}

class PyraminxModelMoveTest : public KestruneTest, public ::testing::WithParamInterface<MoveCase>
{
};

const std::vector<int> ALL = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

TEST_P(PyraminxModelMoveTest, TakesItsPiecesAboutItsCorner)
{
    const MoveCase& c = GetParam();
    PyraminxModel model;
    const std::vector<Vec3> before = pose(model);
    const std::optional<MoveAnimation> animation = model.get_move_animation(c.move);
    ASSERT_TRUE(animation.has_value());
    EXPECT_EQ(sorted(animation->affected_pieces), c.pieces);
    EXPECT_TRUE(near(animation->axis, unit(corner(c.axis)), 1e-12));
    EXPECT_DOUBLE_EQ(animation->angle_deg, c.angle);
    // Asking changes nothing; the completion turns exactly the listed pieces.
    expect_same_pose(pose(model), before, "after asking");
    ASSERT_TRUE(animation->on_complete);
    animation->on_complete();
    const std::vector<Vec3> after = pose(model);
    // Runs through the flat pose across all pieces. It advances in the loop header, so it stays in
    // step even when the || below skips the call of near().
    size_t point = 0;
    for (size_t p = 0; p < model.pieces.size(); ++p) {
        const bool turned = std::count(c.pieces.begin(), c.pieces.end(), static_cast<int>(p)) > 0;
        bool moved = false;
        for (size_t k = 0; k < model.pieces[p].vertices.size(); ++k, ++point)
            moved = moved || !near(after[point], before[point], 1e-9);
        EXPECT_EQ(moved, turned) << "piece " << p;
    }
    // The last frame of the animation is the state the completion leaves.
    PyraminxModel animated;
    // Drawn from a second, untouched model at the full angle. It must match the completed turn, or
    // the picture would jump when the animation ends.
    std::vector<Vec3> frame;
    for (const RenderFace& face : animated.get_render_faces(
             true, animation->axis, animation->angle_deg, animation->affected_pieces))
        frame.insert(frame.end(), face.vertices.begin(), face.vertices.end());
    expect_same_pose(frame, after, "last frame");
}

// A capital takes a corner's tip, center and three edges, for U the pieces 0, 6, 3, 4 and 10; a
// small letter takes the tip alone; brackets turn all fourteen. Inside brackets U and u mean the
// same, and a prime may stand inside or outside.
INSTANTIATE_TEST_SUITE_P(
    PyraminxModel, PyraminxModelMoveTest,
    ::testing::Values(
        MoveCase{"U", 'U', -120.0, {0, 3, 4, 6, 10}}, MoveCase{"U'", 'U', 120.0, {0, 3, 4, 6, 10}},
        MoveCase{"L", 'L', -120.0, {1, 3, 5, 7, 13}}, MoveCase{"R'", 'R', 120.0, {2, 4, 5, 8, 11}},
        MoveCase{"B", 'B', -120.0, {9, 10, 11, 12, 13}}, MoveCase{"u", 'U', -120.0, {0}},
        MoveCase{"u'", 'U', 120.0, {0}}, MoveCase{"l", 'L', -120.0, {1}},
        MoveCase{"r", 'R', -120.0, {2}}, MoveCase{"b'", 'B', 120.0, {9}},
        MoveCase{"[u]", 'U', -120.0, ALL}, MoveCase{"[u]'", 'U', 120.0, ALL},
        MoveCase{"[u']", 'U', 120.0, ALL}, MoveCase{"[U]", 'U', -120.0, ALL},
        MoveCase{"[b]", 'B', -120.0, ALL}, MoveCase{"  R  ", 'R', -120.0, {2, 4, 5, 8, 11}}));

class PyraminxModelNoMoveTest : public KestruneTest,
                                public ::testing::WithParamInterface<const char*>
{
};

TEST_P(PyraminxModelNoMoveTest, TurnsNothing)
{
    PyraminxModel model;
    // Starts from a turned puzzle, so a refused token that put it back to solved would be noticed.
    model.apply_move("L");
    const std::vector<Vec3> before = pose(model);
    EXPECT_FALSE(model.get_move_animation(GetParam()).has_value());
    EXPECT_FALSE(model.apply_move(GetParam()));
    expect_same_pose(pose(model), before, GetParam());
}

// Turns are named after the corners U, L, R and B, so the faces D and F name none. Double turns,
// wide moves and brackets that are unmatched, empty or overfull are refused as well.
INSTANTIATE_TEST_SUITE_P(PyraminxModel, PyraminxModelNoMoveTest,
                         ::testing::Values("U2", "D", "F", "d", "x", "", "   ", "'", "UU", "Uw",
                                           "[d]", "[]", "[ul]", "[u", "u]", "[x]'"));

TEST_F(PyraminxModelTest, NotationModeIsIgnored)
{
    PyraminxModel model;
    for (const char* move : {"U", "b'", "[l]"}) {
        const auto plain = model.get_move_animation(move);
        const auto wca = model.get_move_animation(move, QStringLiteral("wca"));
        const auto sarah = model.get_move_animation(move, QStringLiteral("sarah"));
        ASSERT_TRUE(plain && wca && sarah) << move;
        EXPECT_EQ(wca->affected_pieces, plain->affected_pieces) << move;
        EXPECT_EQ(sarah->affected_pieces, plain->affected_pieces) << move;
        EXPECT_EQ(sarah->angle_deg, plain->angle_deg) << move;
    }
}

struct SolvedCase
{
    const char* moves;
    bool solved;
};

void PrintTo(const SolvedCase& c, std::ostream* os)
{
    *os << '"' << c.moves << '"';
}

class PyraminxModelSolvedTest : public KestruneTest,
                                public ::testing::WithParamInterface<SolvedCase>
{
};

TEST_P(PyraminxModelSolvedTest, SolvedAfter)
{
    PyraminxModel model;
    model.apply_scramble(GetParam().moves);
    EXPECT_EQ(model.is_solved(), GetParam().solved);
}

// Rotations leave the puzzle solved, as each face still shows one colour. After [r], U takes the
// pieces that L took before, so L' undoes it and U' does not. In U2 D F no token is a move, so
// nothing turns. Tabs and line breaks separate moves just as spaces do.
INSTANTIATE_TEST_SUITE_P(
    PyraminxModel, PyraminxModelSolvedTest,
    ::testing::Values(SolvedCase{"", true}, SolvedCase{"[r]", true}, SolvedCase{"r", false},
                      SolvedCase{"[u]", true}, SolvedCase{"[u] [l]' [b] [r]", true},
                      SolvedCase{"U", false}, SolvedCase{"u", false}, SolvedCase{"b'", false},
                      SolvedCase{"U U U", true}, SolvedCase{"U U'", true},
                      SolvedCase{"u u u", true}, SolvedCase{"[u] [u] [u]", true},
                      SolvedCase{"U L U' L'", false}, SolvedCase{"[r] U U'", true},
                      SolvedCase{"[r] U [r]' L'", true}, SolvedCase{"[r] U [r]' U'", false},
                      SolvedCase{"R [b] R'", false}, SolvedCase{"[u] U' [u]' U", true},
                      SolvedCase{"U2 D F", true}, SolvedCase{"U  \t L\n L' U'", true}));

TEST_F(PyraminxModelTest, MovesTakeThePiecesWhereTheyAreNow)
{
    // [r] carries the pieces at L up to U, so U then takes what L took before.
    PyraminxModel model;
    model.apply_move("[r]");
    const auto layers = model.get_move_animation("U");
    const auto tip = model.get_move_animation("u");
    ASSERT_TRUE(layers && tip);
    EXPECT_EQ(sorted(layers->affected_pieces), (std::vector<int>{1, 3, 5, 7, 13}));
    EXPECT_EQ(tip->affected_pieces, std::vector<int>{1});
    // A tip turned away from home is still found at its new corner.
    model.reset();
    model.apply_move("u");
    model.apply_move("U'");
    EXPECT_EQ(model.get_move_animation("u")->affected_pieces, std::vector<int>{0});
}

TEST_F(PyraminxModelTest, EveryTurnHasPeriodThreeAndItsPrimeUndoesIt)
{
    PyraminxModel model;
    model.apply_scramble("U l R' b B [r] L'");
    const std::vector<Vec3> start = pose(model);
    for (const char* move : {"U", "L", "R", "B", "u", "l", "r", "b", "[u]", "[l]", "[r]", "[b]"}) {
        const QString text = QLatin1String(move);
        const QString prime = text + "'";
        model.apply_move(text);
        // One turn has to change the pose; otherwise a move that does nothing would pass the
        // checks of three turns and of the prime.
        EXPECT_FALSE(same_pose(pose(model), start)) << move;
        model.apply_move(text);
        model.apply_move(text);
        expect_same_pose(pose(model), start, std::string(move) + " three times");
        model.apply_move(text);
        model.apply_move(prime);
        expect_same_pose(pose(model), start, std::string(move) + " then its prime");
    }
}

TEST_F(PyraminxModelTest, RandomScrambleThenItsInverseIsSolved)
{
    int unsolved = 0;
    for (int round = 0; round < 200; ++round) {
        const QString scramble = ScrambleGenerator::generate_pyraminx_moves();
        PyraminxModel model;
        model.apply_scramble(scramble);
        // A random scramble may happen to leave the puzzle solved, so these are counted, and up to
        // nine in 200 are tolerated.
        unsolved += model.is_solved() ? 0 : 1;
        model.apply_scramble(inverse(scramble));
        EXPECT_TRUE(model.is_solved()) << scramble.toStdString();
        // No rotations in a scramble, so every piece is back home, not merely aligned.
        for (const RigidPiece& piece : model.pieces) {
            for (size_t r = 0; r < 3; ++r) {
                ASSERT_TRUE(near(piece.rotation[r], geometry::IDENTITY[r], 1e-9))
                    << scramble.toStdString();
            }
        }
    }
    EXPECT_GT(unsolved, 190);
}

TEST_F(PyraminxModelTest, TenThousandRandomMovesKeepRotationsOrthonormal)
{
    static const QStringList MOVES = {"U", "L", "R",   "B",   "u",   "l",
                                      "r", "b", "[u]", "[l]", "[r]", "[b]"};
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    PyraminxModel model;
    for (int i = 0; i < 10000; ++i) {
        const QString move = MOVES[static_cast<int>(random.bounded(MOVES.size()))];
        ASSERT_TRUE(model.apply_move(random.bounded(2) ? move + "'" : move)) << i;
    }
    for (size_t p = 0; p < model.pieces.size(); ++p) {
        const Mat3& m = model.pieces[p].rotation;
        for (int a = 0; a < 3; ++a) {
            // Each product is an entry of the transposed matrix times itself: 1 on the diagonal
            // and 0 elsewhere for a rotation. The result is symmetric, so starting b at a covers
            // it with six entries. Rounding errors that piled up over the turns would show here.
            for (int b = a; b < 3; ++b) {
                double product = 0.0;
                for (int r = 0; r < 3; ++r)
                    product += m[static_cast<size_t>(r)][static_cast<size_t>(a)] *
                               m[static_cast<size_t>(r)][static_cast<size_t>(b)];
                EXPECT_NEAR(product, a == b ? 1.0 : 0.0, 1e-9) << "piece " << p;
            }
        }
    }
    // The layers are still told apart after that many turns.
    for (const char* move : {"U", "L", "R", "B"})
        EXPECT_EQ(model.get_move_animation(move)->affected_pieces.size(), 5u) << move;
    for (const char* move : {"u", "l", "r", "b"})
        EXPECT_EQ(model.get_move_animation(move)->affected_pieces.size(), 1u) << move;
}

} // namespace
