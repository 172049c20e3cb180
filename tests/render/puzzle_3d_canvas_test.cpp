/*
 * Drives one 3D puzzle canvas at a time and checks its model, turn, view and pixels against values
 * worked out on the side. Expected poses come from a second model to which the same moves are
 * applied directly, so the canvas is compared with the model code and not with itself. Turns reach
 * the canvas as immediate moves, as live moves that a timer advances tick by tick, or as frames
 * set from outside, and the last group sends real mouse and wheel events. The tests share the
 * settings singleton: a test changes it first, then hands the canvas a new look built from it, and
 * then moves, resets or paints.
 */
#include "puzzle/rigid_piece.h"
#include "puzzle/skewb_model.h"
#include "puzzle/square1_model.h"
#include "render/puzzle_3d_canvas.h"
#include "settings/settings_manager.h"
#include "support/kestrune_test.h"
#include "support/widgets.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <vector>

namespace {

using Puzzle3DCanvasTest = KestruneTest;
using Puzzle3DCanvasPaintTest = KestruneTest;
using Puzzle3DCanvasMouseTest = KestruneTest;

// Stands in the case tables for a stored view angle that cannot be used.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Copies the rotation of each piece in the model's own order, so index p means the same piece in
// two snapshots of one type, and later moves leave the copy as it was.
std::vector<Mat3> rotations(const RigidPuzzleModel& model)
{
    std::vector<Mat3> out;
    for (const RigidPiece& piece : model.pieces)
        out.push_back(piece.rotation);
    return out;
}

// The poses of a model of the type after the moves, applied directly.
std::vector<Mat3> poses_after(const QString& type, const QStringList& moves)
{
    // A fresh model for each call, so the result depends on the listed moves and not on what a
    // canvas did before.
    std::unique_ptr<RigidPuzzleModel> model = make_rigid_puzzle(type);
    for (const QString& move : moves)
        model->apply_move(move);
    return rotations(*model);
}

// Compares piece by piece and entry by entry with room for rounding, since a pose reached through
// several matrix products is rarely equal bit for bit. Lists of different length differ, which
// also keeps the index into b within range.
bool same_poses(const std::vector<Mat3>& a, const std::vector<Mat3>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t p = 0; p < a.size(); ++p) {
        for (size_t i = 0; i < 3; ++i) {
            for (size_t j = 0; j < 3; ++j) {
                if (std::abs(a[p][i][j] - b[p][i][j]) > 1e-9)
                    return false;
            }
        }
    }
    return true;
}

// The tolerance holds for each coordinate on its own, not for the distance between the points.
bool near(const Vec3& a, const Vec3& b, double tolerance = 1e-9)
{
    return std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance &&
           std::abs(a[2] - b[2]) <= tolerance;
}

// The tests and the canvas count in degrees, while the geometry helper takes radians.
Mat3 turn_deg(const Vec3& axis, double degrees)
{
    return geometry::create_rotation_matrix(axis, degrees * std::numbers::pi / 180.0);
}

// Painted faces by their index among the model's faces (caps apart).
std::map<int, PaintedFace> by_face(const std::vector<PaintedFace>& faces, bool generated = false)
{
    // Painting order changes with the view and the turn, so faces of two frames are matched by
    // index instead of by position. emplace keeps the first face of an index, so of caps that
    // share a side's index one is left in the map.
    std::map<int, PaintedFace> out;
    for (const PaintedFace& face : faces) {
        if (face.generated == generated)
            out.emplace(face.face, face);
    }
    return out;
}

// Ticks the canvas's timer by hand until the turn lands; the number of ticks.
int ticks_until_idle(Puzzle3DCanvas& canvas, int limit = 100)
{
    // No event loop runs in here, so the canvas's own timer adds no ticks to the count. The limit
    // ends the loop for a turn that does not land, and the caller's checks then fail instead of
    // the test hanging.
    int ticks = 0;
    while (canvas.is_animating() && ticks < limit) {
        canvas._animation_tick();
        ++ticks;
    }
    return ticks;
}

// The window has to be exposed before mouse events are sent, and at 200 by 200 the points the
// tests press lie inside it. A failed assert leaves just this helper; the calling test goes on.
void show(QWidget& widget)
{
    widget.resize(200, 200);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

// ---- construction and types ------------------------------------------------

TEST_F(Puzzle3DCanvasTest, StartsWithTheModelOfItsTypeAndTheFixedView)
{
    // The model may differ from the type asked for: "megaminx" gets the skewb's model with 14
    // pieces, while the canvas still reports "megaminx" as its type.
    struct Case
    {
        const char* type;
        const char* model;
        size_t pieces;
    };
    for (const Case& c : {Case{"skewb", "skewb", 14}, Case{"square1", "square1", 18},
                          Case{"pyraminx", "pyraminx", 14}, Case{"megaminx", "skewb", 14}}) {
        SCOPED_TRACE(c.type);
        // Owners apply the default view, not the canvas.
        SettingsManager::instance().skewb_3d_default_rot_x = 5.0;
        Puzzle3DCanvas canvas(QString::fromLatin1(c.type));
        EXPECT_EQ(canvas.puzzle_type(), QString::fromLatin1(c.type));
        EXPECT_EQ(canvas.model().puzzle_type(), QString::fromLatin1(c.model));
        EXPECT_EQ(canvas.model().pieces.size(), c.pieces);
        EXPECT_TRUE(canvas.is_solved());
        EXPECT_EQ(canvas.view_rot_x, 30.0);
        EXPECT_EQ(canvas.view_rot_y, -45.0);
        EXPECT_EQ(canvas.scale, 1.0);
        EXPECT_EQ(canvas.minimumSize(), QSize(200, 200));
        EXPECT_FALSE(canvas.is_animating());
        EXPECT_TRUE(near(canvas.current_axis(), {0.0, 1.0, 0.0}));
        EXPECT_EQ(canvas.speed(), 1.0);
    }
    // A canvas built without a type is a skewb.
    EXPECT_EQ(Puzzle3DCanvas().puzzle_type(), QStringLiteral("skewb"));
}

// Each case starts with R in the model and L one tick under way. A new type must drop both, while
// setting the type already shown must leave the model and the running turn alone.
TEST_F(Puzzle3DCanvasTest, TypeChangeGivesASolvedModelAndTheSameTypeKeepsTheState)
{
    struct Case
    {
        const char* to;
        bool replaced;
    };
    for (const Case& c : {Case{"pyraminx", true}, Case{"square1", true}, Case{"skewb", false}}) {
        SCOPED_TRACE(c.to);
        Puzzle3DCanvas canvas(QStringLiteral("skewb"));
        canvas.apply_move_immediate(QStringLiteral("R"));
        canvas.apply_move(QStringLiteral("L"));
        canvas._animation_tick();
        // The spy is attached while L is still turning, so it would catch a signal sent by the
        // type change itself as well as one sent later.
        QSignalSpy finished(&canvas, &Puzzle3DCanvas::animation_finished);
        canvas.set_puzzle_type(QString::fromLatin1(c.to));
        EXPECT_EQ(canvas.puzzle_type(), QString::fromLatin1(c.to));
        EXPECT_EQ(canvas.model().puzzle_type(), QString::fromLatin1(c.to));
        if (c.replaced) {
            EXPECT_TRUE(canvas.is_solved());
            EXPECT_TRUE(
                same_poses(rotations(canvas.model()), poses_after(QString::fromLatin1(c.to), {})));
            EXPECT_FALSE(canvas.is_animating());
            EXPECT_FALSE(canvas.is_ticking());
            EXPECT_EQ(canvas.current_angle(), 0.0);
        } else {
            EXPECT_TRUE(canvas.is_animating());
            // R alone is in the model, because a live turn changes the poses when it lands and not
            // while it runs.
            EXPECT_TRUE(same_poses(rotations(canvas.model()), poses_after("skewb", {"R"})));
        }
        // After a replacement the canvas is idle and this loop does not tick at all, so the count
        // stays 0. With the type kept, L runs to its end and reports once.
        ticks_until_idle(canvas);
        EXPECT_EQ(finished.count(), c.replaced ? 0 : 1);
    }
}

TEST_F(Puzzle3DCanvasTest, ResetDropsTheTurnAndSolvesTheModel)
{
    for (const char* type : {"skewb", "pyraminx"}) {
        SCOPED_TRACE(type);
        Puzzle3DCanvas canvas(QString::fromLatin1(type));
        QSignalSpy finished(&canvas, &Puzzle3DCanvas::animation_finished);
        canvas.apply_move_immediate(QStringLiteral("R"));
        canvas.apply_move(QStringLiteral("L"));
        canvas._animation_tick();
        // Makes sure there is something for the reset to undo; on a solved model the checks below
        // would prove nothing.
        ASSERT_FALSE(canvas.is_solved());
        canvas.reset();
        EXPECT_TRUE(canvas.is_solved());
        EXPECT_TRUE(
            same_poses(rotations(canvas.model()), poses_after(QString::fromLatin1(type), {})));
        EXPECT_FALSE(canvas.is_animating());
        EXPECT_FALSE(canvas.is_ticking());
        EXPECT_EQ(canvas.queued_animations(), 0u);
        // A tick that comes after the reset finds no turn, so it must neither move a piece nor
        // report an end.
        canvas._animation_tick();
        EXPECT_EQ(finished.count(), 0);
    }
}

// The setting is a list of rotations split at white space. Here x and z each bring the D side up
// and y leaves the sides where they are, so "z z" ends with U on top again and "  x \t y " ends
// with D.
TEST_F(Puzzle3DCanvasTest, Square1ResetTakesTheInitialRotationOfTheSettings)
{
    struct Case
    {
        const char* rotation;
        const char* on_top;
    };
    const std::vector<Case> cases = {{"z", "D"}, {"", "U"},    {"x", "D"},
                                     {"y", "U"}, {"z z", "U"}, {"  x \t y ", "D"}};
    const QMap<QString, QString> colors = get_puzzle_colors(QStringLiteral("square1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        // Set before the look is built, since the look carries the setting to the canvas and the
        // reset then applies it.
        SettingsManager::instance().square1_initial_rotation = QString::fromLatin1(c.rotation);
        Puzzle3DCanvas canvas(QStringLiteral("square1"));
        canvas.set_look(SettingsManager::instance().puzzle_look());
        // Leaves the start position, so the reset has to solve the puzzle as well as rotate it.
        canvas.apply_move_immediate(QStringLiteral("(1,0)"));
        canvas.reset();
        int top_faces = 0;
        for (const RenderFace& face :
             canvas.model().get_render_faces(false, {0.0, 1.0, 0.0}, 0.0, {})) {
            // All corners must lie at the top height. Side faces of the top layer reach that
            // height with some of their corners and are left out by this.
            const bool on_top = std::all_of(face.vertices.begin(), face.vertices.end(),
                                            [](const Vec3& v) { return v[1] > 0.99; });
            if (on_top) {
                ++top_faces;
                EXPECT_EQ(face.color, colors.value(QString::fromLatin1(c.on_top)));
            }
        }
        // One upward face for each of the layer's eight pieces; another number would mean that the
        // height test above picked the wrong faces.
        EXPECT_EQ(top_faces, 8);

        // Seen from straight above, inside a corner of the top layer.
        canvas.resize(200, 200);
        // Tipping by 90 degrees about x turns the puzzle's up direction toward the viewer. At 200
        // / 3.5 = 57.1 pixels a unit, pixel (128, 128) is 28 pixels from the centre both ways,
        // about 0.49 units right and down, well within the top face.
        canvas.view_rot_x = 90.0;
        canvas.view_rot_y = 0.0;
        const QImage image = canvas.grab().toImage();
        EXPECT_EQ(image.pixelColor(128, 128), QColor(colors.value(QString::fromLatin1(c.on_top))))
            << image.pixelColor(128, 128).name().toStdString();
    }
}

TEST_F(Puzzle3DCanvasTest, ImmediateMovesReadTheGivenNotationElseTheSettings)
{
    // "F" is a corner in Sarah's notation and no move in the WCA's.
    struct Case
    {
        const char* setting;
        std::optional<QString> notation;
        bool turns;
    };
    // The rows pair each setting with no notation and with the opposite one. A notation given with
    // the move must win in both directions, and without one the setting decides.
    const std::vector<Case> cases = {
        {"sarah", std::nullopt, true},
        {"sarah", QStringLiteral("wca"), false},
        {"wca", std::nullopt, false},
        {"wca", QStringLiteral("sarah"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.setting << " " << c.notation.value_or("-").toStdString());
        SettingsManager::instance().skewb_notation_mode = QString::fromLatin1(c.setting);
        Puzzle3DCanvas canvas(QStringLiteral("skewb"));
        canvas.set_look(SettingsManager::instance().puzzle_look());
        canvas.apply_move_immediate(QStringLiteral("F"), c.notation);
        // A move the notation does not know leaves the model solved and raises no error.
        EXPECT_EQ(canvas.is_solved(), !c.turns);
        // Frames read the same notation, and so does the live path.
        canvas.reset();
        canvas.set_animation_state(QStringLiteral("F"), 0.5, c.notation);
        EXPECT_EQ(canvas.is_animating(), c.turns);
        // Drops the frame, so that the live check below starts from an idle canvas and cannot pass
        // because of the frame.
        canvas.clear_animation_state();
        // The live call is made without a notation, so it can be checked just in the rows that
        // rely on the setting.
        if (!c.notation) {
            canvas.apply_move(QStringLiteral("F"));
            EXPECT_EQ(canvas.is_animating(), c.turns);
        }
    }
}

TEST_F(Puzzle3DCanvasTest, NotationOfTheLookHoldsAcrossResetAndTypeChange)
{
    SettingsManager& settings = SettingsManager::instance();
    settings.skewb_notation_mode = QStringLiteral("sarah");
    Puzzle3DCanvas canvas(QStringLiteral("skewb"));
    canvas.set_look(SettingsManager::instance().puzzle_look());
    // A cast to a reference throws when the model is of another class, so a wrong model fails the
    // test here instead of giving a null pointer.
    EXPECT_EQ(dynamic_cast<SkewbModel&>(canvas.model()).notation_mode(), QStringLiteral("sarah"));
    settings.skewb_notation_mode = QStringLiteral("wca");
    canvas.set_look(SettingsManager::instance().puzzle_look());
    // The notation belongs to the look and not to the puzzle's state, so a reset that solves the
    // model must keep it.
    canvas.reset();
    EXPECT_EQ(dynamic_cast<SkewbModel&>(canvas.model()).notation_mode(), QStringLiteral("wca"));
    settings.skewb_notation_mode = QStringLiteral("sarah");
    canvas.set_look(SettingsManager::instance().puzzle_look());
    // Going to the pyraminx and back replaces the skewb model, so the notation has to be given to
    // the new one again. The look was last set before both changes.
    canvas.set_puzzle_type(QStringLiteral("pyraminx"));
    canvas.set_puzzle_type(QStringLiteral("skewb"));
    EXPECT_EQ(dynamic_cast<SkewbModel&>(canvas.model()).notation_mode(), QStringLiteral("sarah"));
}

TEST_F(Puzzle3DCanvasTest, EmptyMovesAreIgnoredEverywhere)
{
    Puzzle3DCanvas canvas(QStringLiteral("pyraminx"));
    // A text of blanks counts as empty too. All three ways in are tried on one canvas, which has
    // to stay idle and solved throughout.
    for (const char* text : {"", "   "}) {
        SCOPED_TRACE(text);
        canvas.apply_move(QString::fromLatin1(text));
        canvas.apply_move_immediate(QString::fromLatin1(text));
        canvas.set_animation_state(QString::fromLatin1(text), 0.5);
        EXPECT_FALSE(canvas.is_animating());
        EXPECT_TRUE(canvas.is_solved());
    }
}

// ---- live moves ----------------------------------------------------------------

struct LiveCase
{
    const char* type;
    const char* move;
    // Signed degrees of the whole turn. A corner turn is 120, a slice 180, and one step of a
    // Square-1 layer 30, so (1,0) gives -30. The sign is not simply that of the number in the
    // move: (0,-2) gives -60.
    double target;
    double move_speed; // seconds, the setting of that puzzle
    // The time divided by the 0.016 seconds of a tick, rounded up, and at least 1: 0.08 gives 5,
    // and 0.04 gives 2.5 and so 3.
    int ticks;
};

TEST_F(Puzzle3DCanvasTest, LiveTurnGrowsLinearlyAndLandsOnItsLastTick)
{
    const std::vector<LiveCase> cases = {
        // The default speed: five ticks.
        {"skewb", "R", -120.0, 0.08, 5},
        {"skewb", "L'", 120.0, 0.16, 10},
        {"pyraminx", "U", -120.0, 0.08, 5},
        {"pyraminx", "[r]'", 120.0, 0.032, 2},
        {"square1", "(1,0)", -30.0, 0.08, 5},
        // 72, 144, then held at 180.
        {"square1", "/", -180.0, 0.04, 3},
        // No time set: at once.
        {"square1", "(0,-2)", -60.0, 0.0, 1},
        {"skewb", "x", -90.0, -1.0, 1},
    };
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.move << " " << c.move_speed);
        const QString type = QString::fromLatin1(c.type);
        // The time is stored per puzzle and reaches the canvas through the look, so it has to be
        // set before the look is built.
        SettingsManager::instance().puzzle_move_speeds[type] = c.move_speed;
        Puzzle3DCanvas canvas(type);
        canvas.set_look(SettingsManager::instance().puzzle_look());
        QSignalSpy finished(&canvas, &Puzzle3DCanvas::animation_finished);
        const std::vector<Mat3> before = rotations(canvas.model());

        canvas.apply_move(QString::fromLatin1(c.move));
        ASSERT_TRUE(canvas.is_animating());
        EXPECT_TRUE(canvas.is_ticking());
        EXPECT_EQ(canvas.target_angle(), c.target);
        EXPECT_EQ(canvas.current_angle(), 0.0);
        EXPECT_EQ(canvas.queued_animations(), 0u);
        // Speed is the share of the turn done in one tick: 0.016 / 0.08 = 0.2, so five ticks. A
        // time of zero or less would give no usable quotient and means the whole turn in one tick.
        const double speed = c.move_speed > 0.0 ? 0.016 / c.move_speed : 1.0;
        EXPECT_DOUBLE_EQ(canvas.speed(), speed);

        // Runs all ticks but the last; with a single tick it does not run. The angle grows by
        // equal steps while the model stays in its old pose, so the turn shown exists just in the
        // angle until it lands.
        for (int tick = 1; tick < c.ticks; ++tick) {
            canvas._animation_tick();
            EXPECT_NEAR(canvas.current_angle(), c.target * std::min(1.0, tick * speed), 1e-9)
                << tick;
            EXPECT_TRUE(same_poses(rotations(canvas.model()), before)) << tick;
            EXPECT_EQ(finished.count(), 0) << tick;
        }
        // The landing tick. Ten steps of about 0.1 can add up to slightly less than 1 in doubles,
        // so the ten-tick case would also show an extra tick caused by rounding.
        canvas._animation_tick();
        EXPECT_FALSE(canvas.is_animating());
        EXPECT_FALSE(canvas.is_ticking());
        // The turn is part of the poses now, so the angle goes back to zero.
        EXPECT_EQ(canvas.current_angle(), 0.0);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_TRUE(same_poses(rotations(canvas.model()),
                               poses_after(type, {QString::fromLatin1(c.move)})));

        canvas._animation_tick(); // an idle tick changes nothing
        EXPECT_EQ(finished.count(), 1);
        EXPECT_TRUE(same_poses(rotations(canvas.model()),
                               poses_after(type, {QString::fromLatin1(c.move)})));
    }
}

TEST_F(Puzzle3DCanvasTest, SecondQuickMoveLandsTheFirstAndFinishesOnce)
{
    struct Case
    {
        const char* type;
        const char* first;
        const char* second;
        int ticks_before_second;
    };
    // At most four ticks pass before the second move, which must not be enough to land the first
    // one. The assert after the loop holds the table to that, also for the row without a tick.
    const std::vector<Case> cases = {
        {"skewb", "R", "L", 0},       {"skewb", "U'", "B", 3},      {"pyraminx", "U", "r'", 2},
        {"square1", "/", "(3,0)", 4}, {"square1", "(0,3)", "/", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.first << " " << c.second);
        const QString type = QString::fromLatin1(c.type);
        const QString first = QString::fromLatin1(c.first);
        const QString second = QString::fromLatin1(c.second);
        Puzzle3DCanvas canvas(type);
        QSignalSpy finished(&canvas, &Puzzle3DCanvas::animation_finished);
        canvas.apply_move(first);
        for (int i = 0; i < c.ticks_before_second; ++i)
            canvas._animation_tick();
        ASSERT_TRUE(canvas.is_animating());

        canvas.apply_move(second);
        // The first turn is in the model; the second starts from zero.
        EXPECT_TRUE(same_poses(rotations(canvas.model()), poses_after(type, {first})));
        // A turn landed early by the next move is not reported, because the canvas has not come to
        // rest yet.
        EXPECT_EQ(finished.count(), 0);
        ASSERT_TRUE(canvas.is_animating());
        EXPECT_EQ(canvas.current_angle(), 0.0);
        // The second move becomes the running turn at once; it does not wait in the queue behind
        // the first.
        EXPECT_EQ(canvas.queued_animations(), 0u);

        ticks_until_idle(canvas);
        // One signal for two moves: a listener hears when the canvas is idle again, not how many
        // turns were made.
        EXPECT_EQ(finished.count(), 1);
        EXPECT_TRUE(same_poses(rotations(canvas.model()), poses_after(type, {first, second})));
    }
}

// The other tests tick by hand; this one lets the real timer do it. Both moves are given before
// the event loop runs, so the second arrives ahead of the first tick.
TEST_F(Puzzle3DCanvasTest, TheTimerItselfDrivesTheTurnsToTheirEnd)
{
    Puzzle3DCanvas canvas(QStringLiteral("pyraminx"));
    QSignalSpy finished(&canvas, &Puzzle3DCanvas::animation_finished);
    canvas.apply_move(QStringLiteral("U"));
    canvas.apply_move(QStringLiteral("b'"));
    // Waiting runs the event loop and returns at the first signal, or gives up after five seconds.
    // Both moves must be in the model by then.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(canvas.is_ticking());
    EXPECT_TRUE(same_poses(rotations(canvas.model()), poses_after("pyraminx", {"U", "b'"})));
}

TEST_F(Puzzle3DCanvasTest, BlockedSquare1SliceDoesNothingAndEmitsNothing)
{
    struct Case
    {
        const char* initial_rotation;
        const char* before;
        bool slices;
    };
    // From the plain start (1,0) blocks the slice and (-1,0) leaves it open; after the rotation z
    // it is the other way round. The bottom layer is tried with both signs as well.
    const std::vector<Case> cases = {
        {"", "(1,0)", false}, {"", "(0,-1)", false}, {"", "(-1,0)", true},   {"", "(0,1)", true},
        {"z", "(1,0)", true}, {"z", "(0,-1)", true}, {"z", "(-1,0)", false}, {"z", "(0,1)", false},
    };
    // In the live round the earlier move is still turning when the slice comes, so the slice has
    // to be judged by the pose after that move. From the plain start a slice is possible, and the
    // landed (1,0) is what blocks it.
    for (const bool live_before : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "'" << c.initial_rotation << "' " << c.before
                                            << (live_before ? " live" : " immediate"));
            SettingsManager::instance().square1_initial_rotation =
                QString::fromLatin1(c.initial_rotation);
            Puzzle3DCanvas canvas(QStringLiteral("square1"));
            canvas.set_look(SettingsManager::instance().puzzle_look());
            canvas.reset();
            // Used in the immediate round to prove that the move before the slice really changed
            // the pose.
            const std::vector<Mat3> start = rotations(canvas.model());
            QSignalSpy finished(&canvas, &Puzzle3DCanvas::animation_finished);
            if (live_before) {
                canvas.apply_move(QString::fromLatin1(c.before));
                canvas._animation_tick();
                ASSERT_TRUE(canvas.is_animating());
            } else {
                canvas.apply_move_immediate(QString::fromLatin1(c.before));
                ASSERT_FALSE(same_poses(rotations(canvas.model()), start));
            }

            canvas.apply_move(QStringLiteral("/"));
            // Whatever happens to the slice, the turn before it has landed.
            Square1Model landed;
            // Builds the expected pose on a separate model: first the initial rotation, then the
            // earlier move. An empty rotation is skipped. One call is enough for it here, since
            // the table has no rotation of several parts.
            for (const char* move : {c.initial_rotation, c.before}) {
                if (*move)
                    landed.apply_move(QString::fromLatin1(move));
            }
            // Checks the table against the model first, so a wrong row is not mistaken for a wrong
            // canvas.
            ASSERT_EQ(landed.is_slice_valid(), c.slices);
            ASSERT_EQ(canvas.model().is_move_valid(QStringLiteral("/")), c.slices);
            EXPECT_TRUE(same_poses(rotations(canvas.model()), rotations(landed)));
            EXPECT_EQ(canvas.is_animating(), c.slices);
            EXPECT_EQ(canvas.is_ticking(), c.slices);
            if (c.slices) {
                EXPECT_EQ(canvas.target_angle(), -180.0);
            }
            EXPECT_EQ(canvas.queued_animations(), 0u);
            ticks_until_idle(canvas);
            canvas._animation_tick();
            // A blocked slice reports nothing, even in the live round, where a turn was landed on
            // the way to it.
            EXPECT_EQ(finished.count(), c.slices ? 1 : 0);
        }
    }
}

// Unlike a second move, which lands the running turn, this call throws the turn away: the model
// stays solved and no signal is sent.
TEST_F(Puzzle3DCanvasTest, FinishAnimationStopsTheTurnWithoutApplyingIt)
{
    Puzzle3DCanvas canvas(QStringLiteral("skewb"));
    QSignalSpy finished(&canvas, &Puzzle3DCanvas::animation_finished);
    canvas.apply_move(QStringLiteral("R"));
    canvas._animation_tick();
    canvas._animation_tick();
    canvas.finish_animation();
    EXPECT_FALSE(canvas.is_animating());
    EXPECT_FALSE(canvas.is_ticking());
    EXPECT_EQ(canvas.current_angle(), 0.0);
    EXPECT_TRUE(canvas.is_solved());
    canvas._animation_tick();
    EXPECT_EQ(finished.count(), 0);

    // The next live move does not land the forgotten one either.
    canvas.apply_move(QStringLiteral("B"));
    // Landing gives the pose of B alone. If R were still held somewhere, it would turn up in the
    // poses here.
    ticks_until_idle(canvas);
    EXPECT_TRUE(same_poses(rotations(canvas.model()), poses_after("skewb", {"B"})));
    EXPECT_EQ(finished.count(), 1);
}

// ---- frames driven from outside -------------------------------------------------

struct FrameCase
{
    const char* type;
    const char* move;
    // Unit vector through the centre in the puzzle's own coordinates; together with the sign of
    // the target it fixes the direction of the turn.
    Vec3 axis;
    double target;
    // Positions in the model's list of pieces, which the painted faces carry as well.
    std::set<int> pieces;
};

TEST_F(Puzzle3DCanvasTest, FramesTurnOnlyTheAffectedPiecesAndNeverTheModel)
{
    // A skewb corner turns about a diagonal of the cube. Three equal parts of a unit vector are 1
    // / sqrt(3) each, about 0.577.
    const double third = 1.0 / std::sqrt(3.0);
    const std::vector<FrameCase> cases = {
        // The WCA R corner and the D, B and R centres with the three corners beside it.
        {"skewb", "R", {third, -third, -third}, -120.0, {1, 3, 4, 6, 10, 11, 12}},
        {"skewb", "y'", {0.0, 1.0, 0.0}, 90.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        // tip_U, edge_L_U, edge_R_U, center_U and edge_B_U.
        {"pyraminx", "U", {0.0, 1.0, 0.0}, -120.0, {0, 3, 4, 6, 10}},
        {"square1", "(2,0)", {0.0, 1.0, 0.0}, -60.0, {0, 1, 2, 3, 4, 5, 6, 7}},
        // Right of the cut: four pieces of each outer layer and the right middle half.
        {"square1", "/'", {1.0, 0.0, 0.0}, 180.0, {0, 1, 6, 7, 8, 9, 14, 15, 16}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.move);
        Puzzle3DCanvas canvas(QString::fromLatin1(c.type));
        canvas.resize(200, 200);
        canvas.view_rot_x = 0.0; // view points are then the puzzle's own coordinates
        canvas.view_rot_y = 0.0;
        const std::vector<Mat3> start = rotations(canvas.model());
        // The corners at rest, kept by face index as the base from which each frame's expected
        // corners are worked out.
        const std::map<int, PaintedFace> still = by_face(canvas.painted_faces());
        QSignalSpy finished(&canvas, &Puzzle3DCanvas::animation_finished);

        // The progress goes back and then to the full turn. Each frame is therefore measured from
        // the start and not added to the one before: R at 0.25 after 0.5 is -30 degrees, not -90.
        // At 1.0 the turn is still shown, not applied.
        for (const double progress : {0.5, 0.25, 1.0}) {
            SCOPED_TRACE(progress);
            canvas.set_animation_state(QString::fromLatin1(c.move), progress);
            ASSERT_TRUE(canvas.is_animating());
            // A frame set from outside must not start the timer, or the canvas would move on by
            // itself between two frames.
            EXPECT_FALSE(canvas.is_ticking());
            EXPECT_TRUE(near(canvas.current_axis(), c.axis));
            EXPECT_DOUBLE_EQ(canvas.current_angle(), c.target * progress);
            EXPECT_EQ(
                std::set<int>(canvas.affected_pieces().begin(), canvas.affected_pieces().end()),
                c.pieces);
            EXPECT_TRUE(same_poses(rotations(canvas.model()), start));

            // With the view at zero nothing but the turn itself separates a corner from its place
            // at rest, so this one matrix gives the expected points of the turning pieces.
            const Mat3 partial = turn_deg(c.axis, c.target * progress);
            const std::map<int, PaintedFace> frame = by_face(canvas.painted_faces());
            ASSERT_EQ(frame.size(), still.size());
            for (const auto& [index, face] : frame) {
                const PaintedFace& before = still.at(index);
                // The piece of a face decides whether it turns. Faces of the other pieces must
                // stay where they were, which catches a turn applied to too much as well as to too
                // little.
                const bool turns = c.pieces.count(face.piece) > 0;
                ASSERT_EQ(face.view_points.size(), before.view_points.size());
                for (size_t v = 0; v < face.view_points.size(); ++v) {
                    const Vec3 expected =
                        turns ? geometry::apply_matrix(before.view_points[v], partial)
                              : before.view_points[v];
                    EXPECT_TRUE(near(face.view_points[v], expected))
                        << "piece " << face.piece << " face " << index;
                }
            }
        }

        canvas.clear_animation_state();
        EXPECT_FALSE(canvas.is_animating());
        EXPECT_EQ(canvas.current_angle(), 0.0);
        EXPECT_TRUE(same_poses(rotations(canvas.model()), start));
        const std::map<int, PaintedFace> after = by_face(canvas.painted_faces());
        for (const auto& [index, face] : after) {
            for (size_t v = 0; v < face.view_points.size(); ++v)
                EXPECT_TRUE(near(face.view_points[v], still.at(index).view_points[v])) << index;
        }
        // Even the frame at 1.0 sends no signal; whoever sets the frames knows when they end.
        EXPECT_EQ(finished.count(), 0);
    }
}

TEST_F(Puzzle3DCanvasTest, ClearingALiveTurnDropsItAndItsQueue)
{
    Puzzle3DCanvas canvas(QStringLiteral("pyraminx"));
    QSignalSpy finished(&canvas, &Puzzle3DCanvas::animation_finished);
    canvas.apply_move(QStringLiteral("L"));
    canvas._animation_tick();
    // The call is meant for frames but has to stop a live turn too, including its timer, and
    // without landing it.
    canvas.clear_animation_state();
    EXPECT_FALSE(canvas.is_animating());
    EXPECT_FALSE(canvas.is_ticking());
    EXPECT_EQ(canvas.queued_animations(), 0u);
    EXPECT_TRUE(canvas.is_solved());
    canvas._animation_tick();
    EXPECT_EQ(finished.count(), 0);

    // A frame of another move then starts from that move, not the dropped one.
    canvas.set_animation_state(QStringLiteral("B"), 0.5);
    // With one corner of a regular tetrahedron straight up, the other three point down at a height
    // of -1/3, since the cosine between two corner directions is -1/3.
    const double third = 1.0 / 3.0;
    EXPECT_NEAR(canvas.current_axis()[1], -third, 1e-9);
    // Half of -120 degrees, with nothing left over from the tick already made on the dropped L.
    EXPECT_EQ(canvas.current_angle(), -60.0);
}

// ---- painting ----------------------------------------------------------------------

bool near_color(const QColor& a, const QColor& b, int tolerance = 8)
{
    // Each channel may be off by the tolerance on its own; the alpha value is not compared.
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels that lie inside a filled area of the inner colour: they and their
// eight neighbours are all of it (outlines blended into a face never are).
int dark_area_pixels(const QImage& image)
{
    const QColor dark(QString::fromLatin1(DARK_FACE));
    int count = 0;
    // The outermost pixels are left out because they lack some of the eight neighbours, and
    // reading those would leave the image.
    for (int y = 1; y + 1 < image.height(); ++y) {
        for (int x = 1; x + 1 < image.width(); ++x) {
            // Ends both inner loops at the first neighbour of another colour. A straight dark line
            // up to two pixels wide holds no full block of three by three, so outlines do not
            // count.
            bool all = true;
            for (int dy = -1; dy <= 1 && all; ++dy) {
                for (int dx = -1; dx <= 1 && all; ++dx)
                    all = near_color(image.pixelColor(x + dx, y + dy), dark);
            }
            count += all ? 1 : 0;
        }
    }
    return count;
}

struct ViewCase
{
    const char* move; // nullptr: still
    // Share of the turn from 0 to 1; not read when there is no move.
    double progress;
    double rot_x;
    double rot_y;
};

TEST_F(Puzzle3DCanvasPaintTest, SkewbNeverPaintsItsDarkInnerFaces)
{
    const std::vector<ViewCase> cases = {
        {nullptr, 0.0, 30.0, -45.0}, {"R", 0.5, 30.0, -45.0}, // the turning corner opens the inside
        {"B'", 0.4, -35.0, 135.0},   {"U", 0.5, 30.0, -45.0}, {"x", 0.5, 10.0, 20.0},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.move ? c.move : "still") << " " << c.rot_x << "/" << c.rot_y);
        Puzzle3DCanvas canvas(QStringLiteral("skewb"));
        canvas.view_rot_x = c.rot_x;
        canvas.view_rot_y = c.rot_y;
        if (c.move)
            canvas.set_animation_state(QString::fromLatin1(c.move), c.progress);
        canvas.resize(200, 200);
        const std::vector<PaintedFace> faces = canvas.painted_faces();
        // 6 squares and 8 corners with 3 triangles each make 30. The number stays the same while a
        // piece turns, so opening the inside adds no faces.
        EXPECT_EQ(faces.size(), 30u); // six centre squares and three triangles per corner
        EXPECT_TRUE(
            std::none_of(faces.begin(), faces.end(), [](const PaintedFace& f) { return f.dark; }));
        // Looks at the result a second way: the list above relies on the dark flag, the image
        // shows what was really drawn.
        EXPECT_EQ(dark_area_pixels(canvas.grab().toImage()), 0);
    }
}

TEST_F(Puzzle3DCanvasPaintTest, Square1MiddleLayerIsClosedByDarkCaps)
{
    Puzzle3DCanvas canvas(QStringLiteral("square1"));
    canvas.resize(200, 200);
    canvas.view_rot_x = 0.0;
    canvas.view_rot_y = 0.0;
    const std::vector<PaintedFace> faces = canvas.painted_faces();
    // The sides without the caps. A cap carries the index of the side it was made from, which is
    // how the two are paired below.
    const std::map<int, PaintedFace> sides = by_face(faces);
    int caps = 0;
    for (const PaintedFace& cap : faces) {
        if (!cap.generated)
            continue;
        ++caps;
        EXPECT_TRUE(cap.dark);
        EXPECT_EQ(cap.color, QString::fromLatin1(DARK_FACE));
        // Middle pieces have the highest indices, so this bound is enough to tell them from the
        // pieces of the two outer layers.
        EXPECT_GE(cap.piece, Square1Model::FIRST_MIDDLE_PIECE);
        // Half of the side's corners drawn in by 2 % and closed at the axis.
        const PaintedFace& side = sides.at(cap.face);
        ASSERT_EQ(side.view_points.size(), 4u);
        ASSERT_EQ(cap.view_points.size(), 3u);
        const double y = cap.view_points[0][1];
        // The middle layer reaches from -1/3 to 1/3, and a cap lies flat in one of these two
        // planes.
        EXPECT_NEAR(std::abs(y), 1.0 / 3.0, 1e-9);
        for (size_t v = 0; v < 2; ++v) {
            const Vec3& p = cap.view_points[v];
            // Only x and z shrink, the height stays: the cap is drawn in toward the axis but
            // remains in the plane where the layers meet. The order of the side's corners is not
            // assumed, so any of them may match.
            const bool from_side =
                std::any_of(side.view_points.begin(), side.view_points.end(), [&](const Vec3& s) {
                    return near(p, {s[0] * 0.98, s[1], s[2] * 0.98});
                });
            EXPECT_TRUE(from_side) << cap.face;
        }
        // The third corner lies on the vertical axis at the cap's own height, so the caps meet
        // there and close the layer.
        EXPECT_TRUE(near(cap.view_points[2], {0.0, y, 0.0}));
    }
    // Two caps for each side sticker of the middle layer.
    const auto middle_sides = std::count_if(faces.begin(), faces.end(), [](const PaintedFace& f) {
        return !f.generated && f.piece >= Square1Model::FIRST_MIDDLE_PIECE;
    });
    // Without this the next check would also hold for a model that painted no middle layer, as 0
    // == 2 * 0.
    EXPECT_GT(middle_sides, 0);
    EXPECT_EQ(caps, 2 * middle_sides);

    // Seen from straight above, halfway through (3,0) the corners of the middle
    // layer stick out dark past the turned top layer.
    canvas.resize(400, 400);
    canvas.view_rot_x = 90.0;
    // At 400 / 3.5 = 114.3 pixels a unit, the offset of 78 and 120 pixels from the centre (200,
    // 200) is about 0.68 and 1.05 units.
    const QPoint outside_turned_top(278, 320); // 57 degrees round, 1.25 out
    const QColor top =
        QColor(get_puzzle_colors(QStringLiteral("square1")).value(QStringLiteral("U")));
    // At rest the point must still show the top colour; otherwise the dark colour found later
    // would say nothing about the turn.
    EXPECT_EQ(canvas.grab().toImage().pixelColor(outside_turned_top), top);
    // Half of the 90 degree turn puts the layer at 45 degrees. The point, 12 degrees off the
    // diagonal, is then 1.25 * cos 12 = 1.22 units out toward the middle of a turned edge and lies
    // past it, while the middle layer below has not moved.
    canvas.set_animation_state(QStringLiteral("(3,0)"), 0.5);
    const QImage turning = canvas.grab().toImage();
    EXPECT_TRUE(
        near_color(turning.pixelColor(outside_turned_top), QColor(QString::fromLatin1(DARK_FACE))))
        << turning.pixelColor(outside_turned_top).name().toStdString();
    // One dark pixel could be chance; this asks for filled areas and not just outlines.
    EXPECT_GT(dark_area_pixels(turning), 100);
}

TEST_F(Puzzle3DCanvasPaintTest, FacesAreDrawnFarthestFirstByTheirDepthKey)
{
    struct Case
    {
        const char* type;
        const char* move;
        double rot_x;
        double rot_y;
    };
    const std::vector<Case> cases = {
        {"skewb", nullptr, 30.0, -45.0},    {"pyraminx", "U", 20.0, -45.0},
        {"square1", nullptr, 30.0, -55.0},  {"square1", "/", -25.0, 160.0},
        {"pyraminx", nullptr, 200.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << (c.move ? c.move : "still"));
        Puzzle3DCanvas canvas(QString::fromLatin1(c.type));
        canvas.resize(300, 240);
        canvas.view_rot_x = c.rot_x;
        canvas.view_rot_y = c.rot_y;
        if (c.move)
            canvas.set_animation_state(QString::fromLatin1(c.move), 0.3);
        const bool square1 = canvas.model().puzzle_type() == QLatin1String("square1");
        // The view turns the puzzle about y first and then tips it about x; the product in the
        // other order would give other points.
        const Mat3 view = geometry::multiply_matrices(turn_deg({1.0, 0.0, 0.0}, c.rot_x),
                                                      turn_deg({0.0, 1.0, 0.0}, c.rot_y));
        // The transpose of a rotation is its inverse, so this takes view points back to the
        // puzzle's own directions.
        const Mat3 back = {{{view[0][0], view[1][0], view[2][0]},
                            {view[0][1], view[1][1], view[2][1]},
                            {view[0][2], view[1][2], view[2][2]}}};
        // The shorter side of the 300 by 240 canvas sets the scale, so the puzzle fits both ways;
        // the zoom is 1 here.
        const double k = 240.0 / 3.5;

        const std::vector<PaintedFace> faces = canvas.painted_faces();
        ASSERT_FALSE(faces.empty());
        int lifted = 0;
        for (size_t i = 0; i < faces.size(); ++i) {
            const PaintedFace& face = faces[i];
            // The Square-1 is ordered by what covers what on the screen (below).
            if (i > 0 && !square1) {
                // Larger z is closer to the viewer, so rising depth means that near faces are
                // painted later and cover far ones. Equal depths are allowed.
                EXPECT_LE(faces[i - 1].depth, face.depth) << i;
            }
            // Ends as the smallest z of the face's corners. It weighs 0.7 in the key and the mean
            // z 0.3: corners at 0.2, 0.4 and 0.6 give 0.14 + 0.12 = 0.26.
            double nearest = face.view_points[0][2];
            double sum = 0.0;
            // Start values outside the puzzle's extent, so the first corner replaces both.
            double low = 10.0;
            double high = -10.0;
            for (size_t v = 0; v < face.view_points.size(); ++v) {
                const Vec3& p = face.view_points[v];
                nearest = std::min(nearest, p[2]);
                sum += p[2];
                const double y = geometry::apply_matrix(p, back)[1]; // height on the puzzle
                low = std::min(low, y);
                high = std::max(high, y);
                EXPECT_NEAR(face.polygon[static_cast<qsizetype>(v)].x(), 150.0 + p[0] * k, 1e-9);
                // Screen y grows downward while the puzzle's y grows upward, hence the minus; x
                // needs no such change.
                EXPECT_NEAR(face.polygon[static_cast<qsizetype>(v)].y(), 120.0 - p[1] * k, 1e-9);
            }
            // Goes by height and not by piece number: a coloured face that reaches from below the
            // middle plane to above it counts. The margin of 0.01 keeps out faces that merely
            // touch the plane.
            const bool middle = square1 && !face.dark && low < -0.01 && high > 0.01;
            lifted += middle ? 1 : 0;
            const double key =
                0.7 * nearest + 0.3 * sum / static_cast<double>(face.view_points.size());
            // The key of such a face is raised by 0.15, which moves it toward the viewer in the
            // order; the other keys stay as computed.
            EXPECT_NEAR(face.depth, key + (middle ? 0.15 : 0.0), 1e-9) << i;
        }
        // At least one face must be lifted in the Square-1 cases, so that this rule is really
        // exercised, and none for the other puzzles.
        EXPECT_EQ(lifted > 0, square1);
    }
}

TEST_F(Puzzle3DCanvasPaintTest, ASolvedSquare1ShowsNoFaceThatIsHidden)
{
    // Seen from above, nothing of the bottom face shows; from below nothing of
    // the top; and no background shows through the puzzle. A layer's inner
    // face reaching the axis once sorted over the middle layer's near side.
    const QColor top(get_puzzle_colors(QStringLiteral("square1")).value(QStringLiteral("U")));
    const QColor bottom(get_puzzle_colors(QStringLiteral("square1")).value(QStringLiteral("D")));
    // Positive tilts look down on the puzzle and negative ones look up. With five directions each
    // this makes 15 images.
    for (const double rot_x : {30.0, 20.0, -30.0}) {
        for (const double rot_y : {-45.0, -55.0, -30.0, 40.0, 135.0}) {
            SCOPED_TRACE(testing::Message() << rot_x << "/" << rot_y);
            Puzzle3DCanvas canvas(QStringLiteral("square1"));
            canvas.resize(300, 300);
            canvas.view_rot_x = rot_x;
            canvas.view_rot_y = rot_y;
            const QImage image = canvas.grab().toImage();
            // The side facing away, of which not one pixel may show.
            const QColor hidden = rot_x > 0 ? bottom : top;
            int shown = 0;
            // Compares for the exact colour over the whole image, so pixels where an outline
            // blends into a face are not counted.
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    shown += image.pixelColor(x, y) == hidden ? 1 : 0;
            }
            EXPECT_EQ(shown, 0);
        }
    }
}

TEST_F(Puzzle3DCanvasPaintTest, PieceGapShrinksColouredFacesTowardTheirCentre)
{
    struct Case
    {
        const char* type;
        const char* gap_of; // the puzzle whose gap is set
        double gap;
        // One minus the gap when the gap is above 0, else 1: a gap of 0.2 leaves 0.8 of the size,
        // and -0.2 changes nothing.
        double factor; // expected on the drawn type's coloured faces
    };
    const std::vector<Case> cases = {
        {"pyraminx", "pyraminx", 0.2, 0.8}, {"skewb", "skewb", 0.05, 0.95},
        {"square1", "square1", 0.3, 0.7},   {"square1", "cube", 0.3, 1.0}, // another puzzle's gap
        {"skewb", "skewb", -0.2, 1.0}, // only a gap above 0 shrinks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " gap of " << c.gap_of << " " << c.gap);
        SettingsManager& settings = SettingsManager::instance();
        // Clears the gaps of all puzzles first, so the plain faces are unshrunk whatever the
        // defaults are and the one gap set later is the sole difference.
        for (const QString& puzzle : SettingsManager::PUZZLE_TYPES)
            settings.puzzle_piece_gaps[puzzle] = 0.0;
        Puzzle3DCanvas canvas(QString::fromLatin1(c.type));
        canvas.set_look(SettingsManager::instance().puzzle_look());
        canvas.resize(200, 200);
        const std::vector<PaintedFace> plain = canvas.painted_faces();
        settings.puzzle_piece_gaps[QString::fromLatin1(c.gap_of)] = c.gap;
        // The canvas paints with the look it was last given, so the changed gap has no effect
        // until the look is handed over again.
        canvas.set_look(SettingsManager::instance().puzzle_look());
        const std::vector<PaintedFace> gapped = canvas.painted_faces();

        for (const bool generated : {false, true}) {
            const std::map<int, PaintedFace> before = by_face(plain, generated);
            const std::map<int, PaintedFace> after = by_face(gapped, generated);
            ASSERT_EQ(before.size(), after.size());
            for (const auto& [index, face] : after) {
                const PaintedFace& original = before.at(index);
                // Caps and dark faces keep their size.
                const double factor = face.dark ? 1.0 : c.factor;
                // The mean of the unshrunk corners. It may be taken from the view points, because
                // turning a face and shrinking it about its own centre give the same result in
                // either order.
                Vec3 centre{0.0, 0.0, 0.0};
                for (const Vec3& p : original.view_points) {
                    for (size_t a = 0; a < 3; ++a)
                        centre[a] += p[a] / static_cast<double>(original.view_points.size());
                }
                for (size_t v = 0; v < face.view_points.size(); ++v) {
                    const Vec3& p = original.view_points[v];
                    // A corner keeps its direction from the centre and loses part of the distance:
                    // with factor 0.8, a centre at 0.5 and a corner at 1.0 give 0.5 + 0.5 * 0.8 =
                    // 0.9.
                    const Vec3 expected{centre[0] + (p[0] - centre[0]) * factor,
                                        centre[1] + (p[1] - centre[1]) * factor,
                                        centre[2] + (p[2] - centre[2]) * factor};
                    EXPECT_TRUE(near(face.view_points[v], expected)) << index << " " << v;
                }
            }
        }
    }
}

// ---- mouse and wheel -----------------------------------------------------------------

bool wheel(QWidget& widget, int delta_y, Qt::KeyboardModifiers modifiers)
{
    const QPointF pos(100, 100);
    // Only the vertical angle is filled in; 120 is one notch of a common wheel.
    QWheelEvent event(pos, widget.mapToGlobal(pos), QPoint(), QPoint(0, delta_y), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    // Delivered at once and not queued, so the accepted flag can be read right after it.
    QApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

TEST_F(Puzzle3DCanvasMouseTest, LeftDragTurnsTheViewHalfADegreePerPixel)
{
    struct Case
    {
        std::vector<QPoint> path; // after the press at (100, 100)
        double rot_x_added;
        double rot_y_added;
    };
    // Moving sideways turns about y and moving up or down about x. Just the way from press to last
    // point counts: 10 pixels in one step or two give 5 degrees, and a path that ends where it
    // began gives 0.
    const std::vector<Case> cases = {
        {{{110, 100}}, 0.0, 5.0},
        {{{105, 100}, {110, 100}}, 0.0, 5.0},
        {{{100, 92}}, -4.0, 0.0},
        {{{94, 104}}, 2.0, -3.0},
        {{{130, 100}, {90, 120}, {100, 100}}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "steps " << c.path.size() << " ends at "
                                        << c.path.back().x() << "," << c.path.back().y());
        Puzzle3DCanvas canvas(QStringLiteral("square1"));
        canvas.view_rot_x = 10.0;
        canvas.view_rot_y = 20.0;
        show(canvas);
        // Attached after the window is shown, so the count covers the drag alone.
        QSignalSpy view_spy(&canvas, &Puzzle3DCanvas::view_changed);

        QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(100, 100));
        for (const QPoint& p : c.path)
            QTest::mouseMove(&canvas, p);
        EXPECT_EQ(view_spy.count(), static_cast<int>(c.path.size()));
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, c.path.back());

        EXPECT_DOUBLE_EQ(canvas.view_rot_x, 10.0 + c.rot_x_added);
        EXPECT_DOUBLE_EQ(canvas.view_rot_y, 20.0 + c.rot_y_added);
        // The release reports once more after the last move, so a listener can tell when the drag
        // has ended.
        EXPECT_EQ(view_spy.count(), static_cast<int>(c.path.size()) + 1);
        // Moves after the release turn nothing.
        QTest::mouseMove(&canvas, QPoint(10, 10));
        EXPECT_DOUBLE_EQ(canvas.view_rot_y, 20.0 + c.rot_y_added);
        // Turning the view must not write the settings to disk.
        EXPECT_FALSE(QFile::exists(SettingsManager::FILE_NAME));
    }
}

TEST_F(Puzzle3DCanvasMouseTest, CtrlWheelZoomsAndAPlainWheelIsSwallowed)
{
    struct Case
    {
        Qt::KeyboardModifiers modifiers;
        std::vector<int> deltas;
        double factor;
    };
    // A notch multiplies the zoom by 1.1 or by 0.9, so three notches in give 1.331, and one in and
    // one out give 0.99 and not 1. Forty notches would reach about 0.015 or 45 and are held at the
    // limits.
    const std::vector<Case> cases = {
        {Qt::ControlModifier, {120, 120, 120}, 1.331},
        {Qt::ControlModifier, {-120}, 0.9},
        {Qt::ControlModifier, {120, -120}, 0.99},
        // Like the cube's, the zoom stops at 0.2 and 5.0.
        {Qt::ControlModifier, std::vector<int>(40, -120), SettingsManager::MIN_SCALE},
        {Qt::ControlModifier, std::vector<int>(40, 120), SettingsManager::MAX_SCALE},
        {Qt::NoModifier, {120, 120}, 1.0},
        {Qt::ShiftModifier, {-120}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ctrl " << bool(c.modifiers & Qt::ControlModifier)
                                        << " steps " << c.deltas.size());
        Puzzle3DCanvas canvas(QStringLiteral("pyraminx"));
        show(canvas);
        // Each event must be accepted, also without Ctrl when nothing zooms; an ignored wheel
        // event would travel on to the parent widget.
        for (int delta : c.deltas)
            EXPECT_TRUE(wheel(canvas, delta, c.modifiers));
        EXPECT_NEAR(canvas.scale, c.factor, 1e-9);
        EXPECT_FALSE(QFile::exists(SettingsManager::FILE_NAME));
    }
}

TEST_F(Puzzle3DCanvasMouseTest, RightClickTurnsTheViewToThePuzzlesDefaultAndKeepsTheZoom)
{
    struct Case
    {
        const char* type;
        double stored_x; // NaN: the store has no usable value
        double stored_y;
        double rot_x;
        double rot_y;
    };
    // The two angles are judged separately: a NaN falls back to 20 for x and to 0 for y, while the
    // usable one beside it is still taken. A type without stored angles gets 30 and -45, the view
    // a new canvas starts with.
    const std::vector<Case> cases = {
        {"square1", 12.0, -34.0, 12.0, -34.0}, {"skewb", -15.5, 80.0, -15.5, 80.0},
        {"pyraminx", 40.0, 5.0, 40.0, 5.0},    {"pyraminx", NaN, NaN, 20.0, 0.0},
        {"square1", NaN, 7.0, 20.0, 7.0},      {"megaminx", 1.0, 2.0, 30.0, -45.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.stored_x << "/" << c.stored_y);
        // Gives each case fresh settings. The reference is taken after the reset, because it has
        // to point to the new instance.
        SettingsManager::reset_instance();
        SettingsManager& settings = SettingsManager::instance();
        // All puzzles first get 1 and 2, so a canvas that reads the angles of the wrong puzzle
        // ends at these values instead of the expected ones.
        for (double* x : {&settings.square1_3d_default_rot_x, &settings.skewb_3d_default_rot_x,
                          &settings.pyraminx_3d_default_rot_x})
            *x = 1.0;
        for (double* y : {&settings.square1_3d_default_rot_y, &settings.skewb_3d_default_rot_y,
                          &settings.pyraminx_3d_default_rot_y})
            *y = 2.0;
        const QString type = QString::fromLatin1(c.type);
        if (type == QLatin1String("square1")) {
            settings.square1_3d_default_rot_x = c.stored_x;
            settings.square1_3d_default_rot_y = c.stored_y;
        } else if (type == QLatin1String("skewb")) {
            settings.skewb_3d_default_rot_x = c.stored_x;
            settings.skewb_3d_default_rot_y = c.stored_y;
        } else if (type == QLatin1String("pyraminx")) {
            settings.pyraminx_3d_default_rot_x = c.stored_x;
            settings.pyraminx_3d_default_rot_y = c.stored_y;
        }
        Puzzle3DCanvas canvas(type);
        canvas.set_look(SettingsManager::instance().puzzle_look());
        canvas.view_rot_x = 70.0;
        canvas.view_rot_y = 80.0;
        // A zoom other than the default, so a click that also reset the scale would show.
        canvas.scale = 2.5;
        show(canvas);

        QTest::mouseClick(&canvas, Qt::RightButton, {}, QPoint(60, 60));
        EXPECT_EQ(canvas.view_rot_x, c.rot_x);
        EXPECT_EQ(canvas.view_rot_y, c.rot_y);
        EXPECT_EQ(canvas.scale, 2.5);
        EXPECT_FALSE(QFile::exists(SettingsManager::FILE_NAME));
    }
}

TEST_F(Puzzle3DCanvasMouseTest, RightClickFollowsATypeChange)
{
    SettingsManager& settings = SettingsManager::instance();
    settings.skewb_3d_default_rot_x = 11.0;
    settings.skewb_3d_default_rot_y = 12.0;
    settings.pyraminx_3d_default_rot_x = 21.0;
    settings.pyraminx_3d_default_rot_y = 22.0;
    Puzzle3DCanvas canvas(QStringLiteral("skewb"));
    // The look is given once, while the skewb is shown, and has to serve the pyraminx after the
    // change too.
    canvas.set_look(SettingsManager::instance().puzzle_look());
    show(canvas);
    canvas.set_puzzle_type(QStringLiteral("pyraminx"));
    QTest::mouseClick(&canvas, Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_EQ(canvas.view_rot_x, 21.0);
    EXPECT_EQ(canvas.view_rot_y, 22.0);
}

TEST_F(Puzzle3DCanvasMouseTest, NonInteractiveCanvasIgnoresPressesButZooms)
{
    Puzzle3DCanvas canvas(QStringLiteral("skewb"));
    canvas.set_interactive(false);
    // Switching interaction off covers turning the view with either button; the wheel is left
    // working, as the zoom check below shows.
    EXPECT_FALSE(canvas.is_interactive());
    show(canvas);
    QSignalSpy view_spy(&canvas, &Puzzle3DCanvas::view_changed);
    // Set by hand after the spy is attached. Writing the fields sends no signal, so the count
    // stays 0.
    canvas.view_rot_x = 1.0;
    canvas.view_rot_y = 2.0;

    drag(&canvas, QPoint(100, 100), QPoint(140, 60));
    QTest::mouseClick(&canvas, Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_EQ(canvas.view_rot_x, 1.0);
    EXPECT_EQ(canvas.view_rot_y, 2.0);
    EXPECT_EQ(view_spy.count(), 0);

    wheel(canvas, -120, Qt::ControlModifier);
    EXPECT_NEAR(canvas.scale, 0.9, 1e-12);

    canvas.set_interactive(true);
    drag(&canvas, QPoint(100, 100), QPoint(140, 60));
    // The drag goes 40 pixels right and 40 up, which is half a degree each: 2 + 20 = 22 about y
    // and 1 - 20 = -19 about x. The ignored drag before has left nothing behind.
    EXPECT_EQ(canvas.view_rot_y, 22.0);
    EXPECT_EQ(canvas.view_rot_x, -19.0);
    // One signal for the move and one for the release, as with a drag made by hand.
    EXPECT_EQ(view_spy.count(), 2);
}

}  // namespace
