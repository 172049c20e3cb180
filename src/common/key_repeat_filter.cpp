#include "common/key_repeat_filter.h"

bool KeyRepeatFilter::is_repeat_press(int key, uint64_t event_ms, bool flagged) const
{
    if (flagged)
        return true;
    if (event_ms == 0)
        return false;
    const auto it = last_release_ms_.constFind(key);
    return it != last_release_ms_.constEnd() && event_ms >= *it && event_ms - *it <= PAIR_GAP_MS;
}

void KeyRepeatFilter::note_release(int key, uint64_t event_ms)
{
    if (event_ms == 0)
        last_release_ms_.remove(key);
    else
        last_release_ms_.insert(key, event_ms);
}
