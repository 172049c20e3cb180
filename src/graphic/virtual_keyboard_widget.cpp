#include "graphic/virtual_keyboard_widget.h"

#include "domain/puzzle_registry.h"
#include "ui/prompt.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

const QList<QStringList> VirtualKeyboardWidget::KEYBOARD_ROWS = {
    QStringLiteral("1 2 3 4 5 6 7 8 9 0").split(' '),
    QStringLiteral("Q W E R T Y U I O P").split(' '),
    QStringLiteral("A S D F G H J K L ;").split(' '),
    QStringLiteral("Z X C V B N M , . /").split(' '),
    QStringLiteral("SHIFT SPACE ENTER").split(' '),
};

namespace {

constexpr int MARGIN = 4;

bool is_named(const QString& key)
{
    return key == QLatin1String("SHIFT") || key == QLatin1String("SPACE") || key == QLatin1String("ENTER");
}

double units_of(const QString& key)
{
    if (key == QLatin1String("SPACE"))
        return 4.0;
    if (key == QLatin1String("SHIFT") || key == QLatin1String("ENTER"))
        return 1.5;
    return 1.0;
}

struct Palette
{
    QColor background, key, label, move_label, shift_key, special_key, shift_label;
};

Palette palette_for(bool dark)
{
    if (dark)
        return {{30, 30, 30}, {60, 60, 60}, Qt::white, {200, 200, 200}, {80, 80, 120}, {70, 100, 70}, {150, 150, 255}};
    return {{245, 245, 245}, {220, 220, 220}, Qt::black, {80, 80, 80}, {180, 180, 220}, {180, 220, 180}, {100, 100, 200}};
}

const QColor ACTIVE_KEY(0, 120, 215);

QString action_label(const QString& action)
{
    if (action == QLatin1String("reset"))
        return QStringLiteral("Reset");
    if (action == QLatin1String("scr"))
        return QStringLiteral("Scramble");
    if (action == QLatin1String("scr'"))
        return QStringLiteral("Scr'");
    if (action == QLatin1String("none"))
        return QStringLiteral("(none)");
    return action;
}

QString puzzle_label(const QString& type, int size)
{
    return puzzles::short_name(puzzles::size_code_of(type, size));
}

}  // namespace

VirtualKeyboardWidget::VirtualKeyboardWidget(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(150);
    dark_ = SettingsManager::instance().dark_mode;
    reload_bindings();
}

void VirtualKeyboardWidget::set_cube_size(int size)
{
    cube_size_ = size;
    reload_bindings();
}

void VirtualKeyboardWidget::set_puzzle_type(const QString& puzzle_type, int size)
{
    puzzle_type_ = puzzle_type;
    if (puzzle_type == QLatin1String("cube") && size > 0)
        cube_size_ = size;
    reload_bindings();
}

void VirtualKeyboardWidget::reset_to_default()
{
    SettingsManager::instance().reset_key_map(cube_size_, puzzle_type_);
    reload_bindings();
}

void VirtualKeyboardWidget::apply_settings()
{
    reload_bindings();
}

void VirtualKeyboardWidget::set_dark(bool dark)
{
    dark_ = dark;
    update();
}

void VirtualKeyboardWidget::reload_bindings()
{
    SettingsManager& settings = SettingsManager::instance();
    bindings_ = override_ ? KeyBindings(override_->first, override_->second, settings.shift_keys, settings.space_action,
                                        settings.enter_action)
                          : KeyBindings::from_settings(settings, puzzle_type_, cube_size_);
    update();
}

void VirtualKeyboardWidget::set_active_key(const QString& key, bool active)
{
    if (active)
        active_keys_.insert(key.toUpper());
    else
        active_keys_.remove(key.toUpper());
    update();
}

void VirtualKeyboardWidget::set_shift_state(bool pressed)
{
    shift_pressed_ = pressed;
    if (pressed)
        active_keys_.insert(QStringLiteral("SHIFT"));
    else
        active_keys_.remove(QStringLiteral("SHIFT"));
    update();
}

void VirtualKeyboardWidget::set_override_maps(const KeyMap& normal, const KeyMap& shift)
{
    override_ = std::pair(normal, shift);
    reload_bindings();
}

void VirtualKeyboardWidget::clear_override_maps()
{
    override_.reset();
    reload_bindings();
}

KeyMap VirtualKeyboardWidget::current_key_map() const
{
    return bindings_.normal();
}

KeyMap VirtualKeyboardWidget::current_shift_key_map() const
{
    return bindings_.shift();
}

bool VirtualKeyboardWidget::is_shift_key(const QString& key) const
{
    return bindings_.is_shift_key(key);
}

std::optional<QString> VirtualKeyboardWidget::get_move_for_key(const QString& key, bool with_shift) const
{
    return bindings_.move_for_key(key, with_shift);
}

std::optional<QString> VirtualKeyboardWidget::get_action_for_special_key(const QString& key) const
{
    return bindings_.action_for_special_key(key);
}

void VirtualKeyboardWidget::layout_keys()
{
    key_rects_.clear();
    const double unit = (width() - 12.0 * MARGIN) / 10.0;
    const double key_height = (height() - 6.0 * MARGIN) / 5.0;
    for (int row = 0; row < KEYBOARD_ROWS.size(); ++row) {
        const QStringList& keys = KEYBOARD_ROWS[row];
        double units = 0;
        for (const QString& key : keys)
            units += units_of(key);
        const double row_width = units * unit + MARGIN * (keys.size() - 1);
        double x = (width() - row_width) / 2.0;
        const double y = MARGIN + row * (key_height + MARGIN);
        for (const QString& key : keys) {
            const double w = units_of(key) * unit;
            key_rects_.insert(key, QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                                         static_cast<int>(key_height)));
            x += w + MARGIN;
        }
    }
}

QString VirtualKeyboardWidget::key_at(const QPoint& point) const
{
    for (auto it = key_rects_.constBegin(); it != key_rects_.constEnd(); ++it) {
        if (it->contains(point))
            return it.key();
    }
    return {};
}

void VirtualKeyboardWidget::paintEvent(QPaintEvent*)
{
    layout_keys();
    const Palette colors = palette_for(dark_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), colors.background);

    const double unit = (width() - 12.0 * MARGIN) / 10.0;
    const double key_height = (height() - 6.0 * MARGIN) / 5.0;
    // Sizes in pixels from the key, never below what reads at arm's length.
    const double base = std::min(unit, key_height);
    auto pixels = [base](double share, int low, int high) {
        return std::clamp(static_cast<int>(std::lround(share * base)), low, high);
    };
    QFont key_font(QStringLiteral("Arial"));
    key_font.setBold(true);
    key_font.setPixelSize(pixels(0.42, 10, 18));
    QFont move_font(QStringLiteral("Arial"));
    move_font.setBold(true);
    move_font.setPixelSize(pixels(0.36, 9, 15));
    QFont action_font(QStringLiteral("Arial"));
    action_font.setPixelSize(pixels(0.34, 9, 14));
    const KeyMap& normal = bindings_.normal();
    const KeyMap& shift = bindings_.shift();

    for (auto it = key_rects_.constBegin(); it != key_rects_.constEnd(); ++it) {
        const QString& key = it.key();
        const QRect box = *it;
        const bool active = active_keys_.contains(key);
        const bool shift_key = is_shift_key(key);
        const bool special = key == QLatin1String("SPACE") || key == QLatin1String("ENTER");
        QColor fill = colors.key;
        if (active)
            fill = ACTIVE_KEY;
        else if (shift_key)
            fill = colors.shift_key;
        else if (special)
            fill = colors.special_key;
        QPainterPath path;
        path.addRoundedRect(QRectF(box), 4, 4);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(fill);
        painter.drawPath(path);

        painter.setFont(key_font);
        painter.setPen(active ? QColor(Qt::white) : colors.label);
        if (special) {
            // The key's name above, what it does below: never on top of each other.
            const int half = box.height() / 2;
            painter.drawText(QRect(box.left(), box.top(), box.width(), half + 2), Qt::AlignHCenter | Qt::AlignBottom, key);
            painter.setFont(action_font);
            painter.setPen(active ? QColor(Qt::white) : colors.move_label);
            const QString action = bindings_.action_for_special_key(key).value_or(QString());
            painter.drawText(QRect(box.left() + 2, box.top() + half + 1, box.width() - 4, box.height() - half - 1),
                             Qt::AlignHCenter | Qt::AlignVCenter, action_label(action));
            continue;
        }
        if (is_named(key) || shift_key) {
            painter.drawText(box, Qt::AlignCenter, key);
            continue;
        }
        const auto it_normal = normal.constFind(key);
        const bool has_normal =
            it_normal != normal.constEnd() && it_normal->compare(QLatin1String("shift"), Qt::CaseInsensitive) != 0;
        const auto it_shift = shift.constFind(key);
        const bool has_shift = it_shift != shift.constEnd();
        if (box.width() >= WIDE_KEY) {
            // The key on the left, its moves on the right: the labels never cover it.
            painter.drawText(box.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, key);
            painter.setFont(move_font);
            const QRect upper(box.left() + 2, box.top() + 2, box.width() - 4, box.height() / 2 - 2);
            const QRect lower(box.left() + 2, box.top() + box.height() / 2, box.width() - 4, box.height() / 2 - 2);
            if (has_normal) {
                painter.setPen(active ? QColor(Qt::white) : colors.move_label);
                painter.drawText(upper, Qt::AlignRight | Qt::AlignTop, *it_normal);
            }
            if (has_shift) {
                painter.setPen(active ? QColor(Qt::white) : colors.shift_label);
                painter.drawText(lower, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("S+") + *it_shift);
            }
            continue;
        }
        // A narrow key: the key small at the top left, its move below it and
        // the Shift move (its own colour says so) at the bottom right.
        QFont small_key = key_font;
        small_key.setPixelSize(move_font.pixelSize());
        painter.setFont(small_key);
        painter.drawText(box.adjusted(3, 1, -2, 0), Qt::AlignLeft | Qt::AlignTop, key);
        painter.setFont(move_font);
        const QRect bottom = box.adjusted(3, 0, -3, -1);
        if (has_normal) {
            painter.setPen(active ? QColor(Qt::white) : colors.move_label);
            painter.drawText(bottom, Qt::AlignLeft | Qt::AlignBottom, *it_normal);
        }
        if (has_shift) {
            painter.setPen(active ? QColor(Qt::white) : colors.shift_label);
            painter.drawText(has_normal ? bottom : box.adjusted(3, 1, -3, 0),
                             Qt::AlignRight | (has_normal ? Qt::AlignBottom : Qt::AlignTop), *it_shift);
        }
    }
}

void VirtualKeyboardWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (key_rects_.isEmpty())
        layout_keys();
    const QString key = key_at(event->position().toPoint());
    if (!key.isEmpty())
        edit_key(key);
}

void VirtualKeyboardWidget::edit_key(const QString& key)
{
    if (key == QLatin1String("SHIFT"))
        edit_shift_keys();
    else if (key == QLatin1String("SPACE") || key == QLatin1String("ENTER"))
        edit_special_key(key);
    else if (!key.isEmpty())
        edit_mapping(key.toUpper());
}

void VirtualKeyboardWidget::edit_shift_keys()
{
    SettingsManager& settings = SettingsManager::instance();
    const auto text = Prompt::instance().get_text(this, QStringLiteral("Shift Key Assignment"),
                                                  QStringLiteral("Enter keys that act as Shift (comma separated):"),
                                                  settings.shift_keys.join(QStringLiteral(", ")));
    if (!text)
        return;
    QStringList keys;
    for (const QString& part : text->split(',')) {
        const QString id = part.trimmed().toUpper();
        if (!id.isEmpty())
            keys << id;
    }
    settings.shift_keys = keys.isEmpty() ? QStringList{QStringLiteral("SHIFT")} : keys;
    settings.save_settings();
    reload_bindings();
    emit mapping_changed();
}

void VirtualKeyboardWidget::edit_special_key(const QString& key)
{
    SettingsManager& settings = SettingsManager::instance();
    const bool space = key == QLatin1String("SPACE");
    QString& stored = space ? settings.space_action : settings.enter_action;
    const QStringList presets = space ? QStringList{"reset", "scr", "scr'", "none"}
                                      : QStringList{"scr", "reset", "scr'", "none"};
    const bool preset = presets.contains(stored);
    PromptForm form;
    form.title = space ? QStringLiteral("Space Key Action") : QStringLiteral("Enter Key Action");
    form.lines = {space ? QStringLiteral("Select action for Space key:") : QStringLiteral("Select action for Enter key:"),
                  QStringLiteral("(Choose preset or enter custom move)")};
    form.fields = {{QStringLiteral("Preset:"), {}, preset ? stored : QStringLiteral("none"), presets},
                   {QStringLiteral("Custom move (if preset is 'none'):"),
                    QStringLiteral("e.g. R, U', M2, or leave empty"), preset ? QString() : stored, {}}};
    const auto values = Prompt::instance().get_form(this, form);
    if (!values || values->size() < 2)
        return;
    const QString chosen = values->at(0);
    const QString custom = values->at(1).trimmed();
    stored = chosen == QLatin1String("none") && !custom.isEmpty() ? custom : chosen;
    settings.save_settings();
    reload_bindings();
    emit mapping_changed();
}

void VirtualKeyboardWidget::edit_mapping(const QString& key)
{
    SettingsManager& settings = SettingsManager::instance();
    const bool square1 = puzzle_type_ == QLatin1String("square1");
    const bool skewb = puzzle_type_ == QLatin1String("skewb");
    const bool pyraminx = puzzle_type_ == QLatin1String("pyraminx");
    const bool cube = !square1 && !skewb && !pyraminx;

    KeyMap& normal = cube ? settings.key_maps_by_size[cube_size_]
                          : settings.get_key_map_for_puzzle(puzzle_type_, cube_size_);
    KeyMap& shift = settings.get_shift_key_map_for_puzzle(puzzle_type_);

    PromptForm form;
    form.title = QStringLiteral("Edit Key Mapping: ") + key;
    form.lines = {QStringLiteral("Puzzle: ") + puzzle_label(puzzle_type_, cube_size_), QStringLiteral("Key: ") + key};
    const QString normal_hint = square1    ? QStringLiteral("e.g. (1,0), (-1,0), /, y, x (empty to clear)")
                                : skewb    ? QStringLiteral("e.g. R, U', L, B (empty to clear)")
                                : pyraminx ? QStringLiteral("e.g. R, U', L, B, [u], [r]' (empty to clear)")
                                           : QStringLiteral("e.g. R, U', M2 (empty to clear, 'shift' for shift key)");
    form.fields.append({QStringLiteral("Normal mapping:"), normal_hint, normal.value(key), {}});
    if (!skewb) {
        const QString shift_hint = square1    ? QStringLiteral("e.g. /' (empty to clear)")
                                   : pyraminx ? QStringLiteral("e.g. r, u', l, b (tip only, empty to clear)")
                                              : QStringLiteral("e.g. r, u', Rw (empty to clear)");
        form.fields.append({QStringLiteral("Shift + key mapping:"), shift_hint, shift.value(key), {}});
    }
    const auto values = Prompt::instance().get_form(this, form);
    if (!values || values->size() < form.fields.size())
        return;
    const auto store = [&key](KeyMap& map, const QString& text) {
        const QString binding = text.trimmed();
        if (binding.isEmpty())
            map.remove(key);
        else
            map[key] = binding;
    };
    store(normal, values->at(0));
    if (!skewb)
        store(shift, values->at(1));
    settings.save_settings();
    reload_bindings();
    emit mapping_changed();
}
