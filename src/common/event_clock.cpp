/*
 * Maps event times to program time through one remembered offset.
 */
#include "common/event_clock.h"

int64_t EventClock::to_clock(uint64_t event_ms, int64_t now_us)
{
    if (event_ms == 0)
        return now_us;
    const int64_t event_us = static_cast<int64_t>(event_ms) * 1000;
    const int64_t candidate = now_us - event_us;
    const bool stale = offset_us_ && (event_ms < last_event_ms_ || candidate - *offset_us_ > MAX_LAG_US);
    // With offset 5,000,000, an event at 2000 ms handled at 7,030,000 gives candidate 5,030,000;
    // the smaller offset stays and the result is 7,000,000.
    if (!offset_us_ || candidate < *offset_us_ || stale)
        offset_us_ = candidate;
    last_event_ms_ = event_ms;
    return event_us + *offset_us_;
}
