#pragma once

#include "solving/cross_solver_engine.h"
#include "solving/cross_table_builder.h"

#include <QString>
#include <QWidget>

#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

// Ranked cross solutions of the current 3x3x3 scramble, one group per colour;
// a double click hands one to the Graphic Mode tab for playback.
class CrossHintsWidget : public QWidget
{
    Q_OBJECT

public:
    static inline const QString SIZE_WARNING = QStringLiteral("Cross Hints is available for 3x3 only");
    static inline const QString READY_TEXT = QStringLiteral("Cross Table Ready!");
    // What the disabled "Find Cross Hints" waits for.
    static inline const QString NO_TABLE_TEXT =
        QStringLiteral("Hints need the cross table: press \"Generate Cross Table\" (less than a second).");

    explicit CrossHintsWidget(QString cache_path = CrossTableBuilder::CACHE_FILE, QWidget* parent = nullptr);
    ~CrossHintsWidget() override;

    void set_scramble(const QString& scramble);
    // Loads the cached table without asking when the file is there and nothing
    // has been started yet.
    void check_and_load_table();
    void set_cube_size_warning(bool warn);
    double get_move_speed() const;

    bool table_loaded() const { return table_loaded_; }
    const CrossSolverEngine* engine() const { return engine_.get(); }
    // Null until a build or load has been started.
    CrossTableBuilder* builder() const { return builder_; }
    // Aborts a running builder and waits up to `wait_ms`; true when it has ended.
    bool stop_builder(int wait_ms);

    // The buttons' actions, callable directly.
    void on_generate_clicked();
    void find_hints();

signals:
    void solution_selected(const QString& scramble, const QString& setup, const QString& y_setup,
                           const QString& solution, const QString& converted_solution);

private:
    void start_builder();
    void on_progress(int percent, const QString& text);
    void on_done(CrossEngineHandle engine);
    void on_builder_finished();
    void on_item_double_clicked(QTreeWidgetItem* item);
    void fill_tree(const std::vector<CrossColorResult>& results, const QString& scramble);
    bool builder_running() const;

    QString cache_path_;
    CrossEngineHandle engine_;
    CrossTableBuilder* builder_ = nullptr;
    bool table_loaded_ = false;
    bool size_warning_ = false;
    QString scramble_;

    QGroupBox* settings_group_ = nullptr;
    QSpinBox* hints_box_ = nullptr;
    QComboBox* depth_box_ = nullptr;
    QDoubleSpinBox* speed_box_ = nullptr;
    QPushButton* generate_button_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QLabel* status_label_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QPushButton* find_button_ = nullptr;
};
