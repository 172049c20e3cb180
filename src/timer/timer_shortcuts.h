#pragma once

#include <Qt>

#include <optional>
#include <vector>

// The timer screen's keyboard actions.
enum class TimerAction
{
    SetOk,
    SetPlus2,
    SetDnf,
    DeleteLast,
    RestoreDeleted,
    CommentLast,
    Abandon,
    PreviousScramble,
    NextScramble,
    ShowList,
};

struct TimerShortcut
{
    TimerAction action;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* keys_text;  // as the list shows it
    const char* text_key;   // what it does, in the text table
};

namespace timer_shortcuts {

// In the order the list shows them.
const std::vector<TimerShortcut>& all();
// The action of a key press; the keypad's digits count as the row's.
std::optional<TimerAction> action_for(int key, Qt::KeyboardModifiers modifiers);

}  // namespace timer_shortcuts
