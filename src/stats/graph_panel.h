#pragma once

#include "stats/performance_graph_widget.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QTabWidget;

// The performance graph with its two settings pages ("Time Series" and
// "Histogram"), shared by both statistics pages. Its controls are named
// ("graph", "graph_tabs", "ao5_check", ...) for tests and the screenshots.
class GraphPanel : public QWidget
{
    Q_OBJECT

public:
    // What a Min, Max or Bin Width field that is no number does: the normal
    // page falls back to all its defaults, the graphic-mode page keeps the
    // graph's previous value for that field.
    enum class UnreadableField { RESET_ALL, KEEP_PREVIOUS };

    explicit GraphPanel(UnreadableField rule, QWidget* parent = nullptr);

    PerformanceGraphWidget* graph() const { return graph_; }
    // The mode of the settings page shown.
    GraphMode mode() const;
    // Reads every control into the graph and redraws it.
    void update_settings();
    // A widget of the page's own at the right of the settings tabs.
    void set_corner_widget(QWidget* widget);

private:
    UnreadableField rule_;
    PerformanceGraphWidget* graph_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QCheckBox* ao5_check_ = nullptr;
    QCheckBox* ao12_check_ = nullptr;
    QCheckBox* mean_check_ = nullptr;
    QCheckBox* series_auto_check_ = nullptr;
    QCheckBox* series_outlier_check_ = nullptr;
    QLineEdit* series_min_edit_ = nullptr;
    QLineEdit* series_max_edit_ = nullptr;
    QCheckBox* outlier_check_ = nullptr;
    QLineEdit* bin_edit_ = nullptr;
    QCheckBox* histogram_auto_check_ = nullptr;
    QLineEdit* histogram_min_edit_ = nullptr;
    QLineEdit* histogram_max_edit_ = nullptr;
};
