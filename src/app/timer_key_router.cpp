/*
 * Turns Qt key events into calls on the timer logic. Each event's time is first mapped onto the
 * logic's clock, then the repeat filter decides whether a press is new or only a held key
 * repeating.
 */
#include "app/timer_key_router.h"

#include "timer/cube_timer_logic.h"

#include <QKeyEvent>

TimerKeyRouter::TimerKeyRouter(CubeTimerLogic* logic, QObject* parent)
    : QObject(parent),
      logic_(logic)
{
}

void TimerKeyRouter::press(const QKeyEvent& event)
{
    // Repeats are mapped too, since each event updates the clock offset.
    const int64_t at = event_clock_.to_clock(event.timestamp(), logic_->now_us());
    // Ask before noting this press, so the answer rests on earlier events only.
    const bool repeat = repeats_.is_repeat_press(event.key(), event.timestamp(), event.isAutoRepeat());
    repeats_.note_press(event.key());
    if (repeat)
        logic_->on_key_still_down();
    else
        logic_->on_key_press(at);
}

void TimerKeyRouter::release(const QKeyEvent& event)
{
    const int64_t at = event_clock_.to_clock(event.timestamp(), logic_->now_us());
    repeats_.note_release(event.key(), event.timestamp());
    logic_->on_key_release(at);
}

bool TimerKeyRouter::is_repeat(const QKeyEvent& press)
{
    // Asking also records the press, so call this once per event.
    const bool repeat = repeats_.is_repeat_press(press.key(), press.timestamp(), press.isAutoRepeat());
    repeats_.note_press(press.key());
    return repeat;
}

void TimerKeyRouter::note_release(const QKeyEvent& release)
{
    repeats_.note_release(release.key(), release.timestamp());
}
