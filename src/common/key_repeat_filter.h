#pragma once

#include <QHash>

#include <cstdint>

// Tells the repeats of a held key from real presses.
//
// On X11 a held key repeats as release/press pairs. Qt flags a pair as
// auto-repeat only when it has already read the press while handling the
// release; on a busy machine it often has not, and the pair arrives unflagged.
// Both halves of a pair carry the same window-system time, and nobody lifts a
// key and strikes it again within a few milliseconds, so a press that close to
// the release of the same key continues the hold.
class KeyRepeatFilter
{
public:
    // A bouncing switch settles within 5 ms; the quickest human double tap of
    // one key takes several times this.
    static constexpr uint64_t PAIR_GAP_MS = 15;

    // Event times are the window system's milliseconds; 0 means the event has
    // none (a synthesised event), and then only the flag can tell.
    bool is_repeat_press(int key, uint64_t event_ms, bool flagged) const;
    // Every press, repeat or not, ends the pair that a release began.
    void note_press(int key) { last_release_ms_.remove(key); }
    void note_release(int key, uint64_t event_ms);

private:
    QHash<int, uint64_t> last_release_ms_;
};
