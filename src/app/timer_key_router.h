#pragma once

#include "common/event_clock.h"
#include "common/key_repeat_filter.h"

#include <QObject>

class CubeTimerLogic;
class QKeyEvent;

// Hands the space key of the timer screen to the timer logic, each event with
// its own time, and keeps a held key's unflagged repeats from timing anything.
//
// A release reaches the logic at once, so the timer starts without delay; when
// the press of its repeat pair follows (the same event time), the key never
// went up and the logic undoes what the release did. Handled in one pass of
// the event loop, the two leave nothing on screen.
class TimerKeyRouter : public QObject
{
    Q_OBJECT

public:
    explicit TimerKeyRouter(CubeTimerLogic* logic, QObject* parent = nullptr);

    void press(const QKeyEvent& event);
    void release(const QKeyEvent& event);
    // The timer screen's other keys: whether a press only repeats a held key
    // (so a held Ctrl+Z deletes one solve, not one per repeat).
    bool is_repeat(const QKeyEvent& press);
    void note_release(const QKeyEvent& release);

private:
    CubeTimerLogic* logic_;
    KeyRepeatFilter repeats_;
    EventClock event_clock_;
};
