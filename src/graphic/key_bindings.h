#pragma once

#include "settings/settings_manager.h"

#include <QString>
#include <QStringList>

#include <optional>

// What each key enters for one puzzle: its move with and without Shift, the
// keys that act as Shift, and the actions of Space and Enter. The key dispatch
// and the on-screen keyboard both resolve keys here, from values taken from
// the settings when the puzzle or the mapping changes, never while painting.
class KeyBindings
{
public:
    KeyBindings() = default;
    KeyBindings(KeyMap normal, KeyMap shift, QStringList shift_keys, QString space_action, QString enter_action);
    // The bindings the settings hold for a puzzle ("cube" with its size, or a special puzzle).
    static KeyBindings from_settings(SettingsManager& settings, const QString& puzzle_type, int cube_size);

    const KeyMap& normal() const { return normal_; }
    const KeyMap& shift() const { return shift_; }
    // Shift itself, a key bound to "shift", or one of the extra Shift keys (any case).
    bool is_shift_key(const QString& key) const;
    // None for a Shift key or an unbound one; with Shift, the Shift layer first.
    std::optional<QString> move_for_key(const QString& key, bool with_shift) const;
    // "SPACE" and "ENTER" only.
    std::optional<QString> action_for_special_key(const QString& key) const;

private:
    KeyMap normal_;
    KeyMap shift_;
    QStringList shift_keys_;
    QString space_action_;
    QString enter_action_;
};
