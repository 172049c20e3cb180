#pragma once

#include "tools/benchmark_generator.h"

#include <QDialog>

#include <memory>
#include <optional>

class DatabaseManager;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;

// Fills the timer database or the graphic-mode times with synthetic solves, so
// statistics, graphs and tables can be tried on large histories.
class BenchmarkDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BenchmarkDialog(DatabaseManager* timer_db, QWidget* parent = nullptr);
    ~BenchmarkDialog() override;

    // The graphic target needs it; without it only the timer can be filled.
    void set_replay_db(DatabaseManager* replay_db);
    // Repeatable runs for tests; otherwise each run draws a fresh seed.
    void set_seed(uint64_t seed) { seed_ = seed; }
    // The timer session of the last run, for the window to open a tab for it.
    const std::optional<QString>& generated_session() const { return generated_session_; }
    bool is_generating() const;

    // The fields, checked, as a BenchmarkSpec; nothing after a warning. `now` is Unix seconds.
    std::optional<BenchmarkSpec> read_spec(double now);

    void done(int result) override;

private:
    QWidget* build_groups();
    void on_target_changed();
    void update_dnf_rate();
    void on_generate();
    void on_finished(int64_t stored, int64_t requested);
    QString target_text(const BenchmarkSpec& spec) const;

    DatabaseManager* timer_db_;
    DatabaseManager* replay_db_ = nullptr;
    std::optional<uint64_t> seed_;
    std::optional<QString> generated_session_;
    std::unique_ptr<BenchmarkGenerator> worker_;
    BenchmarkSpec running_spec_;

    QRadioButton* timer_radio_;
    QRadioButton* graphic_radio_;
    QLabel* source_label_;
    QComboBox* source_combo_;
    QSpinBox* count_spin_;
    QLineEdit* start_edit_;
    QLineEdit* end_edit_;
    QDoubleSpinBox* mean_spin_;
    QDoubleSpinBox* min_spin_;
    QDoubleSpinBox* max_spin_;
    QDoubleSpinBox* stddev_spin_;
    QDoubleSpinBox* ok_spin_;
    QDoubleSpinBox* plus2_spin_;
    QLabel* dnf_label_;
    QLineEdit* session_edit_;
    QComboBox* size_combo_;
    QCheckBox* scramble_check_;
    QProgressBar* progress_;
    QLabel* status_label_;
    QPushButton* generate_button_;
    QPushButton* close_button_;
};
