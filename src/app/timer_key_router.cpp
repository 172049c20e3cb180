#include "app/timer_key_router.h"

#include "timer/cube_timer_logic.h"

#include <QKeyEvent>

TimerKeyRouter::TimerKeyRouter(CubeTimerLogic* logic, QObject* parent)
    : QObject(parent),
      logic_(logic)
{
    settle_.setSingleShot(true);
    settle_.setInterval(RELEASE_SETTLE_MS);
    connect(&settle_, &QTimer::timeout, this, &TimerKeyRouter::flush);
}

void TimerKeyRouter::press(const QKeyEvent& event)
{
    const int64_t at = event_clock_.to_clock(event.timestamp(), logic_->now_us());
    const bool repeat = repeats_.is_repeat_press(event.key(), event.timestamp(), event.isAutoRepeat());
    repeats_.note_press(event.key());
    if (pending_release_ && repeat) {
        // The key never went up.
        settle_.stop();
        pending_release_.reset();
        return;
    }
    flush();
    logic_->on_key_press(at);
}

void TimerKeyRouter::release(const QKeyEvent& event)
{
    flush();
    const int64_t at = event_clock_.to_clock(event.timestamp(), logic_->now_us());
    repeats_.note_release(event.key(), event.timestamp());
    if (event.timestamp() == 0) {
        // Without an event time no partner can be recognised: nothing to wait for.
        logic_->on_key_release(at);
        return;
    }
    pending_release_ = at;
    settle_.start();
}

void TimerKeyRouter::flush()
{
    settle_.stop();
    if (!pending_release_)
        return;
    const int64_t at = *pending_release_;
    pending_release_.reset();
    logic_->on_key_release(at);
}
