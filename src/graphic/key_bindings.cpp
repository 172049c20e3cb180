/*
 * Resolves a key name to a move, a Shift role or a special action from maps held as members.
 * Lookups upper-case the key and change no state, so map keys and extra Shift keys match only when
 * stored in upper case. Space and Enter have their own lookup, apart from the two move layers.
 */
#include "graphic/key_bindings.h"

KeyBindings::KeyBindings(KeyMap normal, KeyMap shift, QStringList shift_keys, QString space_action,
                         QString enter_action)
    : normal_(std::move(normal))
    , shift_(std::move(shift))
    , shift_keys_(std::move(shift_keys))
    , space_action_(std::move(space_action))
    , enter_action_(std::move(enter_action))
{
}

KeyBindings KeyBindings::from_settings(SettingsManager& settings, const QString& puzzle_type, int cube_size)
{
    return {settings.get_key_map_for_puzzle(puzzle_type, cube_size), settings.get_shift_key_map_for_puzzle(puzzle_type),
            settings.shift_keys, settings.space_action, settings.enter_action};
}

bool KeyBindings::is_shift_key(const QString& key) const
{
    const QString id = key.toUpper();
    if (id == QLatin1String("SHIFT"))
        return true;
    const auto it = normal_.constFind(id);
    if (it != normal_.constEnd() && it->compare(QLatin1String("shift"), Qt::CaseInsensitive) == 0)
        return true;
    return shift_keys_.contains(id);
}

std::optional<QString> KeyBindings::move_for_key(const QString& key, bool with_shift) const
{
    const QString id = key.toUpper();
    // Checked first, since a key bound to "shift" would otherwise be returned as a move with that
    // text.
    if (is_shift_key(id))
        return std::nullopt;
    if (with_shift) {
        if (const auto it = shift_.constFind(id); it != shift_.constEnd())
            return *it;
    }
    if (const auto it = normal_.constFind(id); it != normal_.constEnd())
        return *it;
    return std::nullopt;
}

std::optional<QString> KeyBindings::action_for_special_key(const QString& key) const
{
    if (key == QLatin1String("SPACE"))
        return space_action_;
    if (key == QLatin1String("ENTER"))
        return enter_action_;
    return std::nullopt;
}
