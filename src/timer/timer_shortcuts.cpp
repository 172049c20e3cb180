/*
 * Keeps the timer's key bindings in one table and finds the action of a key press in it. The
 * displayed list and action_for() share all(), so a binding changed there changes in both.
 */
#include "timer/timer_shortcuts.h"

namespace timer_shortcuts {

const std::vector<TimerShortcut>& all()
{
    static const std::vector<TimerShortcut> list = {
        {TimerAction::SetOk, Qt::Key_1, Qt::ControlModifier, "Ctrl+1", "shortcut_ok"},
        {TimerAction::SetPlus2, Qt::Key_2, Qt::ControlModifier, "Ctrl+2", "shortcut_plus2"},
        {TimerAction::SetDnf, Qt::Key_3, Qt::ControlModifier, "Ctrl+3", "shortcut_dnf"},
        {TimerAction::DeleteLast, Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z", "shortcut_delete"},
        {TimerAction::RestoreDeleted, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Z",
         "shortcut_restore"},
        {TimerAction::CommentLast, Qt::Key_M, Qt::ControlModifier, "Ctrl+M", "shortcut_comment"},
        {TimerAction::Abandon, Qt::Key_Escape, Qt::NoModifier, "Esc", "shortcut_abandon"},
        {TimerAction::PreviousScramble, Qt::Key_Left, Qt::AltModifier, "Alt+←", "shortcut_previous"},
        {TimerAction::NextScramble, Qt::Key_Right, Qt::AltModifier, "Alt+→", "shortcut_next"},
        {TimerAction::ShowList, Qt::Key_F1, Qt::NoModifier, "F1", "shortcut_list"},
    };
    return list;
}

std::optional<TimerAction> action_for(int key, Qt::KeyboardModifiers modifiers)
{
    // Qt flags keypad keys with a modifier of their own; without removing it, Ctrl and keypad 1
    // would miss Ctrl+1. The other modifiers must match exactly, which keeps Ctrl+Shift+Z from
    // being taken for the Ctrl+Z entry above it.
    const Qt::KeyboardModifiers plain = modifiers & ~Qt::KeypadModifier;
    for (const TimerShortcut& shortcut : all()) {
        if (shortcut.key == key && shortcut.modifiers == plain)
            return shortcut.action;
    }
    return std::nullopt;
}

}  // namespace timer_shortcuts
