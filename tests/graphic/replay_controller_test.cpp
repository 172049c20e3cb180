#include "graphic/replay_controller.h"
#include "render/cube_3d_canvas.h"
#include "render/puzzle_3d_canvas.h"
#include "puzzle/rigid_piece.h"
#include "support/kestrune_test.h"

#include <QSignalSpy>

namespace {

const QString SCRAMBLE = "R U R' F2 D L2 B'";

class ReplayControllerTest : public KestruneTest
{
protected:
    void SetUp() override
    {
        KestruneTest::SetUp();
        canvas = std::make_unique<Cube3DCanvas>(3, false);
        controller = std::make_unique<ReplayController>(canvas.get());
        controller->set_clock([this] { return clock; });
        controller->set_anim_duration(0.1);
        QObject::connect(controller.get(), &ReplayController::time_updated, controller.get(),
                         [this](const QString& text) { log << text; });
        QObject::connect(controller.get(), &ReplayController::replay_finished, controller.get(),
                         [this] { log << "finished"; });
        QObject::connect(controller.get(), &ReplayController::list_scroll_requested, controller.get(),
                         [this](int row) { rows << row; });
    }
    void TearDown() override
    {
        controller.reset();
        canvas.reset();
        KestruneTest::TearDown();
    }

    static QStringList state_after(const QStringList& moves)
    {
        NxNCubeModel model(3);
        model.apply_scramble(SCRAMBLE);
        for (const QString& move : moves)
            model.apply_move(move);
        return model.state;
    }

    // Lets the running animation run out.
    void finish_animation()
    {
        clock += 150;
        controller->_animation_tick();
    }

    // At `at` ms of replay time, one play tick.
    void tick_at(int64_t at, int64_t start)
    {
        clock = start + at;
        controller->_play_tick();
    }

    static ReplayEvent move(const QString& text, int64_t time, std::optional<int> row = std::nullopt)
    {
        return {"move", text, time, row};
    }

    int64_t clock = 100000;
    std::unique_ptr<Cube3DCanvas> canvas;
    std::unique_ptr<ReplayController> controller;
    QStringList log;
    QList<int> rows;
};

TEST(ReplayTextsTest, ClockInverseAndSquare1Tokens)
{
    const std::vector<std::pair<int64_t, QString>> clocks = {
        {1234, "1.23"}, {-500, "-0.50"}, {0, "0.00"}, {12500, "12.50"}, {-5, "-0.01"}};
    for (const auto& [ms, text] : clocks)
        EXPECT_EQ(ReplayController::clock_text(ms), text) << ms;

    const std::vector<std::pair<QString, QString>> inverses = {
        {"R", "R'"}, {"R'", "R"}, {"R2", "R2'"}, {" Rw' ", "Rw"}, {"/", "/"}, {"/'", "/"},
        {"(1,-2)", "(-1,2)"}, {"( 3 , 0 )", "(-3,0)"}, {"[u]", "[u]'"}, {"x", "x'"}};
    for (const auto& [move, inverse] : inverses)
        EXPECT_EQ(ReplayController::inverse_move(move), inverse) << move.toStdString();

    const std::vector<std::pair<QString, QStringList>> scrambles = {
        {"1,0/-1,2", {"(1,0)", "/", "(-1,2)"}},
        {"(0,-1) / (3, 3) /", {"(0,-1)", "/", "(3,3)", "/"}},
        {"(a,b) / 5 / (4)", {"/", "/"}},
        {"(1,2", {"(1,2)"}},
    };
    for (const auto& [text, tokens] : scrambles)
        EXPECT_EQ(ReplayController::tokenize_square1(text), tokens) << text.toStdString();
}

TEST_F(ReplayControllerTest, OnePlayAppliesTheInspectionAndPlaysTheSolve)
{
    controller->load_replay_data(SCRAMBLE, {move("x", -500, 0), move("y", -200, 1),
                                            {"log", "", 0, 2}, move("R", 300, 3), move("U", 1000, 4)});
    EXPECT_EQ(log, QStringList{"0.00"});  // the clock counts from the solve's start
    EXPECT_EQ(controller->final_display_time, 1000);  // none given: the last event's time

    log.clear();
    const int64_t start = clock;
    EXPECT_TRUE(controller->toggle_play());
    EXPECT_TRUE(controller->is_playing);
    EXPECT_EQ(canvas->model.state, state_after({"x", "y"}));
    EXPECT_EQ(log, QStringList{"0.00"});
    EXPECT_EQ(rows, (QList<int>{0, 1, 2}));  // the inspection rows, then the next event's
    rows.clear();
    tick_at(0, start);  // the log marker fires, the clock runs
    EXPECT_EQ(controller->current_idx, 3);
    tick_at(300, start);
    EXPECT_EQ(controller->current_animation_move, "R");
    EXPECT_EQ(canvas->model.state, state_after({"x", "y"}));  // changed only when the turn ends
    tick_at(1000, start);  // R is cut short by U
    EXPECT_EQ(canvas->model.state, state_after({"x", "y", "R"}));
    EXPECT_EQ(canvas->animation_move(), "U");
    finish_animation();
    tick_at(1200, start);
    EXPECT_FALSE(controller->is_playing);
    EXPECT_EQ(canvas->model.state, state_after({"x", "y", "R", "U"}));
    EXPECT_EQ(rows, (QList<int>{2, 3, 4}));
    EXPECT_EQ(log.back(), "finished");

    // At the end, play starts again from the beginning, inspection and all.
    log.clear();
    rows.clear();
    controller->play();
    EXPECT_TRUE(controller->is_playing);
    EXPECT_EQ(canvas->model.state, state_after({"x", "y"}));
    EXPECT_EQ(log, (QStringList{"0.00", "finished", "0.00"}));

    // Paused half-way, play goes on from there; stepped back to the start, from there.
    const int64_t again = clock;
    tick_at(400, again);
    controller->pause();
    EXPECT_EQ(controller->current_idx, 4);
    clock += 5000;  // a long pause
    const int64_t resumed = clock - 400;
    controller->play();
    tick_at(1000, resumed);
    EXPECT_EQ(controller->current_animation_move, "U");
    controller->reset_to_start();
    EXPECT_EQ(log.last(), "finished");
    EXPECT_EQ(canvas->model.state, state_after({}));
    log.clear();
    EXPECT_TRUE(controller->toggle_play());
    EXPECT_EQ(canvas->model.state, state_after({"x", "y"}));
    EXPECT_EQ(log, QStringList{"0.00"});
}

TEST_F(ReplayControllerTest, FinalDisplayTimeIsShownOnceTheLastMoveFires)
{
    controller->final_display_time = 12500;
    controller->load_replay_data(SCRAMBLE, {move("R", 0), move("U", 12340)});
    const int64_t start = clock;
    controller->play();
    tick_at(0, start);
    finish_animation();
    log.clear();
    tick_at(12340, start);
    EXPECT_EQ(log, (QStringList{"12.34", "12.50"}));
    EXPECT_TRUE(controller->is_playing);  // the last turn still runs
    log.clear();
    tick_at(12360, start);
    EXPECT_EQ(log, QStringList{"12.36"});  // t stays below the final time here
    clock += 200;
    controller->_animation_tick();
    log.clear();
    tick_at(12700, start);
    EXPECT_FALSE(controller->is_playing);
    EXPECT_EQ(log, (QStringList{"12.50", "12.50", "finished"}));
}

TEST_F(ReplayControllerTest, SteppingAndJumping)
{
    controller->load_replay_data(SCRAMBLE, {move("F", 100, 0), {"log", "", 150, 1}, move("R2", 400, 2),
                                            move("D'", 900, 3)});
    controller->step_backward();  // at index 0: nothing
    EXPECT_FALSE(controller->is_animating);

    controller->step_forward();
    controller->step_forward();  // F is finished at once; the marker is passed over
    EXPECT_EQ(controller->current_animation_move, "R2");
    EXPECT_EQ(log.back(), "0.40");
    finish_animation();
    EXPECT_EQ(canvas->model.state, state_after({"F", "R2"}));

    controller->step_backward();
    EXPECT_EQ(controller->current_animation_move, "R2'");
    EXPECT_EQ(log.back(), "0.15");  // the event before R2: the marker
    finish_animation();
    EXPECT_EQ(canvas->model.state, state_after({"F"}));

    controller->jump_to_index(99);  // beyond the end: the last event
    EXPECT_EQ(controller->current_idx, 4);
    EXPECT_EQ(canvas->model.state, state_after({"F", "R2", "D'"}));
    EXPECT_EQ(rows.back(), 3);
    controller->step_forward();  // past the last event: nothing
    EXPECT_FALSE(controller->is_animating);

    // A jump while a turn runs must not let that turn land on the rebuilt cube.
    controller->jump_to_index(0);
    controller->step_forward();
    EXPECT_TRUE(controller->is_animating);
    controller->jump_to_index(0);
    finish_animation();
    EXPECT_EQ(canvas->model.state, state_after({"F"}));

    controller->jump_to_end();
    EXPECT_EQ(canvas->model.state, state_after({"F", "R2", "D'"}));
    EXPECT_EQ(log.back(), "0.90");
    controller->reset_to_start();
    EXPECT_EQ(canvas->model.state, state_after({}));
    EXPECT_EQ(log.back(), "finished");
}

TEST_F(ReplayControllerTest, LiveMovesCutTheRunningTurnShort)
{
    controller->load_scramble(SCRAMBLE);
    EXPECT_EQ(log, QStringList{"0.00"});
    controller->push_singleshot_move("R");
    clock += 30;
    controller->_animation_tick();
    EXPECT_GT(canvas->animation_progress(), 0.0);
    EXPECT_LT(canvas->animation_progress(), 1.0);
    controller->push_singleshot_move("U");  // within R's 100 ms
    EXPECT_EQ(canvas->model.state, state_after({"R"}));
    EXPECT_EQ(canvas->animation_move(), "U");
    finish_animation();
    EXPECT_EQ(canvas->model.state, state_after({"R", "U"}));
    EXPECT_FALSE(controller->is_animating);
    EXPECT_FALSE(canvas->animation_move().has_value());

    // Eased progress: 2r - r^2.
    controller->push_singleshot_move("F");
    clock += 50;
    controller->_animation_tick();
    EXPECT_DOUBLE_EQ(canvas->animation_progress(), 0.75);
    controller->reset_custom_anim_duration();
    EXPECT_DOUBLE_EQ(controller->anim_duration(), 0.08);
}

}  // namespace

namespace {

// The special puzzles play on their own canvas: the same state as the moves
// applied to a fresh model, frames that leave the model alone, and a Skewb list
// in the notation it was recorded in.
class SpecialReplayTest : public ReplayControllerTest
{
protected:
    static std::vector<Mat3> poses(const RigidPuzzleModel& model)
    {
        std::vector<Mat3> rotations;
        for (const RigidPiece& piece : model.pieces)
            rotations.push_back(piece.rotation);
        return rotations;
    }
    static void expect_same(const std::vector<Mat3>& a, const std::vector<Mat3>& b)
    {
        ASSERT_EQ(a.size(), b.size());
        for (size_t p = 0; p < a.size(); ++p) {
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    ASSERT_NEAR(a[p][i][j], b[p][i][j], 1e-9) << "piece " << p;
            }
        }
    }
};

TEST_F(SpecialReplayTest, EachPuzzlePlaysOnThePuzzleCanvas)
{
    struct Case
    {
        QString type, scramble;
        QStringList moves;
        std::optional<QString> recorded;
    };
    const QList<Case> cases = {
        {"skewb", "R U' B L R'", {"R", "U", "L'"}, std::nullopt},
        {"skewb", "R U' B L R'", {"F", "r", "B'"}, QStringLiteral("sarah")},
        {"pyraminx", "U R' L B u r'", {"U'", "R", "l"}, std::nullopt},
        {"square1", "(1,0)/ (-3,3)/ (2,-1)/", {"(3,0)", "/", "(0,-3)"}, std::nullopt},
    };
    for (const Case& c : cases) {
        Puzzle3DCanvas puzzle(c.type);
        controller->set_puzzle_canvas(&puzzle);
        controller->set_puzzle_type(c.type);
        controller->set_move_notation(c.recorded);
        QList<ReplayEvent> events;
        for (int i = 0; i < c.moves.size(); ++i)
            events << move(c.moves[i], 100 * (i + 1));
        controller->load_replay_data(c.scramble, events);
        controller->jump_to_end();

        // The canvas's reset turns the Square-1 by the starting rotation ("z").
        auto fresh = [&c] {
            std::unique_ptr<RigidPuzzleModel> model = make_rigid_puzzle(c.type);
            if (c.type == "square1")
                model->apply_move(QStringLiteral("z"));
            return model;
        };
        std::unique_ptr<RigidPuzzleModel> expected = fresh();
        const QStringList scramble = c.type == "square1" ? ReplayController::tokenize_square1(c.scramble)
                                                         : c.scramble.split(' ');
        for (const QString& m : scramble)
            expected->apply_move(m, QStringLiteral("wca"));
        const std::vector<Mat3> scrambled = poses(*expected);
        for (const QString& m : c.moves)
            expected->apply_move(m, c.recorded.value_or(QStringLiteral("wca")));
        expect_same(poses(puzzle.model()), poses(*expected));

        // Half a turn drawn, the model untouched; at its end the move is in.
        controller->reset_to_start();
        expect_same(poses(puzzle.model()), scrambled);
        controller->step_forward();
        clock += 50;
        controller->_animation_tick();
        EXPECT_TRUE(puzzle.is_animating()) << c.type.toStdString();
        expect_same(poses(puzzle.model()), scrambled);
        finish_animation();
        EXPECT_FALSE(puzzle.is_animating());
        std::unique_ptr<RigidPuzzleModel> first = fresh();
        for (const QString& m : scramble)
            first->apply_move(m, QStringLiteral("wca"));
        first->apply_move(c.moves[0], c.recorded.value_or(QStringLiteral("wca")));
        expect_same(poses(puzzle.model()), poses(*first));
        controller->set_puzzle_canvas(nullptr);
    }
}

}  // namespace
