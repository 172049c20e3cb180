#pragma once

#include <cstdint>
#include <optional>

// Maps window-system event times (milliseconds of the server's own clock) onto
// the program's microsecond clock, so the time between two key events is the
// time between the events themselves, however late each one is handled.
//
// The offset between the two clocks is the smallest (program time - event time)
// seen: handling only ever adds delay, so the smallest one is the truest.
class EventClock
{
public:
    // An event handled this much later than its mapped time, or a server clock
    // that went back, starts the mapping afresh.
    static constexpr int64_t MAX_LAG_US = 1'000'000;

    // The program time of an event; an event without a time (0) happened now.
    int64_t to_clock(uint64_t event_ms, int64_t now_us);

private:
    std::optional<int64_t> offset_us_;
    uint64_t last_event_ms_ = 0;
};
