/*
 * Turns key presses into signals and keeps the on-screen keyboard's highlight and Shift state in
 * step with the keys held down. A press passes the repeat and focus checks, then fixed keys are
 * handled in the switch, and the rest are resolved to an identifier and looked up in the
 * keyboard's bindings. apply_binding decides which signal a bound word becomes. Each release must
 * reach handle_key_release, which clears the highlight and tells the repeat filter that the key is
 * up.
 */
#include "graphic/key_dispatcher.h"

#include "ui/input_checks.h"

#include "graphic/virtual_keyboard_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>

const QHash<int, QString> KeyDispatcher::_SHIFT_KEY_UNMAP = {
    {Qt::Key_Exclam, "1"},      {Qt::Key_At, "2"},         {Qt::Key_NumberSign, "3"},
    {Qt::Key_Dollar, "4"},      {Qt::Key_Percent, "5"},    {Qt::Key_AsciiCircum, "6"},
    {Qt::Key_Ampersand, "7"},   {Qt::Key_Asterisk, "8"},   {Qt::Key_ParenLeft, "9"},
    {Qt::Key_ParenRight, "0"},  {Qt::Key_Underscore, "-"}, {Qt::Key_Less, ","},
    {Qt::Key_Greater, "."},     {Qt::Key_Question, "/"},   {Qt::Key_Colon, ";"},
    {Qt::Key_Plus, ";"},        {Qt::Key_BraceLeft, "["},  {Qt::Key_BraceRight, "]"},
    {Qt::Key_Bar, "\\"},        {Qt::Key_QuoteDbl, "'"},   {Qt::Key_AsciiTilde, "`"},
    {Qt::Key_Equal, "="},
};

KeyDispatcher::KeyDispatcher(VirtualKeyboardWidget* keyboard, QObject* parent)
    : QObject(parent)
    , keyboard_(keyboard)
{
}

// With Shift held, the 1 key arrives as Key_Exclam and the table turns it back into "1". Press and
// release therefore give the same identifier even when Shift changes between them, so the right
// highlight is cleared. Codes not in the table, such as letters, take Qt's portable name in upper
// case.
QString KeyDispatcher::_resolve_physical_key(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        const auto it = _SHIFT_KEY_UNMAP.constFind(key);
        if (it != _SHIFT_KEY_UNMAP.constEnd())
            return *it;
    }
    return QKeySequence(key).toString(QKeySequence::PortableText).toUpper();
}

int KeyDispatcher::physical_key(const QKeyEvent* event)
{
    // Shift changes the key code of a symbol key, not its scan code.
    return event->nativeScanCode() != 0 ? static_cast<int>(event->nativeScanCode()) : event->key();
}

bool KeyDispatcher::handle_key_press(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return true;
    if (input_checks::text_field_has_focus())
        return false;
    const int key = event->key();
    if (input_checks::is_input_method_key(key, event->nativeVirtualKey()))
        return false;
    // The repeat filter works with this number and not with the identifier, so handle_key_release
    // must compute it the same way.
    const int physical = physical_key(event);
    if (repeats_.is_repeat_press(physical, event->timestamp(), false)) {
        // An unflagged repeat: the key is still down, so undo what its release
        // showed, and turn nothing.
        repeats_.note_press(physical);
        mark_held(event);
        return true;
    }
    repeats_.note_press(physical);
    switch (key) {
    case Qt::Key_F1:
        emit tree_step_requested(TreeStep::Up);
        return true;
    case Qt::Key_F2:
        emit tree_step_requested(TreeStep::Down);
        return true;
    case Qt::Key_F3:
        emit tree_step_requested(TreeStep::Out);
        return true;
    case Qt::Key_Shift:
        keyboard_->set_shift_state(true);
        return true;
    case Qt::Key_Space:
        // Shift+Space goes straight to the solved state, whatever action is bound to Space.
        if (event->modifiers().testFlag(Qt::ShiftModifier))
            emit solved_requested();
        else if (const auto action = keyboard_->bindings().action_for_special_key(QStringLiteral("SPACE")))
            apply_binding(*action, true);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const auto action = keyboard_->bindings().action_for_special_key(QStringLiteral("ENTER")))
            apply_binding(*action, true);
        return true;
    default:
        break;
    }
    const QString id = _resolve_physical_key(key, event->modifiers());
    // The highlight is set before the binding is looked up, so a key with no move still shows as
    // pressed.
    keyboard_->set_active_key(id, true);
    // A mapped Shift key returns here: it only switches the layer and enters no move.
    if (keyboard_->bindings().is_shift_key(id)) {
        keyboard_->set_shift_state(true);
        return true;
    }
    // A key held as a mapped Shift key works like Shift itself.
    const bool shifted = event->modifiers().testFlag(Qt::ShiftModifier) || keyboard_->shift_pressed();
    if (const auto binding = keyboard_->bindings().move_for_key(id, shifted))
        apply_binding(*binding, false);
    return true;
}

void KeyDispatcher::mark_held(const QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Shift) {
        keyboard_->set_shift_state(true);
        return;
    }
    // Space and Enter get no highlight on a normal press either, so there is nothing to restore.
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)
        return;
    const QString id = _resolve_physical_key(key, event->modifiers());
    keyboard_->set_active_key(id, true);
    if (keyboard_->bindings().is_shift_key(id))
        keyboard_->set_shift_state(true);
}

bool KeyDispatcher::handle_key_release(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return true;
    // The release is noted before any return below, so the filter learns of it for Shift, Space
    // and Enter as well.
    repeats_.note_release(physical_key(event), event->timestamp());
    const int key = event->key();
    if (key == Qt::Key_Shift) {
        keyboard_->set_shift_state(false);
        return true;
    }
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)
        return true;  // never marked active
    const QString id = _resolve_physical_key(key, event->modifiers());
    keyboard_->set_active_key(id, false);
    if (keyboard_->bindings().is_shift_key(id))
        keyboard_->set_shift_state(false);
    // Focus is tested last: a text field may have gained it while the key was down, and the
    // highlight and Shift state must still be cleared.
    return !input_checks::text_field_has_focus();
}

// Three words have their own signals, and any other text is sent on as a move. So "scr" asks for a
// scramble, "scr'" for the solved state, and "R" becomes move_requested("R").
void KeyDispatcher::apply_binding(const QString& binding, bool special_key)
{
    const auto is = [&](const char* word) {
        return special_key ? binding == QLatin1String(word)
                           : binding.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    if (is("reset"))
        emit reset_requested();
    else if (is("scr"))
        emit scramble_requested();
    else if (is("scr'"))
        emit solved_requested();
    else if (special_key && binding == QLatin1String("none"))
        return;
    else
        emit move_requested(binding);
}
