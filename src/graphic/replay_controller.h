#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

class Cube3DCanvas;
class Puzzle3DCanvas;

// One entry of a recorded solve: a move or a marker that only advances the list.
struct ReplayEvent
{
    QString type = QStringLiteral("move");
    QString data;  // the move text, for moves
    int64_t time = 0;  // ms from the start; negative during inspection
    std::optional<int> row_idx;  // the owner's list row of this event

    bool is_move() const { return type == QLatin1String("move"); }
    bool operator==(const ReplayEvent&) const = default;
};

// Plays a recorded solve on the cube canvas in step with a clock, steps and
// jumps through it, and animates the live moves of a graphic-mode solve. The
// canvas's model changes only when an animation ends, is cut short, or on a
// reset or jump, so every paint shows a consistent cube. The first press of
// play applies the inspection moves at once; the next one plays from 0.00.
class ReplayController : public QObject
{
    Q_OBJECT

public:
    // Milliseconds of a steady clock; tests step their own.
    using Clock = std::function<int64_t()>;

    explicit ReplayController(Cube3DCanvas* canvas, QObject* parent = nullptr);

    void set_clock(Clock clock) { clock_ = std::move(clock); }
    void set_puzzle_type(const QString& puzzle_type) { puzzle_type_ = puzzle_type; }
    const QString& puzzle_type() const { return puzzle_type_; }
    Cube3DCanvas* canvas() const { return canvas_; }
    // Square-1, Skewb and Pyraminx are drawn on this canvas once it is set.
    void set_puzzle_canvas(Puzzle3DCanvas* canvas) { puzzle_canvas_ = canvas; }
    Puzzle3DCanvas* puzzle_canvas() const { return puzzle_canvas_; }
    // The Skewb notation the move list was recorded in; none: the current setting.
    void set_move_notation(std::optional<QString> notation) { move_notation_ = std::move(notation); }

    // Seconds; the custom value when set, else the puzzle's move-speed setting.
    double anim_duration() const;
    void set_anim_duration(double seconds) { custom_anim_duration_ = seconds; }
    void reset_custom_anim_duration() { custom_anim_duration_.reset(); }

    void load_scramble(const QString& scramble);
    // The same, with the scrambled cube state already computed (a worker's):
    // nothing is turned on this thread.
    void load_scramble(const QString& scramble, const QStringList& scrambled_state);
    // `source` is "timer" or "import"; imported moves arrive already spaced.
    void load_replay_data(const QString& scramble, const QList<ReplayEvent>& events,
                          const QString& source = QStringLiteral("import"));

    // A cross hint: the scramble with its set-up rotations, then the moves at
    // fixed spacing, animated for `anim_seconds` each. Play starts at once
    // (there is no inspection to show first).
    void load_cross_hint(const QString& scramble, const QList<ReplayEvent>& hint_events, double anim_seconds);

    // Pauses and answers false while playing, else plays and answers true.
    bool toggle_play();
    void play();
    void pause();
    void stop_all();
    void reset_to_start();
    void jump_to_index(int index);
    void step_forward();
    void step_backward();
    void jump_to_end();
    void push_singleshot_move(const QString& move);

    // "1.23", "-0.50".
    static QString clock_text(int64_t ms);
    // The move that undoes a recorded move, for animating a step back.
    static QString inverse_move(const QString& move);
    // Square-1 scramble text into "(a,b)" and "/" tokens.
    static QStringList tokenize_square1(const QString& scramble);

    // The timers' work, callable directly by tests.
    void _play_tick();
    void _animation_tick();

    QList<ReplayEvent> events;
    int current_idx = 0;  // the next event to fire
    QString current_scramble;
    int64_t final_display_time = 0;
    int64_t total_replay_time = 0;
    int64_t start_offset_time = 0;
    int64_t replay_current_offset = 0;
    bool is_playing = false;
    bool is_animating = false;
    bool inspection_completed = false;
    QString source = QStringLiteral("import");
    std::optional<QString> current_animation_move;
    std::deque<QString> execution_queue;
    QTimer play_timer;
    QTimer animation_timer;

signals:
    void time_updated(const QString& text);
    void list_scroll_requested(int row);
    void replay_finished();

private:
    int64_t now() const { return clock_(); }
    void emit_offset(int64_t ms);
    // No events, nothing playing, at 0.00.
    void begin_scramble(const QString& scramble);
    void reset_model();
    void apply_to_model(const QString& move);
    void clear_canvas_animation();
    void start_animation(const QString& move);
    void start_next_queued();
    void finish_animation_instantly();
    void cancel_animation();
    bool all_fired() const { return current_idx >= events.size(); }
    bool on_puzzle_canvas() const;
    void repaint_canvas();
    void set_canvas_frame(const QString& move, double progress);

    Cube3DCanvas* canvas_;
    Puzzle3DCanvas* puzzle_canvas_ = nullptr;
    std::optional<QString> move_notation_;
    Clock clock_;
    QString puzzle_type_ = QStringLiteral("cube");
    std::optional<double> custom_anim_duration_;
    int64_t play_start_ = 0;  // clock time at which the replay time was 0
    int64_t animation_start_ = 0;
};
