#pragma once

#include "storage/database_manager.h"
#include "ui/theme.h"

#include <QPointF>
#include <QColor>
#include <QWidget>

class QPainter;

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

enum class GraphMode : int { TIME_SERIES = 0, HISTOGRAM = 1 };

// What the statistics tabs pass in; `sigma` is always 3.0 from them.
struct GraphSettings
{
    bool outlier = true;
    bool auto_range = true;
    double min_val = 0.0; // seconds
    double max_val = 30.0;
    bool show_ao5 = false;
    bool show_ao12 = false;
    bool show_mean = false;
    bool auto_bin = true;
    double bin_width = 1.0; // seconds; replaced by the chosen step under auto_bin
    double sigma = 3.0;
};

// Bins of equal width from `start`; `edge` is where the last one starts.
struct GraphHistogram
{
    double start = 0.0;
    double edge = 0.0;
    double step = 0.0;
    std::vector<int> counts;
    int max_count = 0;
};

// Times as dots over the solve id (with optional Ao5, Ao12 and mean lines) or as a
// histogram, painted by hand. Fed compact rows, it keeps every drawn series at
// MAX_DRAWN points so a million-solve history paints as fast as a short one.
class PerformanceGraphWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MINIMUM_HEIGHT = 120;
    static constexpr int MAX_DRAWN = 500;
    static constexpr int MARGIN_LEFT = 50;
    static constexpr int MARGIN_RIGHT = 20;
    static constexpr int MARGIN_TOP = 20;
    static constexpr int MARGIN_BOTTOM = 40;
    // Half the width of a solve's dot.
    static constexpr int DOT_RADIUS = 2;
    // The least room, in pixels, between two axis labels.
    static constexpr int Y_LABEL_SPACING = 26;
    static constexpr int X_LABEL_SPACING = 70;

    explicit PerformanceGraphWidget(QWidget* parent = nullptr);
    // The theme it paints in, from its screen (at first the settings').
    void set_dark(bool dark);

    // Rows in ascending id. A given mean (ms) replaces the one of the rows, because
    // the rows may be a sample of a longer history.
    void set_lightweight_data(const std::vector<GraphPoint>& rows, GraphMode mode,
                              std::optional<double> mean_ms);
    // Recomputes keeping the current mean.
    void set_graph_settings(const GraphSettings& settings);
    const GraphSettings& graph_settings() const { return settings_; }

    // Only stores the mode; callers follow with recompute() when there are rows.
    void set_mode(GraphMode mode);
    GraphMode mode() const { return mode_; }
    // From the stored rows, keeping the current mean, then repaints.
    void recompute();
    bool has_rows() const { return !rows_.empty(); }

    // Derived data: x is the solve id, y seconds.
    const std::vector<QPointF>& points() const { return points_; }
    const std::vector<QPointF>& ao5_line() const { return ao5_line_; }
    const std::vector<QPointF>& ao12_line() const { return ao12_line_; }
    std::optional<double> mean() const { return mean_; }
    const GraphHistogram& histogram() const { return histogram_; }
    double bin_width() const { return settings_.bin_width; }

    // Axis ranges the painter uses for the current derived data (min, max).
    std::pair<double, double> series_x_range() const;
    std::pair<double, double> series_y_range() const;
    std::pair<double, double> histogram_x_range() const;
    std::pair<double, double> histogram_y_range() const;

    // Largest-Triangle-Three-Buckets: at most `threshold` points, first and last kept.
    static std::vector<QPointF> lttb(const std::vector<QPointF>& points, int threshold);
    // Round tick values (1, 2 or 5 times a power of ten) from min up to max.
    // The labelled ticks of an axis of `pixels`, at least `spacing` apart,
    // whole numbers only when `whole`.
    static std::vector<double> label_ticks(double min, double max, int pixels, int spacing, bool whole);
    static std::vector<double> nice_ticks(double min, double max, int target);
    // A full window in seconds, +inf for a DNF: the trimmed mean, or null when more
    // DNFs than trimmed results.
    static std::optional<double> rolling_average(std::span<const double> window);
    // Bins for the kept values; `bin_width` is the manual width, ignored under auto_bin.
    static GraphHistogram build_histogram(const std::vector<double>& values, bool auto_range,
                                          double min_val, double max_val, bool auto_bin,
                                          double bin_width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The plot area's edges as drawn: `right` and `bottom` on the last line.
    struct Edges
    {
        int left, top, right, bottom;
        int width() const { return right - left; }
        int height() const { return bottom - top; }
        QRect rect() const { return QRect(left, top, width(), height()); }
    };
    struct Plot;
    using Colors = theme::GraphColors;
    void paint_grid(QPainter& painter, const Plot& plot, const Colors& colors, int x_decimals, int y_decimals,
                    const QString& x_title, const QString& y_title);
    void paint_series(QPainter& painter, const Edges& area, const Colors& colors);
    void paint_histogram(QPainter& painter, const Edges& area, const Colors& colors);

    void _recompute(std::optional<double> mean_override_ms);

    std::vector<GraphPoint> rows_;
    GraphMode mode_ = GraphMode::TIME_SERIES;
    GraphSettings settings_;

    std::vector<QPointF> points_;
    std::vector<QPointF> ao5_line_;
    std::vector<QPointF> ao12_line_;
    std::optional<double> mean_;
    GraphHistogram histogram_;
    bool dark_ = true;
};
