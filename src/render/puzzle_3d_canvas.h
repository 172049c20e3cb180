#pragma once

#include "render/view_drag.h"

#include "domain/canvas_look.h"
#include "puzzle/rigid_piece.h"

#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One face as it is painted: its corners after the view turn (screen = centre
// + (x, -y) x k), the same corners on screen, its colour and its depth key.
struct PaintedFace
{
    std::vector<Vec3> view_points;
    QPolygonF polygon;
    QString color;
    double depth = 0.0;
    bool dark = false;
    bool generated = false; // a Square-1 cap closing the middle layer
    int piece = -1;         // the piece the face (or the side a cap closes) belongs to
    int face = -1;          // its index among the model's render faces (a cap: its side's)
};

// Draws the Square-1, Skewb or Pyraminx from its rigid pieces. Live moves run
// through a queue on a 16 ms timer of its own; the replay controller drives
// frames itself through set_animation_state. The view turns and zooms with the
// mouse like the cube canvas's, but is never saved.
class Puzzle3DCanvas : public QWidget
{
    Q_OBJECT

public:
    static constexpr int TICK_MS = 16;

    explicit Puzzle3DCanvas(const QString& puzzle_type = QStringLiteral("skewb"),
                            QWidget* parent = nullptr);
    ~Puzzle3DCanvas() override;

    const QString& puzzle_type() const { return type_; }
    // A different type stops the animation and gives a solved model of it.
    void set_puzzle_type(const QString& puzzle_type);
    // What it draws with, from its owner: gaps, turn speeds, the Skewb's
    // notation, the Square-1's held turn and the views a right click returns to.
    void set_look(const PuzzleLook& look);
    const PuzzleLook& look() const { return look_; }
    void set_interactive(bool interactive);
    bool is_interactive() const { return interactive_; }

    // Stops the animation and solves the model; a Square-1 then takes the
    // initial rotation of the settings.
    void reset();
    // Animated: a running turn is completed at once, then this one is queued.
    void apply_move(const QString& move);
    void apply_move_immediate(const QString& move,
                              const std::optional<QString>& notation = std::nullopt);

    // Frames driven from outside: the model is left alone, the owner applies the
    // move. A Skewb list recorded in another notation than the settings' passes it.
    void set_animation_state(const QString& move, double progress,
                             const std::optional<QString>& notation = std::nullopt);
    void clear_animation_state();
    // Stops the turn without applying it; the queue stays.
    void finish_animation();
    bool is_solved() const;

    RigidPuzzleModel& model() { return *model_; }
    const RigidPuzzleModel& model() const { return *model_; }

    bool is_animating() const { return active_; }
    bool is_ticking() const { return timer_.isActive(); }
    double current_angle() const { return angle_; }
    double target_angle() const { return target_; }
    const Vec3& current_axis() const { return axis_; }
    const std::vector<int>& affected_pieces() const { return affected_; }
    double speed() const { return speed_; }
    size_t queued_animations() const { return queue_.size(); }

    // One step of the timer; public so that tests step it without waiting.
    void _animation_tick();

    // The faces the next paint draws at the current size, in drawing order.
    std::vector<PaintedFace> painted_faces() const;

    double view_rot_x = 30.0;
    double view_rot_y = -45.0;
    double scale = 1.0;

signals:
    void animation_finished();
    void view_changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    static void order_by_occlusion(std::vector<PaintedFace>& faces, double cx, double cy, double k);
    void stop_animation();
    void complete_running_animation();
    void make_current(MoveAnimation animation);
    void start_next_animation();
    void apply_notation_setting();

    QString type_;
    PuzzleLook look_;
    std::unique_ptr<RigidPuzzleModel> model_;

    std::deque<MoveAnimation> queue_;
    bool active_ = false;
    Vec3 axis_{0.0, 1.0, 0.0};
    double angle_ = 0.0;
    double target_ = 0.0;
    std::vector<int> affected_;
    std::function<void()> on_complete_;
    double speed_ = 1.0; // fraction of the target angle per tick
    QTimer timer_;

    bool interactive_ = true;
    ViewDrag drag_;
};
