#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class Cube3DCanvas;
class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class SettingsManager;

// The Settings tab: every control writes its setting at once (no Apply), and
// the changes that show elsewhere announce themselves with settings_changed.
class SettingsTab : public QWidget
{
    Q_OBJECT

public:
    // The values the orientation resets set (not the first-start values).
    static constexpr double RESET_ROT_X = 30.0;
    static constexpr double RESET_ROT_Y = -45.0;
    static constexpr double PYRAMINX_RESET_ROT_X = 20.0;
    static constexpr double PYRAMINX_RESET_ROT_Y = 0.0;

    explicit SettingsTab(QWidget* parent = nullptr);

    // Brings the controls back in line with the store (the tab became current).
    void refresh_all();
    void update_language();
    void apply_theme(bool dark);

    // A rotation offset Square-1 can take: empty, or whole-puzzle turns x, y, z
    // (each 180 degrees, so a prime or a 2 changes nothing).
    static bool is_valid_square1_rotation(const QString& text);

signals:
    void settings_changed();

private:
    struct ColorGrid
    {
        QString puzzle;  // "cube", "square1", "skewb", "pyraminx"
        QMap<QString, QPushButton*> buttons;  // by face letter
    };
    struct OrientationFields
    {
        QDoubleSpinBox* x = nullptr;
        QDoubleSpinBox* y = nullptr;
    };

    QWidget* build_global();
    QWidget* build_cube();
    QWidget* build_square1();
    QWidget* build_skewb();
    QWidget* build_pyraminx();

    // A sub-tab's column of groups, and the scroll area it ends up in.
    QVBoxLayout* page();
    static QWidget* scrolled(QVBoxLayout* column);
    QVBoxLayout* group(QVBoxLayout* page, const QString& title);
    QLabel* note(QVBoxLayout* group, const QString& text);
    QLabel* notation_help(QVBoxLayout* group, const QString& text);
    // A pair of radio buttons over one setting: the first stands for when_first,
    // the other for otherwise; a change is saved and announced.
    template <typename T>
    void bind_choice(QRadioButton* first, T SettingsManager::*field, T when_first, T otherwise);
    QRadioButton* radio(QVBoxLayout* group, QButtonGroup* buttons, const QString& text, const QString& name);

    void add_color_grid(QVBoxLayout* page, const QString& puzzle, const QString& title,
                        const QList<std::pair<QString, QString>>& faces, int columns);
    void paint_color_buttons(const QString& puzzle);
    void choose_color(const QString& puzzle, const QString& face);
    void reset_colors(const QString& puzzle);
    void add_move_speed(QVBoxLayout* page, const QString& puzzle);
    QDoubleSpinBox* add_piece_gap(QVBoxLayout* page, const QString& puzzle);
    OrientationFields add_orientation(QVBoxLayout* group, const QString& puzzle, double* x_setting,
                                      double* y_setting, bool announces);
    void add_view_orientation(QVBoxLayout* page, const QString& puzzle, double* x_setting, double* y_setting);
    void add_key_map_reset(QVBoxLayout* page, const QString& puzzle, const QString& title);
    void reset_orientation(const QString& puzzle);
    void add_backups(QVBoxLayout* column);
    // "Last backup: <date>", or that none was taken yet.
    static QString last_backup_text();
    void choose_backup_folder();
    void rebuild_preview();
    void changed();

    QTabWidget* tabs_;
    QRadioButton* dark_radio_;
    QRadioButton* light_radio_;
    QRadioButton* reindex_auto_radio_;
    QRadioButton* reindex_manual_radio_;
    QRadioButton* calc_auto_radio_;
    QRadioButton* calc_manual_radio_;
    QRadioButton* digits2_radio_;
    QRadioButton* digits3_radio_;
    QRadioButton* skewb_wca_radio_;
    QRadioButton* skewb_sarah_radio_;
    QLineEdit* backup_folder_edit_;
    QLabel* last_backup_label_ = nullptr;
    QSpinBox* backup_every_spin_;
    QDoubleSpinBox* hold_time_spin_ = nullptr;
    class QCheckBox* focus_check_ = nullptr;
    QLineEdit* square1_rotation_;
    QLabel* square1_rotation_error_;
    Cube3DCanvas* preview_;
    Cube3DCanvas* orientation_preview_;
    QMap<QString, ColorGrid> color_grids_;
    QMap<QString, QDoubleSpinBox*> speed_fields_;
    QMap<QString, QDoubleSpinBox*> gap_fields_;
    QMap<QString, OrientationFields> orientation_fields_;
    QList<QLabel*> notes_;
    QList<QLabel*> help_texts_;
    bool dark_ = true;
};
