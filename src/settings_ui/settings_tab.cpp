#include "settings_ui/settings_tab.h"

#include "domain/puzzle_registry.h"
#include "i18n/translation_manager.h"
#include "render/cube_3d_canvas.h"
#include "settings/settings_manager.h"
#include "ui/prompt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Japanese face names for the colour labels.
const QMap<QString, QString> FACE_NAMES = {{"U", "上面"}, {"D", "下面"}, {"F", "前面"},
                                           {"B", "背面"}, {"L", "左面"}, {"R", "右面"}};

const QMap<QString, QString> DISPLAY_NAMES = [] {
    QMap<QString, QString> names{{QStringLiteral("cube"), QStringLiteral("キューブ / Cube")}};
    for (const PuzzleInfo& p : puzzles::all()) {
        if (!p.is_cube())
            names.insert(QLatin1StringView(p.type), QLatin1StringView(p.long_name));
    }
    return names;
}();

QString english_name(const QString& puzzle)
{
    return puzzle == QLatin1String("cube") ? QStringLiteral("Cube") : DISPLAY_NAMES.value(puzzle);
}

QDoubleSpinBox* spin_box(double low, double high, double step, int decimals, double value)
{
    auto* box = new QDoubleSpinBox;
    box->setRange(low, high);
    box->setSingleStep(step);
    box->setDecimals(decimals);
    box->setValue(value);
    return box;
}

}  // namespace

SettingsTab::SettingsTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settings_tab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("settings_sub_tabs"));
    layout->addWidget(tabs_);
    tabs_->addTab(build_global(), QStringLiteral("🌐 Global"));
    tabs_->addTab(build_cube(), QStringLiteral("🧊 Cube"));
    tabs_->addTab(build_square1(), QStringLiteral("⬛ Square-1"));
    tabs_->addTab(build_skewb(), QStringLiteral("🔷 Skewb"));
    tabs_->addTab(build_pyraminx(), QStringLiteral("🔺 Pyraminx"));
    apply_theme(SettingsManager::instance().dark_mode);
}

bool SettingsTab::is_valid_square1_rotation(const QString& text)
{
    static const QRegularExpression rotations(QStringLiteral("^\\s*([xyz]['2]?\\s*)*$"));
    return rotations.match(text).hasMatch();
}

QVBoxLayout* SettingsTab::page()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(15);
    return column;
}

QVBoxLayout* SettingsTab::group(QVBoxLayout* column, const QString& title)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    column->addWidget(box);
    return layout;
}

QLabel* SettingsTab::note(QVBoxLayout* layout, const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    notes_.append(label);
    layout->addWidget(label);
    return label;
}

QLabel* SettingsTab::notation_help(QVBoxLayout* layout, const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    help_texts_.append(label);
    layout->addWidget(label);
    return label;
}

QRadioButton* SettingsTab::radio(QVBoxLayout* layout, QButtonGroup* buttons, const QString& text,
                                 const QString& name)
{
    auto* button = new QRadioButton(text);
    button->setObjectName(name);
    buttons->addButton(button);
    layout->addWidget(button);
    return button;
}

// The view group of a special puzzle: its two fields (which announce) and its reset.
void SettingsTab::add_view_orientation(QVBoxLayout* column, const QString& puzzle, double* x_setting,
                                       double* y_setting)
{
    QVBoxLayout* view = group(column, QStringLiteral("3D視点初期向き設定 / 3D View Default Orientation"));
    add_orientation(view, puzzle, x_setting, y_setting, true);
    auto* reset = new QPushButton(QStringLiteral("視点をデフォルトにリセット / Reset View Orientation"));
    reset->setObjectName(puzzle + QStringLiteral("_reset_orientation"));
    connect(reset, &QPushButton::clicked, this, [this, puzzle] { reset_orientation(puzzle); });
    view->addWidget(reset);
}

template <typename T>
void SettingsTab::bind_choice(QRadioButton* first, T SettingsManager::*field, T when_first, T otherwise)
{
    connect(first, &QRadioButton::toggled, this, [this, field, when_first, otherwise](bool checked) {
        SettingsManager& settings = SettingsManager::instance();
        const T value = checked ? when_first : otherwise;
        // Refreshing the buttons from the store changes nothing.
        if (settings.*field == value)
            return;
        settings.*field = value;
        settings.save_settings();
        changed();
    });
}

// The frameless scroll area of one sub-tab around its column of groups.
QWidget* SettingsTab::scrolled(QVBoxLayout* column)
{
    column->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(column->parentWidget());
    return scroll;
}

QWidget* SettingsTab::build_global()
{
    SettingsManager& s = SettingsManager::instance();
    QVBoxLayout* column = page();

    QVBoxLayout* theme = group(column, QStringLiteral("テーマ設定 / Theme Settings"));
    auto* theme_buttons = new QButtonGroup(this);
    dark_radio_ = radio(theme, theme_buttons, QStringLiteral("ダークモード / Dark Mode"), QStringLiteral("dark_radio"));
    light_radio_ =
        radio(theme, theme_buttons, QStringLiteral("ホワイトモード / Light Mode"), QStringLiteral("light_radio"));
    (s.dark_mode ? dark_radio_ : light_radio_)->setChecked(true);
    bind_choice(dark_radio_, &SettingsManager::dark_mode, true, false);

    QVBoxLayout* data = group(column, QStringLiteral("データ管理設定 / Data Management Settings"));
    auto* reindex_buttons = new QButtonGroup(this);
    reindex_auto_radio_ = radio(data, reindex_buttons, QStringLiteral("自動ID詰め / Auto Re-index (after each deletion)"),
                                QStringLiteral("reindex_auto_radio"));
    reindex_manual_radio_ =
        radio(data, reindex_buttons,
              QStringLiteral("手動ID詰め / Manual Re-index (better performance for large data)"),
              QStringLiteral("reindex_manual_radio"));
    (s.auto_reindex_ids ? reindex_auto_radio_ : reindex_manual_radio_)->setChecked(true);
    note(data, QStringLiteral("※ 自動: 削除のたびにIDを詰めます（少量のデータ向け）\n"
                              "※ Auto: Re-index IDs after each deletion (recommended for small datasets)\n"
                              "※ 手動: 必要なときに統計タブのボタンで詰めます（大量のデータ向け）\n"
                              "※ Manual: Re-index via button in Stats tab when needed (recommended for large datasets)"));
    bind_choice(reindex_auto_radio_, &SettingsManager::auto_reindex_ids, true, false);

    add_backups(column);

    QVBoxLayout* calc = group(column, QStringLiteral("統計計算モード / Statistics Calculation Mode"));
    auto* calc_buttons = new QButtonGroup(this);
    calc_auto_radio_ = radio(calc, calc_buttons, i18n::tr(QStringLiteral("stats_calc_mode_auto")),
                             QStringLiteral("calc_auto_radio"));
    calc_manual_radio_ = radio(calc, calc_buttons, i18n::tr(QStringLiteral("stats_calc_mode_manual")),
                               QStringLiteral("calc_manual_radio"));
    (s.stats_calc_mode == QLatin1String("manual") ? calc_manual_radio_ : calc_auto_radio_)->setChecked(true);
    note(calc, QStringLiteral("※ 自動: データが変わるたびにすべての統計を再計算します（正確ですが遅い）\n"
                              "※ Auto: Recalculate all statistics on every data change (accurate but slow)\n"
                              "※ 手動: 起動時だけ全件を計算し、その後は直近1万件のみ（速い、必要時に再計算）\n"
                              "※ Manual: Full calculation only on startup, then recent 10,000 only "
                              "(fast, manual recalc when needed)"));
    bind_choice(calc_auto_radio_, &SettingsManager::stats_calc_mode, QStringLiteral("auto"), QStringLiteral("manual"));

    QVBoxLayout* timer = group(column, QStringLiteral("タイマー設定 / Timer Settings"));
    auto* hold_row = new QHBoxLayout;
    hold_row->addWidget(new QLabel(QStringLiteral("準備完了までの長押し / Hold to get ready:")));
    hold_time_spin_ = new QDoubleSpinBox;
    hold_time_spin_->setObjectName(QStringLiteral("hold_time_spin"));
    hold_time_spin_->setRange(0.0, SettingsManager::MAX_HOLD_TIME_MS / 1000.0);
    hold_time_spin_->setSingleStep(0.05);
    hold_time_spin_->setDecimals(2);
    hold_time_spin_->setSuffix(QStringLiteral(" s"));
    hold_time_spin_->setValue(s.hold_time_ms / 1000.0);
    hold_row->addWidget(hold_time_spin_);
    hold_row->addStretch();
    timer->addLayout(hold_row);
    note(timer, QStringLiteral("※ 既定は 0.30 秒 (0: 押してすぐ準備完了)\n"
                               "※ The default is 0.30 s (0: ready as soon as the key is down)"));
    auto* focus = new QCheckBox(QStringLiteral("計測中はタイム以外を隠す / Show only the time while a solve runs"));
    focus->setObjectName(QStringLiteral("focus_check"));
    focus->setChecked(s.focus_while_timing);
    timer->addWidget(focus);
    focus_check_ = focus;
    connect(focus, &QCheckBox::toggled, this, [this](bool on) {
        SettingsManager& settings = SettingsManager::instance();
        if (settings.focus_while_timing == on)
            return;
        settings.focus_while_timing = on;
        settings.save_settings();
        changed();
    });
    for (const auto& [text, name, field] :
         {std::tuple{"インスペクション 8 秒で音を鳴らす / Sound at 8 s of inspection", "call_8s_check",
                     &SettingsManager::inspection_call_8s},
          std::tuple{"インスペクション 12 秒で音を鳴らす / Sound at 12 s of inspection", "call_12s_check",
                     &SettingsManager::inspection_call_12s}}) {
        auto* check = new QCheckBox(QString::fromUtf8(text));
        check->setObjectName(QString::fromLatin1(name));
        check->setChecked(s.*field);
        timer->addWidget(check);
        connect(check, &QCheckBox::toggled, this, [this, field = field](bool on) {
            SettingsManager& settings = SettingsManager::instance();
            if (settings.*field == on)
                return;
            settings.*field = on;
            settings.save_settings();
            changed();
        });
    }
    // The timer takes the value as the window passes the change on.
    connect(hold_time_spin_, &QDoubleSpinBox::valueChanged, this, [this](double seconds) {
        SettingsManager& settings = SettingsManager::instance();
        const int ms = static_cast<int>(std::lround(seconds * 1000.0));
        if (settings.hold_time_ms == ms)
            return;
        settings.hold_time_ms = ms;
        settings.save_settings();
        changed();
    });

    QVBoxLayout* manual = group(column, QStringLiteral("手動入力設定 / Manual Input Settings"));
    manual->addWidget(new QLabel(QStringLiteral("Input: Manual の小数桁数 / Decimal digits for Manual Input:")));
    auto* digit_buttons = new QButtonGroup(this);
    digits2_radio_ = radio(manual, digit_buttons, QStringLiteral("下2桁 / 2 decimal places (例: 455 → 4.55)"),
                           QStringLiteral("digits2_radio"));
    digits3_radio_ = radio(manual, digit_buttons, QStringLiteral("下3桁 / 3 decimal places (例: 4555 → 4.555)"),
                           QStringLiteral("digits3_radio"));
    (s.manual_input_decimal_digits == 3 ? digits3_radio_ : digits2_radio_)->setChecked(true);
    note(manual, QStringLiteral("※ 下2桁: 455 → 4.55秒, 9055 → 90.55秒\n※ 2 digits: 455 → 4.55s, 9055 → 90.55s\n"
                                "※ 下3桁: 4555 → 4.555秒, 90555 → 90.555秒\n※ 3 digits: 4555 → 4.555s, 90555 → 90.555s"));
    bind_choice(digits3_radio_, &SettingsManager::manual_input_decimal_digits, 3, 2);

    QVBoxLayout* graphic = group(column, QStringLiteral("グラフィックモード設定 / Graphic Mode Settings"));
    note(graphic, QStringLiteral("※ セッション/ログのツリーの開閉状態は自動で保存されます\n"
                                 "※ Session/Logs tree expansion state is automatically saved"));
    return scrolled(column);
}

QString SettingsTab::last_backup_text()
{
    const QString when = SettingsManager::instance().last_backup_time;
    return when.isEmpty() ? QStringLiteral("最後のバックアップ: まだありません / Last backup: none yet")
                          : QStringLiteral("最後のバックアップ / Last backup: %1").arg(when);
}

void SettingsTab::add_backups(QVBoxLayout* column)
{
    SettingsManager& s = SettingsManager::instance();
    QVBoxLayout* backups = group(column, QStringLiteral("バックアップ / Backups"));
    auto* folder_row = new QHBoxLayout;
    folder_row->addWidget(new QLabel(QStringLiteral("保存先 / Folder:")));
    backup_folder_edit_ = new QLineEdit(s.backup_folder);
    backup_folder_edit_->setObjectName(QStringLiteral("backup_folder_edit"));
    backup_folder_edit_->setPlaceholderText(
        QStringLiteral("データフォルダ内の backups / backups in the data folder"));
    folder_row->addWidget(backup_folder_edit_, 1);
    auto* browse = new QPushButton(QStringLiteral("参照… / Browse…"));
    browse->setObjectName(QStringLiteral("backup_browse_button"));
    folder_row->addWidget(browse);
    backups->addLayout(folder_row);
    auto* every_row = new QHBoxLayout;
    every_row->addWidget(new QLabel(QStringLiteral("N回ごと (0: 終了時のみ) / Every N solves (0: only on close):")));
    backup_every_spin_ = new QSpinBox;
    backup_every_spin_->setObjectName(QStringLiteral("backup_every_spin"));
    backup_every_spin_->setRange(0, SettingsManager::MAX_BACKUP_EVERY_SOLVES);
    backup_every_spin_->setValue(s.backup_every_solves);
    every_row->addWidget(backup_every_spin_);
    every_row->addStretch();
    backups->addLayout(every_row);
    note(backups, QStringLiteral("※ 終了時と N 回のソルブごとに両方のデータベースを保存し、最新の10件を残します\n"
                                 "※ Both databases are saved on close and every N solves; the last 10 backups are kept"));
    last_backup_label_ = new QLabel(last_backup_text());
    last_backup_label_->setObjectName(QStringLiteral("last_backup_label"));
    backups->addWidget(last_backup_label_);

    // Read where the backups are taken, so nothing needs announcing.
    connect(backup_folder_edit_, &QLineEdit::textEdited, this, [](const QString& text) {
        SettingsManager& settings = SettingsManager::instance();
        settings.backup_folder = text.trimmed();
        settings.save_settings();
    });
    connect(browse, &QPushButton::clicked, this, &SettingsTab::choose_backup_folder);
    connect(backup_every_spin_, &QSpinBox::valueChanged, this, [](int every) {
        SettingsManager& settings = SettingsManager::instance();
        if (settings.backup_every_solves == every)
            return;
        settings.backup_every_solves = every;
        settings.save_settings();
    });
}

void SettingsTab::choose_backup_folder()
{
    SettingsManager& s = SettingsManager::instance();
    const QString start =
        s.backup_folder.isEmpty() ? QDir::currentPath() : QDir::current().absoluteFilePath(s.backup_folder);
    const std::optional<QString> chosen =
        Prompt::instance().get_directory(this, QStringLiteral("バックアップの保存先 / Backup Folder"), start);
    if (!chosen || chosen->isEmpty())
        return;
    backup_folder_edit_->setText(*chosen);
    s.backup_folder = *chosen;
    s.save_settings();
}

void SettingsTab::add_color_grid(QVBoxLayout* column, const QString& puzzle, const QString& title,
                                 const QList<std::pair<QString, QString>>& faces, int columns)
{
    QVBoxLayout* box = group(column, title);
    auto* grid = new QGridLayout;
    ColorGrid colors{puzzle, {}};
    for (int i = 0; i < faces.size(); ++i) {
        const QString& face = faces[i].first;
        const QString& color_name = faces[i].second;
        auto* cell = new QHBoxLayout;
        cell->addWidget(new QLabel(QStringLiteral("%1 (%2) / %3:").arg(FACE_NAMES.value(face), face, color_name)));
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("%1_color_%2").arg(puzzle, face));
        button->setFixedSize(60, 30);
        connect(button, &QPushButton::clicked, this, [this, puzzle, face] { choose_color(puzzle, face); });
        cell->addWidget(button);
        cell->addStretch();
        grid->addLayout(cell, i / columns, i % columns);
        colors.buttons.insert(face, button);
    }
    auto* reset = new QPushButton(QStringLiteral("色をデフォルトにリセット / Reset Colors to Default"));
    reset->setObjectName(puzzle + QStringLiteral("_reset_colors"));
    connect(reset, &QPushButton::clicked, this, [this, puzzle] { reset_colors(puzzle); });
    grid->addWidget(reset, (static_cast<int>(faces.size()) + columns - 1) / columns, 0, 1, columns);
    box->addLayout(grid);
    color_grids_.insert(puzzle, colors);
    paint_color_buttons(puzzle);
}

void SettingsTab::paint_color_buttons(const QString& puzzle)
{
    const SettingsManager& s = SettingsManager::instance();
    const ColorGrid& grid = color_grids_[puzzle];
    for (auto it = grid.buttons.begin(); it != grid.buttons.end(); ++it) {
        const QString color =
            puzzle == QLatin1String("cube") ? s.get_color(it.key()) : s.get_puzzle_color(puzzle, it.key());
        it.value()->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #555;").arg(color));
    }
}

void SettingsTab::choose_color(const QString& puzzle, const QString& face)
{
    SettingsManager& s = SettingsManager::instance();
    const bool cube = puzzle == QLatin1String("cube");
    const QString current = cube ? s.get_color(face) : s.get_puzzle_color(puzzle, face);
    const QString title = cube ? QStringLiteral("Select Color for ") + face
                               : QStringLiteral("Select Color for %1 %2").arg(puzzle, face);
    const std::optional<QColor> chosen = Prompt::instance().get_color(this, QColor(current), title);
    if (!chosen || !chosen->isValid())
        return;
    if (cube)
        s.set_color(face, chosen->name());
    else
        s.set_puzzle_color(puzzle, face, chosen->name());
    paint_color_buttons(puzzle);
    if (cube)
        rebuild_preview();
    changed();
}

void SettingsTab::reset_colors(const QString& puzzle)
{
    const bool cube = puzzle == QLatin1String("cube");
    const QString name = DISPLAY_NAMES.value(puzzle);
    const QString question = cube ? QStringLiteral("色をデフォルトにリセットしますか？\nReset colors to default?")
                                  : QStringLiteral("%1の色をデフォルトにリセットしますか？\nReset %1 colors to default?")
                                        .arg(name);
    if (!Prompt::instance().ask(this, QStringLiteral("確認 / Confirm"), question,
                                Prompt::Default::No))
        return;
    SettingsManager& s = SettingsManager::instance();
    if (cube)
        s.reset_colors();
    else
        s.reset_puzzle_colors(puzzle);
    paint_color_buttons(puzzle);
    if (cube)
        rebuild_preview();
    changed();
}

void SettingsTab::add_move_speed(QVBoxLayout* column, const QString& puzzle)
{
    QVBoxLayout* box = group(column, QStringLiteral("回転速度設定 / Move Speed Settings"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("回転速度 (秒) / Move Speed (sec):")));
    QDoubleSpinBox* field = spin_box(0.01, 1.0, 0.01, 2, SettingsManager::instance().get_puzzle_move_speed(puzzle));
    field->setObjectName(puzzle + QStringLiteral("_move_speed"));
    row->addWidget(field);
    row->addStretch();
    box->addLayout(row);
    speed_fields_.insert(puzzle, field);
    // The puzzle drawings take their turn speeds as values, so theirs are announced;
    // the cube's is read by the replay controller at each turn.
    connect(field, &QDoubleSpinBox::valueChanged, this, [this, puzzle](double seconds) {
        SettingsManager::instance().set_puzzle_move_speed(puzzle, seconds);
        if (puzzle != QLatin1String("cube"))
            changed();
    });
}

QDoubleSpinBox* SettingsTab::add_piece_gap(QVBoxLayout* column, const QString& puzzle)
{
    QVBoxLayout* box = group(column, QStringLiteral("パーツ間の隙間設定 / Piece Gap Settings"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("隙間サイズ / Gap Size:")));
    QDoubleSpinBox* field =
        spin_box(0.0, 0.5, 0.01, 2, SettingsManager::instance().puzzle_piece_gaps.value(puzzle, 0.0));
    field->setObjectName(puzzle + QStringLiteral("_piece_gap"));
    row->addWidget(field);
    row->addStretch();
    box->addLayout(row);
    note(box, QStringLiteral("※ デフォルト: 0（隙間なし）\n※ Default: 0 (no gap)"));
    gap_fields_.insert(puzzle, field);
    connect(field, &QDoubleSpinBox::valueChanged, this, [this, puzzle](double gap) {
        SettingsManager& s = SettingsManager::instance();
        if (s.puzzle_piece_gaps.value(puzzle, 0.0) == gap)
            return;
        s.puzzle_piece_gaps[puzzle] = gap;
        s.save_settings();
        if (puzzle == QLatin1String("cube"))
            rebuild_preview();
        changed();
    });
    return field;
}

SettingsTab::OrientationFields SettingsTab::add_orientation(QVBoxLayout* box, const QString& puzzle,
                                                            double* x_setting, double* y_setting, bool announces)
{
    OrientationFields fields;
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("X軸回転（上下）/ X-Rotation (Up/Down):")), 0, 0);
    form->addWidget(new QLabel(QStringLiteral("Y軸回転（左右）/ Y-Rotation (Left/Right):")), 1, 0);
    fields.x = spin_box(-180.0, 180.0, 5.0, 1, *x_setting);
    fields.y = spin_box(-180.0, 180.0, 5.0, 1, *y_setting);
    fields.x->setObjectName(puzzle + QStringLiteral("_rot_x"));
    fields.y->setObjectName(puzzle + QStringLiteral("_rot_y"));
    form->addWidget(fields.x, 0, 1);
    form->addWidget(fields.y, 1, 1);
    box->addLayout(form);
    for (const auto& [field, target] : {std::pair{fields.x, x_setting}, std::pair{fields.y, y_setting}}) {
        double* setting = target;  // a lambda may not capture a structured binding in every compiler
        connect(field, &QDoubleSpinBox::valueChanged, this, [this, setting, puzzle, announces](double value) {
            if (*setting == value)
                return;
            *setting = value;
            SettingsManager::instance().save_settings();
            if (puzzle == QLatin1String("cube") && orientation_preview_) {
                const SettingsManager& s = SettingsManager::instance();
                orientation_preview_->view_rot_x = s.cube_3d_default_rot_x;
                orientation_preview_->view_rot_y = s.cube_3d_default_rot_y;
                orientation_preview_->update();
            }
            if (announces)
                changed();
        });
    }
    orientation_fields_.insert(puzzle, fields);
    return fields;
}

void SettingsTab::add_key_map_reset(QVBoxLayout* column, const QString& puzzle, const QString& title)
{
    QVBoxLayout* box = group(column, QStringLiteral("キーボードマッピング / Keyboard Mapping"));
    auto* button = new QPushButton(title);
    button->setObjectName(puzzle + QStringLiteral("_reset_keys"));
    box->addWidget(button);
    note(box, QStringLiteral("※ グラフィックモードでキーをダブルクリックすると個別に設定できます\n"
                             "※ Double-click keys in Graphic Mode to customize individual mappings"));
    connect(button, &QPushButton::clicked, this, [this, puzzle] {
        const QString name = DISPLAY_NAMES.value(puzzle);
        const QString english = english_name(puzzle);
        if (!Prompt::instance().ask(this, QStringLiteral("確認 / Confirm"),
                                    QStringLiteral("%1のキーボードマッピングをデフォルトにリセットしますか？\n"
                                                   "Reset %2 keyboard mapping to default?")
                                        .arg(name, english),
                                Prompt::Default::No))
            return;
        SettingsManager& s = SettingsManager::instance();
        if (puzzle == QLatin1String("cube")) {
            // Every cube size has a map of its own.
            for (int size = 2; size <= 7; ++size)
                s.reset_key_map(size, puzzle);
        } else {
            s.reset_key_map(3, puzzle);
        }
        changed();  // the on-screen keyboard and the key dispatch take the maps as values
        Prompt::instance().inform(this, QStringLiteral("完了 / Done"),
                                  QStringLiteral("%1のキーマッピングをリセットしました。\n%2 keyboard mapping has been reset.")
                                      .arg(name, english));
    });
}

void SettingsTab::reset_orientation(const QString& puzzle)
{
    static const QMap<QString, QString> questions = {
        {"cube", "3Dキューブの初期向きをデフォルトにリセットしますか？\nReset 3D cube default orientation?"},
        {"square1", "Square-1の3D視点をデフォルトにリセットしますか？\nReset Square-1 3D view orientation?"},
        {"skewb", "Skewbの3D視点をデフォルトにリセットしますか？\nReset Skewb 3D view orientation?"},
        {"pyraminx", "Pyraminxの3D視点をデフォルトにリセットしますか？\nReset Pyraminx 3D view orientation?"},
    };
    if (!Prompt::instance().ask(this, QStringLiteral("確認 / Confirm"), questions.value(puzzle),
                                Prompt::Default::No))
        return;
    SettingsManager& s = SettingsManager::instance();
    const bool pyraminx = puzzle == QLatin1String("pyraminx");
    const double x = pyraminx ? PYRAMINX_RESET_ROT_X : RESET_ROT_X;
    const double y = pyraminx ? PYRAMINX_RESET_ROT_Y : RESET_ROT_Y;
    const QMap<QString, std::pair<double*, double*>> settings = {
        {"cube", {&s.cube_3d_default_rot_x, &s.cube_3d_default_rot_y}},
        {"square1", {&s.square1_3d_default_rot_x, &s.square1_3d_default_rot_y}},
        {"skewb", {&s.skewb_3d_default_rot_x, &s.skewb_3d_default_rot_y}},
        {"pyraminx", {&s.pyraminx_3d_default_rot_x, &s.pyraminx_3d_default_rot_y}},
    };
    *settings.value(puzzle).first = x;
    *settings.value(puzzle).second = y;
    s.save_settings();
    const OrientationFields fields = orientation_fields_.value(puzzle);
    for (QDoubleSpinBox* field : {fields.x, fields.y})
        field->blockSignals(true);
    fields.x->setValue(x);
    fields.y->setValue(y);
    for (QDoubleSpinBox* field : {fields.x, fields.y})
        field->blockSignals(false);
    if (puzzle == QLatin1String("cube")) {
        orientation_preview_->view_rot_x = x;
        orientation_preview_->view_rot_y = y;
        orientation_preview_->update();
        Prompt::instance().inform(this, QStringLiteral("完了 / Done"),
                                  QStringLiteral("初期向きをリセットしました。\n3D cube default orientation has been reset."));
    } else {
        changed();
    }
}

QWidget* SettingsTab::build_cube()
{
    SettingsManager& s = SettingsManager::instance();
    QVBoxLayout* column = page();
    add_color_grid(column, QStringLiteral("cube"), QStringLiteral("キューブの面の色設定 / Cube Face Colors"),
                   {{"U", "White"}, {"D", "Yellow"}, {"F", "Green"}, {"B", "Blue"}, {"L", "Orange"}, {"R", "Red"}}, 2);

    QVBoxLayout* preview = group(column, QStringLiteral("プレビュー / Preview"));
    preview_ = new Cube3DCanvas(3, false);
    preview_->setObjectName(QStringLiteral("settings_preview"));
    preview_->setFixedSize(150, 150);
    preview_->set_look(s.cube_look());
    preview->addWidget(preview_, 0, Qt::AlignHCenter);

    QVBoxLayout* orientation = group(column, QStringLiteral("3Dキューブ初期向き設定 / 3D Cube Default Orientation"));
    auto* row = new QHBoxLayout;
    auto* fields_column = new QVBoxLayout;
    row->addLayout(fields_column, 1);
    add_orientation(fields_column, QStringLiteral("cube"), &s.cube_3d_default_rot_x, &s.cube_3d_default_rot_y, false);
    orientation_preview_ = new Cube3DCanvas(3, false);
    orientation_preview_->setObjectName(QStringLiteral("settings_orientation_preview"));
    orientation_preview_->setFixedSize(120, 120);
    orientation_preview_->set_interactive(false);
    orientation_preview_->set_look(s.cube_look());
    orientation_preview_->view_rot_x = s.cube_3d_default_rot_x;
    orientation_preview_->view_rot_y = s.cube_3d_default_rot_y;
    row->addWidget(orientation_preview_);
    orientation->addLayout(row);
    auto* reset = new QPushButton(QStringLiteral("デフォルト向きをリセット / Reset Default Orientation"));
    reset->setObjectName(QStringLiteral("cube_reset_orientation"));
    connect(reset, &QPushButton::clicked, this, [this] { reset_orientation(QStringLiteral("cube")); });
    orientation->addWidget(reset);
    note(orientation, QStringLiteral("※ ヒント: 右クリックでキューブをこの向きに戻せます\n"
                                     "※ Tip: Reset cube to this orientation with right-click"));

    add_key_map_reset(column, QStringLiteral("cube"),
                      QStringLiteral("キューブのキーボードマッピングをリセット / Reset Cube Keyboard Mapping"));
    add_move_speed(column, QStringLiteral("cube"));
    add_piece_gap(column, QStringLiteral("cube"));
    return scrolled(column);
}

QWidget* SettingsTab::build_square1()
{
    SettingsManager& s = SettingsManager::instance();
    QVBoxLayout* column = page();
    QVBoxLayout* settings = group(column, QStringLiteral("Square-1設定 / Square-1 Settings"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("回転オフセット（スクランブル前の回転）/ Rotation Offset:")));
    square1_rotation_ = new QLineEdit(s.square1_initial_rotation);
    square1_rotation_->setObjectName(QStringLiteral("square1_rotation"));
    square1_rotation_->setPlaceholderText(QStringLiteral("例: z (180度回転)"));
    row->addWidget(square1_rotation_);
    settings->addLayout(row);
    square1_rotation_error_ = new QLabel;
    square1_rotation_error_->setObjectName(QStringLiteral("square1_rotation_error"));
    square1_rotation_error_->setStyleSheet(QStringLiteral("color: #FF5555;"));
    square1_rotation_error_->hide();
    settings->addWidget(square1_rotation_error_);
    note(settings, QStringLiteral("※ 推奨: z（180度回転）で、広く使われている他のタイマーと同じ向きから始まります\n"
                                  "※ x, y, z のみ有効（それぞれ180度回転）\n"
                                  "※ Recommended: z (a 180° turn), so the start agrees with another widely used timer\n"
                                  "※ Only x, y and z are valid, each a 180° rotation"));
    connect(square1_rotation_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Only what Square-1 can take is stored; anything else is said, not kept.
        if (!is_valid_square1_rotation(text)) {
            square1_rotation_error_->setText(
                QStringLiteral("「%1」は使えません: x, y, z のみ / \"%1\" is not a rotation: only x, y and z")
                    .arg(text.trimmed()));
            square1_rotation_error_->show();
            return;
        }
        square1_rotation_error_->hide();
        SettingsManager& settings = SettingsManager::instance();
        settings.square1_initial_rotation = text.trimmed();
        settings.save_settings();
        changed();
    });

    add_view_orientation(column, QStringLiteral("square1"), &s.square1_3d_default_rot_x, &s.square1_3d_default_rot_y);

    add_color_grid(column, QStringLiteral("square1"), QStringLiteral("Square-1の面の色設定 / Square-1 Face Colors"),
                   {{"U", "White"}, {"D", "Yellow"}, {"F", "Orange"}, {"B", "Red"}, {"L", "Blue"}, {"R", "Green"}}, 2);
    add_move_speed(column, QStringLiteral("square1"));
    add_piece_gap(column, QStringLiteral("square1"));
    add_key_map_reset(column, QStringLiteral("square1"),
                      QStringLiteral("Square-1のキーボードマッピングをリセット / Reset Square-1 Keyboard Mapping"));
    QVBoxLayout* notation = group(column, QStringLiteral("Square-1 記法 / Square-1 Notation"));
    notation_help(notation,
                  QStringLiteral("(上, 下) / (top, bottom): 上段と下段を30°単位で回す / turn both layers in steps of 30°\n"
                                 "  (1,0) = 上段を30°時計回り / top 30° clockwise\n"
                                 "  (0,-1) = 下段を30°反時計回り / bottom 30° counter-clockwise\n"
                                 "  (-2,3) = 上段 -60°, 下段 90° / top -60°, bottom 90°\n"
                                 "/  = スライス（右半分を180°）/ slice (the right half by 180°)\n"
                                 "/' = 逆スライス / reverse slice"));
    return scrolled(column);
}

QWidget* SettingsTab::build_skewb()
{
    SettingsManager& s = SettingsManager::instance();
    QVBoxLayout* column = page();
    add_color_grid(column, QStringLiteral("skewb"), QStringLiteral("Skewbの面の色設定 / Skewb Face Colors"),
                   {{"U", "White"}, {"D", "Yellow"}, {"F", "Green"}, {"B", "Blue"}, {"L", "Orange"}, {"R", "Red"}}, 2);

    QVBoxLayout* mode = group(column, QStringLiteral("回転記法 / Notation Mode"));
    auto* buttons = new QButtonGroup(this);
    skewb_wca_radio_ =
        radio(mode, buttons, i18n::tr(QStringLiteral("skewb_notation_wca")), QStringLiteral("skewb_wca_radio"));
    skewb_sarah_radio_ =
        radio(mode, buttons, i18n::tr(QStringLiteral("skewb_notation_sarah")), QStringLiteral("skewb_sarah_radio"));
    (s.skewb_notation_mode == QLatin1String("sarah") ? skewb_sarah_radio_ : skewb_wca_radio_)->setChecked(true);
    note(mode, QStringLiteral("※ WCA: R, L, U, B (Fixed Corner Notation)\n※ Sarah: F, R, L, B (Bottom 4 corners)\n"
                              "※ Scrambles are always generated in WCA notation\n"
                              "※ Applies only to Graphic Mode keyboard input and replay playback"));
    bind_choice(skewb_sarah_radio_, &SettingsManager::skewb_notation_mode, QStringLiteral("sarah"),
                QStringLiteral("wca"));

    add_move_speed(column, QStringLiteral("skewb"));
    add_piece_gap(column, QStringLiteral("skewb"));
    add_view_orientation(column, QStringLiteral("skewb"), &s.skewb_3d_default_rot_x, &s.skewb_3d_default_rot_y);
    add_key_map_reset(column, QStringLiteral("skewb"),
                      QStringLiteral("Skewbのキーボードマッピングをリセット / Reset Skewb Keyboard Mapping"));
    QVBoxLayout* notation = group(column, QStringLiteral("Skewb 記法 / Skewb Notation"));
    notation_help(notation, QStringLiteral("WCA:\n"
                                           "  R = 右の角 / right corner,  L = 左の角 / left corner\n"
                                           "  U = 上の角 / upper corner,  B = 後ろの角 / back corner\n"
                                           "  時計回り、' で反時計回り / clockwise; with ' counter-clockwise\n"
                                           "Sarah:\n"
                                           "  F = DFR,  R = DBR,  L = DFL,  B = DBL (下の4つの角 / the bottom corners)"));
    return scrolled(column);
}

QWidget* SettingsTab::build_pyraminx()
{
    SettingsManager& s = SettingsManager::instance();
    QVBoxLayout* column = page();
    add_color_grid(column, QStringLiteral("pyraminx"), QStringLiteral("Pyraminxの面の色設定 / Pyraminx Face Colors"),
                   {{"F", "Green"}, {"L", "Red"}, {"R", "Blue"}, {"D", "Yellow"}}, 2);
    add_move_speed(column, QStringLiteral("pyraminx"));
    add_piece_gap(column, QStringLiteral("pyraminx"));
    add_view_orientation(column, QStringLiteral("pyraminx"), &s.pyraminx_3d_default_rot_x, &s.pyraminx_3d_default_rot_y);
    add_key_map_reset(column, QStringLiteral("pyraminx"),
                      QStringLiteral("Pyraminxのキーボードマッピングをリセット / Reset Pyraminx Keyboard Mapping"));
    QVBoxLayout* notation = group(column, QStringLiteral("Pyraminx 記法 / Pyraminx Notation"));
    notation_help(notation, QStringLiteral("U, L, R, B = その頂点の2層を回す / two layers at that vertex\n"
                                           "u, l, r, b = 先端だけ / the tip only\n"
                                           "' = 反時計回り / counter-clockwise\n"
                                           "Shift を押しながら = 先端だけ / hold Shift for tip-only turns"));
    return scrolled(column);
}

void SettingsTab::rebuild_preview()
{
    // New geometry for colours and the piece gap, a solved cube; the
    // orientation drawing shows the same colours.
    for (Cube3DCanvas* drawing : {preview_, orientation_preview_}) {
        if (!drawing)
            continue;
        drawing->set_look(SettingsManager::instance().cube_look());
        drawing->model.reset();
        drawing->update();
    }
}

void SettingsTab::changed()
{
    emit settings_changed();
}

void SettingsTab::refresh_all()
{
    const SettingsManager& s = SettingsManager::instance();
    if (last_backup_label_)
        last_backup_label_->setText(last_backup_text());
    for (const QString& puzzle : color_grids_.keys())
        paint_color_buttons(puzzle);
    for (auto it = speed_fields_.begin(); it != speed_fields_.end(); ++it)
        it.value()->setValue(s.get_puzzle_move_speed(it.key()));
    for (auto it = gap_fields_.begin(); it != gap_fields_.end(); ++it)
        it.value()->setValue(s.puzzle_piece_gaps.value(it.key(), 0.0));
    (s.dark_mode ? dark_radio_ : light_radio_)->setChecked(true);
    (s.auto_reindex_ids ? reindex_auto_radio_ : reindex_manual_radio_)->setChecked(true);
    (s.stats_calc_mode == QLatin1String("manual") ? calc_manual_radio_ : calc_auto_radio_)->setChecked(true);
    (s.manual_input_decimal_digits == 3 ? digits3_radio_ : digits2_radio_)->setChecked(true);
    (s.skewb_notation_mode == QLatin1String("sarah") ? skewb_sarah_radio_ : skewb_wca_radio_)->setChecked(true);
    const QMap<QString, std::pair<double, double>> orientations = {
        {"cube", {s.cube_3d_default_rot_x, s.cube_3d_default_rot_y}},
        {"square1", {s.square1_3d_default_rot_x, s.square1_3d_default_rot_y}},
        {"skewb", {s.skewb_3d_default_rot_x, s.skewb_3d_default_rot_y}},
        {"pyraminx", {s.pyraminx_3d_default_rot_x, s.pyraminx_3d_default_rot_y}},
    };
    for (auto it = orientation_fields_.begin(); it != orientation_fields_.end(); ++it) {
        it.value().x->setValue(orientations.value(it.key()).first);
        it.value().y->setValue(orientations.value(it.key()).second);
    }
    if (backup_folder_edit_->text().trimmed() != s.backup_folder)
        backup_folder_edit_->setText(s.backup_folder);
    backup_every_spin_->setValue(s.backup_every_solves);
    hold_time_spin_->setValue(s.hold_time_ms / 1000.0);
    focus_check_->setChecked(s.focus_while_timing);
    findChild<QCheckBox*>(QStringLiteral("call_8s_check"))->setChecked(s.inspection_call_8s);
    findChild<QCheckBox*>(QStringLiteral("call_12s_check"))->setChecked(s.inspection_call_12s);
    if (square1_rotation_->text() != s.square1_initial_rotation) {
        square1_rotation_->setText(s.square1_initial_rotation);
        square1_rotation_error_->hide();
    }
    orientation_preview_->view_rot_x = s.cube_3d_default_rot_x;
    orientation_preview_->view_rot_y = s.cube_3d_default_rot_y;
    orientation_preview_->update();
    rebuild_preview();
}

void SettingsTab::update_language()
{
    calc_auto_radio_->setText(i18n::tr(QStringLiteral("stats_calc_mode_auto")));
    calc_manual_radio_->setText(i18n::tr(QStringLiteral("stats_calc_mode_manual")));
    skewb_wca_radio_->setText(i18n::tr(QStringLiteral("skewb_notation_wca")));
    skewb_sarah_radio_->setText(i18n::tr(QStringLiteral("skewb_notation_sarah")));
}

void SettingsTab::apply_theme(bool dark)
{
    dark_ = dark;
    const QString note_style = QStringLiteral("color: %1; font-size: 11px;").arg(dark ? "#888" : "#666");
    for (QLabel* label : notes_)
        label->setStyleSheet(note_style);
    const QString help_style = QStringLiteral("color: %1;").arg(dark ? "#CCC" : "#333");
    for (QLabel* label : help_texts_)
        label->setStyleSheet(help_style);
    preview_->update();
    orientation_preview_->update();
}
