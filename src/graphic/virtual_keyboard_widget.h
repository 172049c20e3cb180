#pragma once

#include "graphic/key_bindings.h"
#include "settings/settings_manager.h"

#include <QMap>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

// The on-screen keyboard of Graphic Mode: shows each key's move in the normal and
// the Shift layer of the current puzzle, lights the keys held down, and edits a
// key's bindings on a double click. It never takes focus, so keys keep reaching
// the tab that dispatches them.
class VirtualKeyboardWidget : public QWidget
{
    Q_OBJECT

public:
    // Keys at least this wide show their moves beside the key; narrower ones under it.
    static constexpr int WIDE_KEY = 48;
    static const QList<QStringList> KEYBOARD_ROWS;

    explicit VirtualKeyboardWidget(QWidget* parent = nullptr);

    const QString& puzzle_type() const { return puzzle_type_; }
    int cube_size() const { return cube_size_; }
    void set_cube_size(int size);
    // For "cube" a size above 0 also sets the cube size.
    void set_puzzle_type(const QString& puzzle_type, int size = 0);
    void reset_to_default();
    // The bindings again from the settings, after they changed elsewhere.
    void apply_settings();
    void set_dark(bool dark);
    const KeyBindings& bindings() const { return bindings_; }

    void set_active_key(const QString& key, bool active);
    void set_shift_state(bool pressed);
    bool shift_pressed() const { return shift_pressed_; }
    const QSet<QString>& active_keys() const { return active_keys_; }

    // Replaces both current maps until cleared.
    void set_override_maps(const KeyMap& normal, const KeyMap& shift);
    void clear_override_maps();
    KeyMap current_key_map() const;
    KeyMap current_shift_key_map() const;

    bool is_shift_key(const QString& key) const;
    std::optional<QString> get_move_for_key(const QString& key, bool with_shift) const;
    std::optional<QString> get_action_for_special_key(const QString& key) const;

    // The key rectangles of the last paint, by identifier.
    const QMap<QString, QRect>& key_rects() const { return key_rects_; }
    // Empty when no key lies under the point.
    QString key_at(const QPoint& point) const;
    // The editing dialog of one key (what a double click opens).
    void edit_key(const QString& key);

signals:
    // A binding, the Shift keys or a special-key action changed through a dialog.
    void mapping_changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void layout_keys();
    void reload_bindings();
    void edit_shift_keys();
    void edit_special_key(const QString& key);
    void edit_mapping(const QString& key);

    QString puzzle_type_ = QStringLiteral("cube");
    int cube_size_ = 3;
    QSet<QString> active_keys_;
    bool shift_pressed_ = false;
    QMap<QString, QRect> key_rects_;
    std::optional<std::pair<KeyMap, KeyMap>> override_;
    KeyBindings bindings_;
    bool dark_ = true;
};
