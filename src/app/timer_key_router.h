#pragma once

#include "common/event_clock.h"
#include "common/key_repeat_filter.h"

#include <QObject>
#include <QTimer>

#include <optional>

class CubeTimerLogic;
class QKeyEvent;

// Hands the space key of the timer screen to the timer logic, with each event's
// own time, and keeps a held key's unflagged repeats away from it.
//
// A release is held back for RELEASE_SETTLE_MS: if the press of a repeat pair
// follows, both are dropped; otherwise the release reaches the logic with its
// own event time, so the wait costs the measured time nothing. A partner that
// comes later still reaches the logic as a press within moments of the start,
// which the logic takes as a re-arm rather than a solve.
class TimerKeyRouter : public QObject
{
    Q_OBJECT

public:
    static constexpr int RELEASE_SETTLE_MS = 50;

    explicit TimerKeyRouter(CubeTimerLogic* logic, QObject* parent = nullptr);

    void press(const QKeyEvent& event);
    void release(const QKeyEvent& event);
    // Delivers a held-back release at once (before the tab changes, say).
    void flush();
    bool release_pending() const { return pending_release_.has_value(); }

private:
    CubeTimerLogic* logic_;
    KeyRepeatFilter repeats_;
    EventClock event_clock_;
    QTimer settle_;
    std::optional<int64_t> pending_release_;
};
