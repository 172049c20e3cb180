/*
 * Drives a puzzle canvas through a scramble and a timed list of events, and also animates single
 * live moves. Two timers share the work: the play timer compares the clock with the event times
 * and fires those due, and the animation timer draws the current turn and applies it to the model
 * at its end. current_idx marks the next event and replay_current_offset the time from which play
 * resumes. Loading stops both timers before it sets the scrambled model; jumps rebuild that model
 * and reapply moves, while steps animate one move or its inverse.
 */
#include "graphic/replay_controller.h"

#include "puzzle/scramble_generator.h"
#include "render/cube_3d_canvas.h"
#include "render/puzzle_3d_canvas.h"
#include "settings/settings_manager.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

namespace {

int64_t steady_ms()
{
    // Started on the first call and kept from then on, so a single reading has no meaning by
    // itself; only the difference between two readings does.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// "(a,b)" from the comma-separated parts of a group, or nothing when the two
// amounts do not read as whole numbers.
std::optional<QString> square1_pair(const QString& inside)
{
    // Parts after the second are ignored, and spaces around an amount are trimmed: "1, -3" gives
    // "(1,-3)".
    const QStringList parts = inside.split(',');
    if (parts.size() < 2)
        return std::nullopt;
    bool ok_top = false;
    bool ok_bottom = false;
    const int top = parts[0].trimmed().toInt(&ok_top);
    const int bottom = parts[1].trimmed().toInt(&ok_bottom);
    if (!ok_top || !ok_bottom)
        return std::nullopt;
    return QStringLiteral("(%1,%2)").arg(top).arg(bottom);
}

}  // namespace

ReplayController::ReplayController(Cube3DCanvas* canvas, QObject* parent)
    : QObject(parent)
    , canvas_(canvas)
    , clock_(steady_ms)
{
    // The intervals only set how often the ticks run. Both ticks measure time with clock_, so a
    // late tick loses frames but does not slow the replay.
    play_timer.setInterval(15);
    animation_timer.setInterval(10);
    connect(&play_timer, &QTimer::timeout, this, &ReplayController::_play_tick);
    connect(&animation_timer, &QTimer::timeout, this, &ReplayController::_animation_tick);
}

double ReplayController::anim_duration() const
{
    if (custom_anim_duration_)
        return *custom_anim_duration_;
    return SettingsManager::instance().get_puzzle_move_speed(puzzle_type_);
}

QString ReplayController::clock_text(int64_t ms)
{
    // Formats the magnitude and adds the sign afterwards: -500 becomes "0.50" and then "-0.50".
    const QString seconds = QString::number(static_cast<double>(std::llabs(ms)) / 1000.0, 'f', 2);
    return ms < 0 ? QStringLiteral("-") + seconds : seconds;
}

QString ReplayController::inverse_move(const QString& move)
{
    const QString text = move.trimmed();
    // A slice undoes itself, so both spellings give the plain form.
    if (text == QLatin1String("/") || text == QLatin1String("/'"))
        return QStringLiteral("/");
    static const QRegularExpression pair(QStringLiteral(R"(^\(\s*(-?\d+)\s*,\s*(-?\d+)\s*\)$)"));
    // Both amounts change sign: "(3,-1)" becomes "(-3,1)".
    if (const auto m = pair.match(text); m.hasMatch())
        return QStringLiteral("(%1,%2)").arg(-m.captured(1).toInt()).arg(-m.captured(2).toInt());
    // "R'" becomes "R"; below, "R" becomes "R'" and "R2" becomes "R2'".
    if (text.endsWith('\''))
        return text.chopped(1);
    return text + QLatin1Char('\'');  // a half turn is animated the other way round
}

// Reads from left to right and accepts pairs with or without parentheses: "(1,0)/-3,3" gives
// "(1,0)", "/" and "(-3,3)". A pair that does not parse is dropped and reading goes on. Each
// branch moves i forward by at least one, so the loop ends on any text.
QStringList ReplayController::tokenize_square1(const QString& scramble)
{
    QStringList tokens;
    const qsizetype length = scramble.size();
    qsizetype i = 0;
    while (i < length) {
        const QChar c = scramble[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == '/') {
            tokens << QStringLiteral("/");
            ++i;
        } else if (c == '(') {
            const qsizetype close = scramble.indexOf(')', i + 1);
            // Without a closing parenthesis the group runs to the end of the text.
            const qsizetype end = close < 0 ? length : close;
            const QString inside = scramble.mid(i + 1, end - i - 1);
            if (inside.contains(','))
                if (const auto token = square1_pair(inside))
                    tokens << *token;
            i = close < 0 ? length : close + 1;
        } else if (c == '-' || c.isDigit()) {
            qsizetype j = i;
            // Spaces belong to the run so that "1, 0" stays one pair. A run without a comma is
            // skipped.
            while (j < length && (scramble[j].isDigit() || scramble[j] == '-' || scramble[j] == ','
                                  || scramble[j].isSpace()))
                ++j;
            const QString bare = scramble.mid(i, j - i);
            if (bare.contains(','))
                if (const auto token = square1_pair(bare))
                    tokens << *token;
            i = j;
        } else {
            ++i;
        }
    }
    return tokens;
}

void ReplayController::emit_offset(int64_t ms)
{
    // Showing a time also moves the point from which play resumes, so the two cannot drift apart.
    replay_current_offset = ms;
    emit time_updated(clock_text(ms));
}

bool ReplayController::on_puzzle_canvas() const
{
    // The canvas helpers below choose their target with this test, so the puzzle type has to be
    // set before a scramble is loaded.
    return puzzle_canvas_
           && (puzzle_type_ == QLatin1String("square1") || puzzle_type_ == QLatin1String("skewb")
               || puzzle_type_ == QLatin1String("pyraminx"));
}

void ReplayController::repaint_canvas()
{
    if (on_puzzle_canvas())
        puzzle_canvas_->update();
    else
        canvas_->update();
}

void ReplayController::reset_model()
{
    if (on_puzzle_canvas()) {
        // The canvas's reset also gives the Square-1 its initial rotation.
        puzzle_canvas_->reset();
        const QStringList moves = puzzle_type_ == QLatin1String("square1")
                                      ? tokenize_square1(current_scramble)
                                      : ScrambleGenerator::special_puzzle_moves(puzzle_type_, current_scramble);
        // Scrambles are written in the WCA notation.
        const std::optional<QString> notation =
            puzzle_type_ == QLatin1String("square1") ? std::nullopt : std::optional(QStringLiteral("wca"));
        for (const QString& move : moves)
            puzzle_canvas_->apply_move_immediate(move, notation);
        puzzle_canvas_->update();
        return;
    }
    canvas_->model.reset();
    canvas_->model.apply_scramble(current_scramble);
    canvas_->update();
}

void ReplayController::apply_to_model(const QString& move)
{
    if (on_puzzle_canvas()) {
        // A Skewb list plays in the notation it was recorded in.
        puzzle_canvas_->apply_move_immediate(
            move, puzzle_type_ == QLatin1String("skewb") ? move_notation_ : std::nullopt);
        return;
    }
    canvas_->model.apply_move(move);
}

void ReplayController::clear_canvas_animation()
{
    // The controller applies the move itself, so the puzzle canvas's own
    // completion must not run.
    if (on_puzzle_canvas())
        puzzle_canvas_->clear_animation_state();
    else
        canvas_->finish_animation();
}

void ReplayController::set_canvas_frame(const QString& move, double progress)
{
    if (on_puzzle_canvas())
        puzzle_canvas_->set_animation_state(move, progress,
                                            puzzle_type_ == QLatin1String("skewb") ? move_notation_ : std::nullopt);
    else
        canvas_->set_animation_state(move, progress);
}

void ReplayController::start_animation(const QString& move)
{
    current_animation_move = move;
    is_animating = true;
    // Progress counts from this moment, and frame 0.0 is set at once so that the canvas knows the
    // turn before the first tick.
    animation_start_ = now();
    set_canvas_frame(move, 0.0);
    animation_timer.start();
}

void ReplayController::start_next_queued()
{
    if (execution_queue.empty())
        return;
    const QString move = execution_queue.front();
    execution_queue.pop_front();
    start_animation(move);
}

// Cuts a turn short but keeps its effect by applying the move now. The queue is left alone.
// cancel_animation instead drops both the turn and the queue, as its callers rebuild the model
// right after.
void ReplayController::finish_animation_instantly()
{
    animation_timer.stop();
    if (current_animation_move)
        apply_to_model(*current_animation_move);
    clear_canvas_animation();
    is_animating = false;
    current_animation_move.reset();
}

void ReplayController::cancel_animation()
{
    // A turn still running would land on the rebuilt model when it ends.
    animation_timer.stop();
    execution_queue.clear();
    clear_canvas_animation();
    is_animating = false;
    current_animation_move.reset();
}

void ReplayController::_animation_tick()
{
    if (!current_animation_move) {
        animation_timer.stop();
        is_animating = false;
        return;
    }
    const double duration = anim_duration();
    // With a duration of 0.2 s and 100 ms gone, raw is 0.5 and the eased frame below is 0.75. A
    // duration of zero or less counts as finished, which also avoids the division.
    const double raw = duration > 0 ? static_cast<double>(now() - animation_start_) / 1000.0 / duration : 1.0;
    if (raw >= 1.0) {
        animation_timer.stop();
        apply_to_model(*current_animation_move);
        clear_canvas_animation();
        // Cleared before start_next_queued, which sets both again when a move is waiting.
        is_animating = false;
        current_animation_move.reset();
        start_next_queued();
        return;
    }
    // Eased: the turn slows toward its end.
    set_canvas_frame(*current_animation_move, 2.0 * raw - raw * raw);
}

// Shared by both load_scramble forms. It leaves the model alone, so the caller must set that next.
void ReplayController::begin_scramble(const QString& scramble)
{
    stop_all();
    events.clear();
    current_idx = 0;
    current_scramble = scramble;
    replay_current_offset = 0;
    total_replay_time = 0;
    start_offset_time = 0;
    inspection_completed = false;
}

void ReplayController::load_scramble(const QString& scramble)
{
    begin_scramble(scramble);
    reset_model();
    emit time_updated(QStringLiteral("0.00"));
}

void ReplayController::load_scramble(const QString& scramble, const QStringList& scrambled_state)
{
    // The ready state is used only on the cube canvas and only when its length matches the
    // model's. Otherwise the scramble is turned here, move by move.
    if (on_puzzle_canvas() || scrambled_state.size() != canvas_->model.state.size()) {
        load_scramble(scramble);
        return;
    }
    begin_scramble(scramble);
    canvas_->model.state = scrambled_state;
    canvas_->update();
    emit time_updated(QStringLiteral("0.00"));
}

void ReplayController::load_replay_data(const QString& scramble, const QList<ReplayEvent>& replay_events,
                                        const QString& data_source)
{
    stop_all();
    current_scramble = scramble;
    events = replay_events;
    source = data_source;
    current_idx = 0;
    inspection_completed = false;
    if (events.isEmpty()) {
        start_offset_time = 0;
        total_replay_time = 0;
    } else {
        start_offset_time = events.front().time;
        total_replay_time = events.back().time;
        // Zero means not set, and the last event's time is taken. A value already there is kept.
        if (final_display_time == 0)
            final_display_time = total_replay_time;
    }
    reset_model();
    // The clock counts from the start of the solve; inspection comes before it.
    emit_offset(0);
}

bool ReplayController::toggle_play()
{
    if (is_playing) {
        pause();
        return false;
    }
    play();
    return true;
}

void ReplayController::play()
{
    // One press plays from where the replay stands: from the end that is the
    // start again, and moves made in inspection are applied at once first.
    if (all_fired())
        reset_to_start();
    if (!inspection_completed) {
        if (is_animating)
            finish_animation_instantly();
        bool changed = false;
        // Fires the events before 0 without animating them. With times -800, -200 and 350, the
        // first two are applied and current_idx ends at 2.
        while (current_idx < events.size() && events[current_idx].time < 0) {
            const ReplayEvent& event = events[current_idx++];
            if (event.row_idx)
                emit list_scroll_requested(*event.row_idx);
            if (event.is_move()) {
                apply_to_model(event.data);
                changed = true;
            }
        }
        if (changed)
            repaint_canvas();
        inspection_completed = true;
        emit_offset(0);
        emit list_scroll_requested(current_idx < events.size() ? events[current_idx].row_idx.value_or(0) : 0);
    }
    // Places the zero point back by the time already shown: a replay paused at 1500 ms goes on
    // from 1500 ms.
    play_start_ = now() - replay_current_offset;
    is_playing = true;
    play_timer.start();
}

void ReplayController::_play_tick()
{
    if (!is_playing)
        return;
    const int64_t t = now() - play_start_;
    // Taken before the loop to tell two cases apart. If the last event fired on an earlier tick,
    // its turn may still be running, and the shown time is held at final_display_time. If it fires
    // in this tick, the final time is shown once after the loop.
    const bool done_before = all_fired();
    emit_offset(done_before && final_display_time > 0 ? std::min(t, final_display_time) : t);

    // One tick can fire several events when they are close together or the tick is late. A running
    // turn is completed first, because only one can be animated and the next must start from its
    // result.
    while (current_idx < events.size() && events[current_idx].time <= t) {
        if (is_animating)
            finish_animation_instantly();
        const ReplayEvent& event = events[current_idx++];
        if (event.row_idx)
            emit list_scroll_requested(*event.row_idx);
        if (event.is_move())
            start_animation(event.data);
    }
    if (!done_before && all_fired() && final_display_time > 0)
        emit_offset(final_display_time);
    // The replay ends only once the last turn has landed. pause stores the running clock as the
    // offset, so the final time is emitted after it to replace that value. An empty list ends here
    // on its first tick.
    if (all_fired() && !is_animating) {
        pause();
        if (final_display_time > 0)
            emit_offset(final_display_time);
        emit replay_finished();
    }
}

void ReplayController::pause()
{
    if (!is_playing)
        return;
    play_timer.stop();
    is_playing = false;
    // Reads the clock again, so play resumes from the moment of the pause and not from the last
    // tick.
    replay_current_offset = now() - play_start_;
}

void ReplayController::load_cross_hint(const QString& scramble, const QList<ReplayEvent>& hint_events,
                                       double anim_seconds)
{
    stop_all();
    current_scramble = scramble;
    events = hint_events;
    source = QStringLiteral("import");
    current_idx = 0;
    total_replay_time = events.isEmpty() ? 0 : events.back().time;
    final_display_time = total_replay_time;
    start_offset_time = 0;
    // Makes play skip its pass over the inspection events and keep the offset as it is.
    inspection_completed = true;
    // Stays in force after the hint, until another duration is set or reset_custom_anim_duration
    // is called.
    custom_anim_duration_ = anim_seconds;
    reset_model();
    emit_offset(0);
}

// Unlike pause, this does not store the current time, and a turn in progress is dropped without
// reaching the model. The loaders that call it set the offset and the model afterwards.
void ReplayController::stop_all()
{
    is_playing = false;
    is_animating = false;
    play_timer.stop();
    animation_timer.stop();
    execution_queue.clear();
    clear_canvas_animation();
    current_animation_move.reset();
}

void ReplayController::reset_to_start()
{
    // pause comes first because it writes the offset, which emit_offset(0) must then replace. The
    // turn is cancelled before the model is rebuilt, or it would be applied on top of it.
    pause();
    cancel_animation();
    current_idx = 0;
    inspection_completed = false;
    reset_model();
    emit_offset(0);
    emit list_scroll_requested(0);
    // Listeners get this signal on a reset too, including the one play makes when it starts again
    // from the end.
    emit replay_finished();
}

void ReplayController::step_forward()
{
    if (is_playing)
        return;
    if (is_animating)
        finish_animation_instantly();
    // Markers on the way only scroll the list. The loop stops at the first move, so one call
    // animates at most one turn and shows that move's time.
    while (current_idx < events.size()) {
        const ReplayEvent& event = events[current_idx++];
        if (event.row_idx)
            emit list_scroll_requested(*event.row_idx);
        if (event.is_move()) {
            start_animation(event.data);
            emit_offset(event.time);
            return;
        }
    }
}

void ReplayController::step_backward()
{
    if (is_playing)
        return;
    if (is_animating)
        finish_animation_instantly();
    // Shows the time of the event before the undone move: with moves at 1000 and 2000 ms, undoing
    // the second shows 1.00 and undoing the first shows 0.00. current_idx ends on the undone move,
    // so a step forward plays it again.
    while (current_idx > 0) {
        const ReplayEvent& event = events[--current_idx];
        if (event.row_idx)
            emit list_scroll_requested(*event.row_idx);
        if (event.is_move()) {
            start_animation(inverse_move(event.data));
            emit_offset(current_idx > 0 ? events[current_idx - 1].time : 0);
            return;
        }
    }
}

void ReplayController::jump_to_index(int index)
{
    pause();
    if (events.isEmpty())
        return;
    cancel_animation();
    // An index outside the list goes to the nearest end; the empty list has already returned, so
    // the upper bound is never below 0.
    const int target = std::clamp(index, 0, static_cast<int>(events.size()) - 1);
    reset_model();
    inspection_completed = false;
    // Rebuilds the position from the scramble through the target itself, without animation.
    // Reaching an event at 0 or later means inspection is over; otherwise play will still apply
    // the remaining inspection moves at once.
    for (int i = 0; i <= target; ++i) {
        if (events[i].is_move())
            apply_to_model(events[i].data);
        if (events[i].time >= 0)
            inspection_completed = true;
    }
    current_idx = target + 1;
    repaint_canvas();
    emit_offset(events[target].time);
    emit list_scroll_requested(events[target].row_idx.value_or(0));
}

void ReplayController::jump_to_end()
{
    // Stops the turn and clears its frame. The move it applies does not count twice, since
    // reset_model rebuilds the model before the whole list is applied.
    if (is_animating)
        finish_animation_instantly();
    pause();
    execution_queue.clear();
    reset_model();
    for (const ReplayEvent& event : events) {
        if (event.is_move())
            apply_to_model(event.data);
    }
    current_idx = static_cast<int>(events.size());
    inspection_completed = true;
    repaint_canvas();
    emit_offset(final_display_time);
    if (!events.isEmpty())
        emit list_scroll_requested(events.back().row_idx.value_or(0));
}

// A live move does not wait for the one before it: a running turn is completed at once, and the
// front of the queue starts. With nothing else waiting, that is the move just added.
void ReplayController::push_singleshot_move(const QString& move)
{
    if (is_animating)
        finish_animation_instantly();
    execution_queue.push_back(move);
    start_next_queued();
}
