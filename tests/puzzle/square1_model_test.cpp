/*
 * Tests the Square-1 model through the rotation matrices of its 18 pieces: how they are built,
 * when a slice is allowed, what counts as solved, and how moves and scrambles are read. A move
 * reaches the pieces in two ways, directly through apply_move or through get_move_animation
 * followed by its on_complete, and both must end in the same pose. Most groups are parameterised
 * suites whose cases carry a name, used for the test name and for printing. The closing tests undo
 * random scrambles and a run of ten thousand moves to show that rounding does not build up.
 */
#include "puzzle/scramble_generator.h"
#include "puzzle/square1_model.h"
#include "support/kestrune_test.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <random>
#include <set>

namespace {

using Square1ModelTest = KestruneTest;

// Allowed difference for matrix entries and angles, wide enough for rounding and far below the
// 30-degree step of a layer.
constexpr double TIGHT = 1e-9;

// Returns copies, so a snapshot stays as it was when the model moves on. Comparing two snapshots
// with == is exact and notices even a change in the last bit.
std::vector<Mat3> rotations_of(const Square1Model& model)
{
    std::vector<Mat3> rotations;
    for (const RigidPiece& piece : model.pieces)
        rotations.push_back(piece.rotation);
    return rotations;
}

double max_difference(const Mat3& a, const Mat3& b)
{
    double worst = 0.0;
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(a[r][c] - b[r][c]));
    }
    return worst;
}

// Piece by piece, so a failure names the piece that differs.
void expect_same_pose(const Square1Model& actual, const Square1Model& expected, const QString& what)
{
    // Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    ASSERT_EQ(actual.pieces.size(), expected.pieces.size());
    for (size_t i = 0; i < actual.pieces.size(); ++i) {
        EXPECT_LT(max_difference(actual.pieces[i].rotation, expected.pieces[i].rotation), TIGHT)
            << what.toStdString() << ": piece " << i;
    }
}

// Stricter than is_solved, which also accepts a puzzle turned as a whole: here each piece must be
// back in its starting orientation.
void expect_all_identity(const Square1Model& model, const QString& what)
{
    for (size_t i = 0; i < model.pieces.size(); ++i) {
        EXPECT_LT(max_difference(model.pieces[i].rotation, geometry::IDENTITY), TIGHT)
            << what.toStdString() << ": piece " << i;
    }
}

Mat3 about_y(double degrees)
{
    return geometry::create_rotation_matrix({0.0, 1.0, 0.0}, degrees * std::numbers::pi / 180.0);
}

// Drops the result of apply_move, so a refused slice passes silently. Some cases need that,
// because they ask afterwards what the shape allows.
void apply_all(Square1Model& model, const QStringList& moves)
{
    for (const QString& move : moves)
        model.apply_move(move);
}

// Half open: range(8, 16) gives 8 to 15, the bottom layer.
std::vector<int> range(int first, int end)
{
    std::vector<int> indices;
    for (int i = first; i < end; ++i)
        indices.push_back(i);
    return indices;
}

// ---- Pieces as built -------------------------------------------------------

TEST_F(Square1ModelTest, SolvedPuzzleHasEdgesCornersAndTwoMiddleHalvesInTheirPlaces)
{
    const Square1Model model;
    // Pieces 0 to 7 are the top layer, 8 to 15 the bottom and 16 and 17 the middle. Within a layer
    // even indices are edges and odd ones corners.
    ASSERT_EQ(model.pieces.size(), 18u);
    for (int i = 0; i < 18; ++i) {
        const Square1Model::PieceState state = model.get_current_state(i);
        const RigidPiece& piece = model.pieces[static_cast<size_t>(i)];
        SCOPED_TRACE(i);
        if (i >= Square1Model::FIRST_MIDDLE_PIECE) {
            EXPECT_EQ(state.layer.toStdString(), "mid");
            EXPECT_EQ(state.width, 0.0);
            EXPECT_EQ(piece.faces_indices.size(), 3u);  // sides only, none on the cut
            // The first middle half lies on the positive x side and the second on the other, which
            // is why a slice takes piece 16 along and leaves 17.
            EXPECT_EQ(state.center[0] > 0.0, i == Square1Model::FIRST_MIDDLE_PIECE);
            continue;
        }
        const bool edge = i % 2 == 0;
        // Numbers the quarter of the layer from 0 to 3. Piece 11 gives (11 % 8) / 2 = 1 and is a
        // corner, so its middle is expected at 90 + 60 = 150 degrees.
        const int slot = (i % 8) / 2;
        EXPECT_EQ(state.layer.toStdString(), i < Square1Model::FIRST_BOTTOM_PIECE ? "top" : "btm");
        // An edge is a wedge with three corners per cap, a corner piece has four, and each is
        // doubled for top and bottom.
        EXPECT_EQ(piece.vertices.size(), edge ? 6u : 8u);
        EXPECT_EQ(state.width, edge ? 30.0 : 60.0);
        // Edges over [90i, 90i+30], corners over [90i+30, 90i+90].
        EXPECT_NEAR(state.angle, 90.0 * slot + (edge ? 15.0 : 60.0), TIGHT);
        EXPECT_EQ(piece.faces_indices.size(), edge ? 3u : 4u);  // two caps and the outer sides
    }
}

TEST_F(Square1ModelTest, CapsShowTheLayerColourAndSidesTheColourOppositeToTheirFacing)
{
    const QMap<QString, QString> colors = get_puzzle_colors("square1");
    const Square1Model model;
    int sides = 0;
    for (size_t i = 0; i < model.pieces.size(); ++i) {
        const RigidPiece& piece = model.pieces[i];
        ASSERT_EQ(piece.face_colors.size(), piece.faces_indices.size());
        const Vec3 center = piece.current_center();
        for (size_t f = 0; f < piece.faces_indices.size(); ++f) {
            std::vector<Vec3> corners;
            for (const int v : piece.faces_indices[f])
                corners.push_back(piece.vertices[static_cast<size_t>(v)]);
            // A face is a cap when its vertices share one height. The exact comparison works
            // because the pieces have not been turned yet.
            const bool cap = std::all_of(corners.begin(), corners.end(),
                                         [&](const Vec3& p) { return p[1] == corners[0][1]; });
            SCOPED_TRACE(testing::Message() << "piece " << i << " face " << f);
            if (cap) {
                EXPECT_EQ(piece.face_colors[f].toStdString(),
                          (i < 8 ? colors["U"] : colors["D"]).toStdString());
                continue;
            }
            ++sides;
            // The normal below uses corners 0, 1 and 3.
            ASSERT_EQ(corners.size(), 4u);
            // The outward normal of a vertical side, then its main direction.
            Vec3 normal = geometry::normalize_vector(geometry::cross(
                {corners[1][0] - corners[0][0], corners[1][1] - corners[0][1],
                 corners[1][2] - corners[0][2]},
                {corners[3][0] - corners[0][0], corners[3][1] - corners[0][1],
                 corners[3][2] - corners[0][2]}));
            // Points from the middle of the piece to the side, with the height removed. The cross
            // product may face either way depending on the order of the vertices, and a negative
            // dot product with this vector means it has to be flipped.
            const Vec3 outward{corners[0][0] - center[0], 0.0, corners[0][2] - center[2]};
            if (geometry::dot(normal, outward) < 0.0)
                normal = {-normal[0], -normal[1], -normal[2]};
            // The threshold 0.7 lies just under cos 45 = 0.707, so a wall that faces along x or z
            // matches one branch with room for rounding. Positive z expects the B colour and
            // positive x the L colour.
            QString expected;
            if (normal[2] > 0.7)
                expected = colors["B"];
            else if (normal[2] < -0.7)
                expected = colors["F"];
            else if (normal[0] > 0.7)
                expected = colors["L"];
            else if (normal[0] < -0.7)
                expected = colors["R"];
            EXPECT_EQ(piece.face_colors[f].toStdString(), expected.toStdString());
        }
    }
    // Each outer layer has four edges with one side and four corners with two, which makes 12, and
    // the two middle halves have three sides each.
    EXPECT_EQ(sides, 12 + 12 + 6);
}

// ---- Slices ------------------------------------------------------------------

struct SliceCase
{
    const char* name;
    QStringList moves;
    bool slice_possible;
};

// GoogleTest finds this overload by argument type and prints the name of the case instead of its
// raw bytes.
void PrintTo(const SliceCase& c, std::ostream* os)
{
    *os << c.name;
}

class Square1ModelSlice : public KestruneTest, public ::testing::WithParamInterface<SliceCase>
{
};

TEST_P(Square1ModelSlice, OnlyAnAlignedShapeSlices)
{
    Square1Model model;
    apply_all(model, GetParam().moves);
    EXPECT_EQ(model.is_slice_valid(), GetParam().slice_possible);
    EXPECT_EQ(model.is_move_valid("/"), GetParam().slice_possible);
    // Blanks around the token are ignored, and /' needs the same alignment as /.
    EXPECT_EQ(model.is_move_valid(" /' "), GetParam().slice_possible);

    const std::vector<Mat3> before = rotations_of(model);
    EXPECT_EQ(model.apply_move("/"), GetParam().slice_possible);
    // The comparison is exact, so a refused slice must leave the matrices untouched and an allowed
    // one must change some.
    EXPECT_EQ(rotations_of(model) != before, GetParam().slice_possible);
}

// The cut runs through 90 and 270 degrees, and both layers need piece borders there. (1,0) moves
// the corner over 30 to 90 on to 60 to 120, across the cut, while (-1,0) brings an edge to 60 to
// 90 and keeps the cut free. The bottom turns the other way, so its signs are swapped. After z the
// layers are turned over and their borders mirrored, which swaps the allowed signs once more; y
// leaves them as they were.
INSTANTIATE_TEST_SUITE_P(
    Square1ModelShapes, Square1ModelSlice,
    ::testing::Values(SliceCase{"reset", {}, true},
                      SliceCase{"top_plus_one", {"(1,0)"}, false},
                      SliceCase{"bottom_minus_one", {"(0,-1)"}, false},
                      SliceCase{"top_minus_one", {"(-1,0)"}, true},
                      SliceCase{"bottom_plus_one", {"(0,1)"}, true},
                      SliceCase{"realigned", {"(1,0)", "(-1,0)"}, true},
                      SliceCase{"realigned_by_more_turn", {"(1,0)", "(2,0)"}, true},
                      SliceCase{"one_layer_still_off", {"(1,0)", "(0,-1)", "(-1,0)"}, false},
                      SliceCase{"both_off", {"(1,-1)"}, false},
                      SliceCase{"quarter_turn", {"(3,0)"}, true},
                      SliceCase{"after_z", {"z"}, true},
                      SliceCase{"z_top_plus_one", {"z", "(1,0)"}, true},
                      SliceCase{"z_bottom_minus_one", {"z", "(0,-1)"}, true},
                      SliceCase{"z_top_minus_one", {"z", "(-1,0)"}, false},
                      SliceCase{"z_bottom_plus_one", {"z", "(0,1)"}, false},
                      SliceCase{"after_y", {"y", "(1,0)"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Solved test ------------------------------------------------------------

struct SolvedCase
{
    const char* name;
    const char* scramble;
    bool solved;
};

void PrintTo(const SolvedCase& c, std::ostream* os)
{
    *os << c.name;
}

class Square1ModelSolved : public KestruneTest, public ::testing::WithParamInterface<SolvedCase>
{
};

TEST_P(Square1ModelSolved, EveryPieceMustShareOneRotation)
{
    Square1Model model;
    // Splits at blanks, so a group in these cases must be written without any inside.
    apply_all(model, QString::fromLatin1(GetParam().scramble).split(' ', Qt::SkipEmptyParts));
    EXPECT_EQ(model.is_solved(), GetParam().solved);
}

// Twelve steps of 30 degrees are a full turn and count as solved, and so does turning the whole
// puzzle. (6,6) is the subtle case: both layers end half a turn round, so they agree with each
// other, but the middle has stayed and the puzzle is not solved.
INSTANTIATE_TEST_SUITE_P(
    Square1ModelPoses, Square1ModelSolved,
    ::testing::Values(SolvedCase{"reset", "", true},
                      SolvedCase{"top_full_turn", "(12,0)", true},
                      SolvedCase{"bottom_full_turn", "(0,12)", true},
                      SolvedCase{"both_full_turn_back", "(-12,-12)", true},
                      SolvedCase{"top_quarter", "(3,0)", false},
                      SolvedCase{"top_half", "(6,0)", false},
                      SolvedCase{"bottom_half", "(0,6)", false},
                      SolvedCase{"bottom_quarter_back", "(0,-3)", false},
                      SolvedCase{"both_half", "(6,6)", false},
                      SolvedCase{"top_and_back", "(3,0) (-3,0)", true},
                      SolvedCase{"top_one_then_eleven", "(1,0) (11,0)", true},
                      SolvedCase{"rotation_x", "x", true},
                      SolvedCase{"rotation_y2", "y2", true},
                      SolvedCase{"rotation_z_prime", "z'", true},
                      SolvedCase{"slice", "/", false},
                      SolvedCase{"slice_twice", "/ /", true},
                      SolvedCase{"slice_and_back", "/ /'", true},
                      SolvedCase{"turned_over_then_slice_twice", "z / /", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Reading moves ------------------------------------------------------------

TEST_F(Square1ModelTest, RotationsAreHalfTurnsAndOtherXYZTokensAreRefused)
{
    Square1Model x;
    x.apply_move("x");
    Square1Model x2;
    x2.apply_move("x2");
    Square1Model x_prime;
    x_prime.apply_move(" x' ");
    expect_same_pose(x2, x, "x2 against x");
    expect_same_pose(x_prime, x, "x' against x");
    // Half a turn about x keeps x and negates y and z. Turning either way gives this same matrix,
    // so x, x' and x2 agree.
    EXPECT_LT(max_difference(x.pieces[0].rotation, {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}), TIGHT);

    // Other digits, capitals, a 2 combined with a prime and doubled letters are refused by all
    // three calls. A fresh model per token keeps one failure from spoiling the next check.
    for (const char* move : {"x3", "X", "Y2", "z2'", "xy", "zz"}) {
        Square1Model model;
        EXPECT_FALSE(model.is_move_valid(move)) << move;
        EXPECT_FALSE(model.get_move_animation(move)) << move;
        EXPECT_FALSE(model.apply_move(move)) << move;
        expect_all_identity(model, move);
    }
}

TEST_F(Square1ModelTest, MovesThatAreValidButMeanNothingChangeNothing)
{
    for (const char* move : {"(0,0)", "(a,b)", "(1)", "(", "", "   ", "R", "hello", "(1,x)"}) {
        Square1Model model;
        // Here is_move_valid says yes although nothing will turn, so its answer alone does not
        // promise a change. The result of apply_move tells whether the pieces moved.
        EXPECT_TRUE(model.is_move_valid(move)) << move;
        EXPECT_FALSE(model.get_move_animation(move)) << move;
        EXPECT_FALSE(model.apply_move(move)) << move;
        expect_all_identity(model, move);
    }
}

struct AnimationCase
{
    const char* name;
    const char* move;
    Vec3 axis;
    double angle;
    // Compared as a vector, so the order counts as well: ascending piece indices.
    std::vector<int> affected;
};

void PrintTo(const AnimationCase& c, std::ostream* os)
{
    *os << c.name;
}

class Square1ModelAnimationShape : public KestruneTest,
                                   public ::testing::WithParamInterface<AnimationCase>
{
};

TEST_P(Square1ModelAnimationShape, NamesAxisAngleAndPieces)
{
    Square1Model model;
    const std::optional<MoveAnimation> animation = model.get_move_animation(GetParam().move);
    // The lines below read through the optional, so the test must stop here when there is no
    // animation.
    ASSERT_TRUE(animation);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(animation->axis[k], GetParam().axis[k], TIGHT);
    EXPECT_DOUBLE_EQ(animation->angle_deg, GetParam().angle);
    EXPECT_EQ(animation->affected_pieces, GetParam().affected);
}

// One top step is -30 degrees about y and one bottom step +30, so (-4,0) gives 120 and (0,-2)
// gives -60. The slice list holds the pieces between 270 and 90 degrees through 0 in the solved
// shape, plus middle half 16. A third number in a group is ignored here, whereas apply_scramble
// skips such a group.
INSTANTIATE_TEST_SUITE_P(
    Square1ModelMoves, Square1ModelAnimationShape,
    ::testing::Values(
        AnimationCase{"x", "x", {1, 0, 0}, -180.0, range(0, 18)},
        AnimationCase{"y_prime", "y'", {0, 1, 0}, 180.0, range(0, 18)},
        AnimationCase{"z2", "z2", {0, 0, 1}, -180.0, range(0, 18)},
        AnimationCase{"slice", "/", {1, 0, 0}, -180.0, {0, 1, 6, 7, 8, 9, 14, 15, 16}},
        AnimationCase{"slice_prime", "/'", {1, 0, 0}, 180.0, {0, 1, 6, 7, 8, 9, 14, 15, 16}},
        AnimationCase{"top", "(1,0)", {0, 1, 0}, -30.0, range(0, 8)},
        AnimationCase{"top_back", "(-4,0)", {0, 1, 0}, 120.0, range(0, 8)},
        AnimationCase{"bottom", "(0,1)", {0, 1, 0}, 30.0, range(8, 16)},
        AnimationCase{"bottom_back", "( 0 , -2 )", {0, 1, 0}, -60.0, range(8, 16)},
        // Both layers: the top turns on screen, the bottom follows on completion.
        AnimationCase{"both", "(2,-5)", {0, 1, 0}, -60.0, range(0, 8)},
        AnimationCase{"extra_parts", "(1,2,3)", {0, 1, 0}, -30.0, range(0, 8)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Square1ModelTest, LayerAmountsMoveTopAndBottomPiecesTheWaysTheSlicesExpect)
{
    Square1Model model;
    model.apply_move("(1,0)");
    // Piece 0 starts at 15 degrees and a top step adds 30. Angles grow against the sense of
    // rotation about y, which is why the matrix turn is -30.
    EXPECT_NEAR(model.get_current_state(0).angle, 45.0, TIGHT);
    model.apply_move("(0,1)");
    // Piece 8 also starts at 15, and a bottom step takes 30 away; the result wraps round to 345
    // instead of becoming -15.
    EXPECT_NEAR(model.get_current_state(8).angle, 345.0, TIGHT);
}

// ---- Animation requests and applying -----------------------------------------

struct NoSideEffectCase
{
    const char* name;
    const char* setup;
};

void PrintTo(const NoSideEffectCase& c, std::ostream* os)
{
    *os << c.name;
}

class Square1ModelAnimationPure : public KestruneTest,
                                  public ::testing::WithParamInterface<NoSideEffectCase>
{
};

TEST_P(Square1ModelAnimationPure, RequestingAnAnimationChangesNothingAndItsCompletionAppliesTheMove)
{
    // Mixes moves that turn pieces with some that do nothing or are refused, so the missing
    // animation is covered too.
    const QStringList moves = {"x",     "x'",    "x2",     "y",     "y'",    "y2",      "z",
                               "z'",    "z2",    "/",      "/'",    "(1,0)", "(0,1)",   "(-3,0)",
                               "(0,5)", "(2,3)", "(-1,6)", "(4,-4)", "(0,0)", "(a,b)", "x3",
                               "X",     "",      "(12,12)"};
    for (const QString& move : moves) {
        SCOPED_TRACE(move.toStdString());
        Square1Model model;
        model.apply_scramble(GetParam().setup);
        const std::vector<Mat3> before = rotations_of(model);

        const std::optional<MoveAnimation> animation = model.get_move_animation(move);
        EXPECT_TRUE(rotations_of(model) == before) << "asking for the animation turned pieces";
        if (animation) {
            // Draws the frame halfway through the turn. Rendering has to work on the side, because
            // on_complete applies the whole angle afterwards and a leftover half would be added to
            // it.
            model.get_render_faces(true, animation->axis, animation->angle_deg / 2,
                                   animation->affected_pieces);
            EXPECT_TRUE(rotations_of(model) == before) << "drawing a frame turned pieces";
        }

        Square1Model applied;
        applied.apply_scramble(GetParam().setup);
        // The two ways must agree on whether the move does anything: true exactly when there is an
        // animation.
        EXPECT_EQ(applied.apply_move(move), animation.has_value());
        if (animation) {
            // Calling an empty std::function would throw, so this is checked first.
            ASSERT_TRUE(animation->on_complete);
            // Works on the model that gave the animation, so that model must still be alive at
            // this point.
            animation->on_complete();
        }
        expect_same_pose(model, applied, "completion against apply_move");
    }
}

// The blocked state matters for the slices: after (1,0) both / and /' must give no animation and
// leave the pieces alone.
INSTANTIATE_TEST_SUITE_P(Square1ModelStates, Square1ModelAnimationPure,
                         ::testing::Values(NoSideEffectCase{"solved", ""},
                                           NoSideEffectCase{"slice_blocked", "(1,0)"},
                                           NoSideEffectCase{"scrambled",
                                                            "(1,0) / (-3,3) / (2,-1) /"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BothLayersCase
{
    const char* name;
    int top;
    int bottom;
};

void PrintTo(const BothLayersCase& c, std::ostream* os)
{
    *os << c.name;
}

class Square1ModelBothLayers : public KestruneTest,
                               public ::testing::WithParamInterface<BothLayersCase>
{
};

TEST_P(Square1ModelBothLayers, TurnEachLayerExactlyOnce)
{
    const int t = GetParam().top;
    const int b = GetParam().bottom;
    const QString move = QStringLiteral("(%1,%2)").arg(t).arg(b);
    // For the pair 2, -3 the top is expected at -60 degrees and the bottom at -90, with the middle
    // still. A layer left out or turned twice would miss its matrix.
    auto expect_layers_turned = [&](const Square1Model& model, const char* how) {
        for (int i = 0; i < 18; ++i) {
            const Mat3 expected = i < 8    ? about_y(-30.0 * t)
                                  : i < 16 ? about_y(30.0 * b)
                                           : geometry::IDENTITY;
            EXPECT_LT(max_difference(model.pieces[static_cast<size_t>(i)].rotation, expected),
                      TIGHT)
                << how << ": piece " << i;
        }
    };

    Square1Model direct;
    EXPECT_TRUE(direct.apply_move(move));
    expect_layers_turned(direct, "apply_move");

    Square1Model animated;
    std::optional<MoveAnimation> animation = animated.get_move_animation(move);
    ASSERT_TRUE(animation);
    // The animation itself lists only top pieces when both layers turn, so the bottom turn has to
    // come from this call.
    animation->on_complete();
    expect_layers_turned(animated, "completion");

    // A second request, after the first completed, sees the turned pieces.
    std::optional<MoveAnimation> back =
        animated.get_move_animation(QStringLiteral("(%1,%2)").arg(-t).arg(-b));
    // Requested only now, since the way back starts from the pose that the first completion left.
    ASSERT_TRUE(back);
    back->on_complete();
    expect_all_identity(animated, "turned back");
}

// Both amounts are nonzero in each case, so skipping either layer shows.
INSTANTIATE_TEST_SUITE_P(Square1ModelAmounts, Square1ModelBothLayers,
                         ::testing::Values(BothLayersCase{"one_one", 1, 1},
                                           BothLayersCase{"two_minus_three", 2, -3},
                                           BothLayersCase{"minus_five_six", -5, 6},
                                           BothLayersCase{"three_three", 3, 3},
                                           BothLayersCase{"six_minus_one", 6, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Scrambles ----------------------------------------------------------------

struct ScrambleCase
{
    const char* name;
    const char* setup;  // moves applied to both models first
    const char* scramble;
    QStringList same_as;  // moves applied one by one
};

void PrintTo(const ScrambleCase& c, std::ostream* os)
{
    *os << c.name;
}

class Square1ModelScramble : public KestruneTest,
                             public ::testing::WithParamInterface<ScrambleCase>
{
};

TEST_P(Square1ModelScramble, ReadsGroupsAndSlicesInOrder)
{
    const QStringList setup = QString::fromLatin1(GetParam().setup).split(' ', Qt::SkipEmptyParts);
    Square1Model scrambled;
    apply_all(scrambled, setup);
    scrambled.apply_scramble(GetParam().scramble);
    Square1Model expected;
    apply_all(expected, setup);
    // Each listed move must really turn something. A blocked slice in the list would otherwise be
    // dropped on this side too and hide a wrong expectation.
    for (const QString& move : GetParam().same_as)
        EXPECT_TRUE(expected.apply_move(move)) << move.toStdString();
    expect_same_pose(scrambled, expected, GetParam().scramble);
}

// A group with two amounts equals a top turn and a bottom turn in sequence. A blocked slice or an
// unreadable group is passed over and reading goes on, but a group without its closing bracket
// ends the reading, including the slice after it. The letter x is skipped here although apply_move
// accepts it, so the cases that need the puzzle turned over do it in setup.
INSTANTIATE_TEST_SUITE_P(
    Square1ModelTexts, Square1ModelScramble,
    ::testing::Values(
        // Turned over, so that the slice after (1,0) is allowed.
        ScrambleCase{"groups_split", "z", "(1,0) / (-3,3)", {"(1,0)", "/", "(-3,0)", "(0,3)"}},
        ScrambleCase{"no_blanks", "", "(0,3)/(-3,0)/", {"(0,3)", "/", "(-3,0)", "/"}},
        ScrambleCase{"blanks_inside", "", "  ( -1 , 1 )  /  ", {"(-1,0)", "(0,1)", "/"}},
        ScrambleCase{"blocked_slice_skipped", "", "(1,0) / (0,2)", {"(1,0)", "(0,2)"}},
        ScrambleCase{"unclosed_group_stops", "", "(3,0) / (2,0 /", {"(3,0)", "/"}},
        ScrambleCase{"unreadable_group_skipped", "", "(a,1) (0,1)", {"(0,1)"}},
        ScrambleCase{"three_parts_skipped", "", "(1,0,0) (2,0)", {"(2,0)"}},
        ScrambleCase{"slice_prime_is_a_slice", "", "/'", {"/"}},
        ScrambleCase{"other_letters_skipped", "", "x (0,3) R", {"(0,3)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Square1ModelTest, RandomScrambleFollowedByItsReverseIsSolved)
{
    int scrambled = 0;
    for (int round = 0; round < 100; ++round) {
        const QString scramble = ScrambleGenerator::generate_square1_moves();
        const QString reverse = ScrambleGenerator::reverse_scramble(scramble, "square1");
        Square1Model model;
        model.apply_scramble(scramble);
        // Without this count the test would also pass if the generator gave empty scrambles or the
        // model ignored them.
        if (!model.is_solved())
            ++scrambled;
        model.apply_scramble(reverse);
        EXPECT_TRUE(model.is_solved()) << scramble.toStdString();
        // The puzzle must come back in its first orientation and not merely solved.
        expect_all_identity(model, scramble);
    }
    EXPECT_GT(scrambled, 90);
}

// ---- Long runs --------------------------------------------------------------

TEST_F(Square1ModelTest, TenThousandRandomMovesKeepRotationsOrthonormalAndUndoExactly)
{
    const QStringList fixed = {"x", "x'", "x2", "y", "y'", "y2", "z", "z'", "z2", "/", "/'"};
    std::mt19937 random(20240611);
    // One draw in three picks a rotation or a slice and the others turn layers.
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(fixed.size()) - 1);
    // From -5 to 6 there are twelve amounts, one for each position of a layer.
    std::uniform_int_distribution<int> amount(-5, 6);

    Square1Model model;
    QStringList applied;
    while (applied.size() < 10000) {
        QString move;
        if (kind(random) == 0) {
            move = fixed[pick(random)];
        } else {
            const int t = amount(random);
            const int b = amount(random);
            // This pair turns nothing, and apply_move would return false and fail the ASSERT
            // below.
            if (t == 0 && b == 0)
                continue;
            move = QStringLiteral("(%1,%2)").arg(t).arg(b);
        }
        // A slice the current shape blocks is drawn again and not counted, so the loop ends with
        // 10000 moves that took effect.
        if (!model.is_move_valid(move))
            continue;
        ASSERT_TRUE(model.apply_move(move)) << move.toStdString();
        applied << move;
    }

    for (size_t i = 0; i < model.pieces.size(); ++i) {
        const Mat3& m = model.pieces[i].rotation;
        for (size_t a = 0; a < 3; ++a) {
            // The dot product of two columns is the same in either order, so starting at a covers
            // the six distinct pairs: 1 for a column with itself and 0 otherwise.
            for (size_t b = a; b < 3; ++b) {
                const double column_dot = m[0][a] * m[0][b] + m[1][a] * m[1][b] + m[2][a] * m[2][b];
                EXPECT_NEAR(column_dot, a == b ? 1.0 : 0.0, TIGHT) << "piece " << i;
            }
        }
    }
    // Every outer piece still starts on a 30-degree step.
    for (int i = 0; i < Square1Model::FIRST_MIDDLE_PIECE; ++i) {
        const Square1Model::PieceState state = model.get_current_state(i);
        const double start = state.angle - state.width / 2.0;
        // The remainder goes to the nearest multiple and has a sign, so a start of 29.9999999
        // gives -0.0000001, where a plain modulo would give nearly 30.
        EXPECT_NEAR(std::remainder(start, 30.0), 0.0, 1e-6) << "piece " << i;
    }

    // Undone in reverse order, every slice of the way back must be allowed again.
    for (qsizetype k = applied.size() - 1; k >= 0; --k) {
        QString move = applied[k];
        // A group is undone by negating both numbers: (2,-5) loses its brackets, splits into 2 and
        // -5 and becomes (-2,5). Other tokens are half turns, and repeating one completes the full
        // circle.
        if (move.startsWith('(')) {
            const QStringList parts = move.mid(1, move.size() - 2).split(',');
            move = QStringLiteral("(%1,%2)").arg(-parts[0].toInt()).arg(-parts[1].toInt());
        }
        ASSERT_TRUE(model.apply_move(move)) << "undoing move " << k << " " << move.toStdString();
    }
    expect_all_identity(model, "after undoing");
}

}  // namespace
