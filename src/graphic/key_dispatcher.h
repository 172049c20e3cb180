#pragma once

#include "common/key_repeat_filter.h"

#include <QHash>
#include <QObject>
#include <QString>

class QKeyEvent;
class VirtualKeyboardWidget;

// Turns the key events that reach the Graphic Mode tab into moves and actions
// through the key bindings the on-screen keyboard shows. A key gives the same identifier
// with and without Shift, so Shift+I looks up the Shift layer of "I".
class KeyDispatcher : public QObject
{
    Q_OBJECT

public:
    enum class TreeStep { Up, Down, Out };
    Q_ENUM(TreeStep)

    // Qt key code of a shifted symbol to the key's unshifted character.
    static const QHash<int, QString> _SHIFT_KEY_UNMAP;

    explicit KeyDispatcher(VirtualKeyboardWidget* keyboard, QObject* parent = nullptr);

    static QString _resolve_physical_key(int key, Qt::KeyboardModifiers modifiers);

    // True when the event was used (or deliberately ignored); false leaves it to
    // the default handling, as for typing in a text field.
    bool handle_key_press(QKeyEvent* event);
    bool handle_key_release(QKeyEvent* event);

signals:
    void move_requested(const QString& move);
    void reset_requested();     // retry, or a new attempt
    void scramble_requested();  // a new scramble
    void solved_requested();    // back to the solved state
    void tree_step_requested(KeyDispatcher::TreeStep step);

private:
    // Space and Enter compare action words exactly and know "none"; character
    // keys compare them in any case.
    void apply_binding(const QString& binding, bool special_key);
    static int physical_key(const QKeyEvent* event);
    // What a press shows on the keyboard, without its move.
    void mark_held(const QKeyEvent* event);

    VirtualKeyboardWidget* keyboard_;
    KeyRepeatFilter repeats_;
};
