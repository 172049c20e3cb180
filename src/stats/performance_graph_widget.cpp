/*
 * Draws solve times as a graph: either dots over solve ids with rolling average lines and a mean
 * line, or a histogram. The setters store rows, mode and settings, and _recompute turns them into
 * points, lines, a mean and bins, held in seconds; painting reads those cached results and leaves
 * the rows alone. The mode counts twice, because _recompute builds bins only in histogram mode and
 * paintEvent picks its painter by the mode, so it has to be set before the data is worked out. The
 * helpers for averages, thinning, ticks and bins work from their arguments alone, and Plot maps
 * values to pixels for both painters.
 */
#include "stats/performance_graph_widget.h"

#include "settings/settings_manager.h"
#include "stats/stats_calculator.h"

#include <QColor>
#include <QFont>
#include <QLine>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QVector>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Stands for a DNF in the rolling windows: it sorts after any finite time and std::isinf finds it
// again.
constexpr double INF = std::numeric_limits<double>::infinity();

// 1, 2 or 5 times a power of ten, whichever is nearest above `raw` on the usual ladder.
double nice_step(double raw)
{
    // Needs raw above zero, which both callers ensure. The cuts at 1.5 and 3.5 can give a step
    // below raw: 0.14 becomes 0.1, 0.3 becomes 0.2 and 0.8 becomes 0.5.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double ratio = raw / magnitude;
    if (ratio < 1.5)
        return magnitude;
    if (ratio < 3.5)
        return 2.0 * magnitude;
    return 5.0 * magnitude;
}

// A ring of the last N values pushed; full once N have arrived.
template <std::size_t N> struct RollingWindow
{
    std::array<double, N> values{};
    std::size_t pushed = 0;

    // Overwrites the oldest slot once the ring is full, so values are not in order of arrival; a
    // trimmed average does not depend on the order.
    void push(double value) { values[pushed++ % N] = value; }
    bool full() const { return pushed >= N; }
};

// Labels never show "-0.0".
QString tick_text(double value, int decimals)
{
    // Negative zero compares equal to zero, so this assignment swaps it for positive zero.
    // std::ceil in nice_ticks yields one for a small negative minimum.
    if (value == 0.0)
        value = 0.0;
    return QString::number(value, 'f', decimals);
}

} // namespace

PerformanceGraphWidget::PerformanceGraphWidget(QWidget* parent)
    : QWidget(parent)
{
    dark_ = SettingsManager::instance().dark_mode;
    // Low enough that the log under it keeps rows at the smallest window.
    setMinimumHeight(MINIMUM_HEIGHT);
    // Every pixel is painted here, so Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Takes the mean in milliseconds; without one, the mean of the rows is used. Rows and mode must be
// stored before _recompute, which reads both.
void PerformanceGraphWidget::set_lightweight_data(const std::vector<GraphPoint>& rows,
                                                  GraphMode mode, std::optional<double> mean_ms)
{
    rows_ = rows;
    mode_ = mode;
    _recompute(mean_ms);
    update();
}

// Needs a full recompute, not just a repaint: the outlier limits, the average lines and the bins
// all depend on the settings.
void PerformanceGraphWidget::set_graph_settings(const GraphSettings& settings)
{
    settings_ = settings;
    recompute();
}

// Switches the painter without touching the cached results. The bins are those of the last
// _recompute, which fills them only if the mode was already the histogram.
void PerformanceGraphWidget::set_mode(GraphMode mode)
{
    mode_ = mode;
    update();
}

void PerformanceGraphWidget::recompute()
{
    // The mean may have come from the whole history, which the rows alone cannot give back.
    std::optional<double> override_ms;
    // Copied out first because _recompute resets mean_. The member is in seconds and the parameter
    // in milliseconds, hence the factor.
    if (mean_)
        override_ms = *mean_ * 1000.0;
    _recompute(override_ms);
    update();
}

// Works in three passes over the rows: the mean, the spread around it, then the points and lines.
// The outlier limits need the first two finished before any point can be kept or dropped.
void PerformanceGraphWidget::_recompute(std::optional<double> mean_override_ms)
{
    // Cleared before the early return below, so a history without a counted solve leaves nothing
    // old on screen.
    points_.clear();
    ao5_line_.clear();
    ao12_line_.clear();
    mean_.reset();
    histogram_ = GraphHistogram{};

    // Callers test for a DNF first; a row without a final time would otherwise enter the sums as 0
    // seconds.
    const auto seconds = [](const GraphPoint& row) {
        return static_cast<double>(final_time_of(row.time_ms, row.penalty).value_or(0)) / 1000.0;
    };

    double sum = 0.0;
    std::size_t valid = 0;
    for (const GraphPoint& row : rows_) {
        if (row.penalty == Penalty::DNF)
            continue;
        sum += seconds(row);
        ++valid;
    }
    if (valid == 0)
        return;

    const double own_mean = sum / static_cast<double>(valid);
    // The override moves the mean line and the centre of the outlier limits, but not the spread.
    const double mean = mean_override_ms ? *mean_override_ms / 1000.0 : own_mean;
    mean_ = mean;

    double spread = 0.0;
    if (valid >= 2) {
        double squares = 0.0;
        for (const GraphPoint& row : rows_) {
            if (row.penalty == Penalty::DNF)
                continue;
            // Measured from the rows' own mean, since distances from a mean of other solves would
            // inflate the spread.
            const double d = seconds(row) - own_mean;
            squares += d * d;
        }
        spread = std::sqrt(squares / static_cast<double>(valid));
    }
    // For 10, 12 and 14 s the mean is 12 and the spread sqrt(8/3), about 1.63. With a sigma of 2
    // the limits are about 8.73 and 15.27.
    const double high = mean + settings_.sigma * spread;
    const double low = std::max(0.0, mean - settings_.sigma * spread);
    // With no spread both limits equal the mean, and an overridden mean could then drop every
    // solve.
    const bool filter = settings_.outlier && spread > 0.0;
    const bool histogram = mode_ == GraphMode::HISTOGRAM;

    RollingWindow<5> window5;
    RollingWindow<12> window12;
    std::vector<double> kept;
    points_.reserve(valid);
    if (histogram)
        kept.reserve(valid);

    for (const GraphPoint& row : rows_) {
        const bool dnf = row.penalty == Penalty::DNF;
        const double value = dnf ? INF : seconds(row);
        const double id = static_cast<double>(row.id);
        // Pushed before any row is skipped, so DNFs and outliers take their place in the windows.
        window5.push(value);
        window12.push(value);
        // Lines go through every row: outliers are real solves and count in averages.
        if (settings_.show_ao5 && window5.full()) {
            const auto average = rolling_average(window5.values);
            // Where there is no average no point is added, and the drawn line joins the neighbours
            // across the gap.
            if (average && *average != 0.0)
                ao5_line_.emplace_back(id, *average);
        }
        if (settings_.show_ao12 && window12.full()) {
            const auto average = rolling_average(window12.values);
            if (average && *average != 0.0)
                ao12_line_.emplace_back(id, *average);
        }
        if (dnf)
            continue;
        if (filter && (value > high || value < low))
            continue;
        points_.emplace_back(id, value);
        if (histogram)
            kept.push_back(value);
    }

    // Thinning comes last and touches only what is drawn; the bins are built from kept, which
    // still holds each value that passed the filter.
    if (ao5_line_.size() > MAX_DRAWN)
        ao5_line_ = lttb(ao5_line_, MAX_DRAWN);
    if (ao12_line_.size() > MAX_DRAWN)
        ao12_line_ = lttb(ao12_line_, MAX_DRAWN);
    if (points_.size() > MAX_DRAWN)
        points_ = lttb(points_, MAX_DRAWN);

    if (histogram && !kept.empty()) {
        histogram_ = build_histogram(kept, settings_.auto_range, settings_.min_val,
                                     settings_.max_val, settings_.auto_bin, settings_.bin_width);
        // Stores the chosen step, so bin_width in the settings matches the bins on screen.
        if (settings_.auto_bin && histogram_.step > 0.0)
            settings_.bin_width = histogram_.step;
    }
}

// Averages the window after dropping trim values at each end, with DNFs counted as the slowest.
// The result is null when the window is too short or holds too many DNFs.
std::optional<double> PerformanceGraphWidget::rolling_average(std::span<const double> window)
{
    const std::size_t n = window.size();
    const auto trim = static_cast<std::size_t>(StatsCalculator::trim_count(static_cast<int>(n)));
    // Also keeps the divisor below above zero.
    if (n <= 2 * trim)
        return std::nullopt;

    // One pass: sum of the finite values, their extremes and the DNF count.
    double sum = 0.0;
    double lowest = INF;
    double highest = -INF;
    std::size_t dnfs = 0;
    for (double value : window) {
        if (std::isinf(value)) {
            ++dnfs;
            continue;
        }
        sum += value;
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    // The slow end drops trim values, so one DNF more would remain in the average and make it a
    // DNF.
    if (dnfs > trim)
        return std::nullopt;
    // For 10, 12, 11, 13 and a DNF the sum is 46; less the lowest that is 36, over 3 gives 12.
    // With 15 instead of the DNF, 61 - 10 - 15 gives the same.
    const auto kept = static_cast<double>(n - 2 * trim);

    // Ao5 and Ao12 drop one at each end: the lowest and the highest (a DNF when there
    // is one), which saves sorting twice per row on a million rows.
    if (trim == 1)
        return (dnfs == 1 ? sum - lowest : sum - lowest - highest) / kept;

    // Infinities sort to the end and number at most trim here, so the middle slice is finite.
    std::vector<double> sorted(window.begin(), window.end());
    std::sort(sorted.begin(), sorted.end());
    double middle = 0.0;
    for (std::size_t i = trim; i < n - trim; ++i)
        middle += sorted[i];
    return middle / kept;
}

// Thins a line to threshold points by largest triangle three buckets: the first and last points
// stay, and each bucket between gives the point that forms the largest triangle with the last pick
// and the mean of the next bucket. Picks move forward, so the order by id is kept.
std::vector<QPointF> PerformanceGraphWidget::lttb(const std::vector<QPointF>& points, int threshold)
{
    const std::size_t n = points.size();
    // Below 3 there is no bucket between the ends, and the division for size would fail.
    if (threshold < 3 || n <= static_cast<std::size_t>(threshold))
        return points;

    std::vector<QPointF> out;
    out.reserve(static_cast<std::size_t>(threshold));
    out.push_back(points.front());
    // Above 1, as there are more points than the threshold, so no bucket is empty. Twelve points
    // cut to 6 give 2.5, and buckets starting at 1, 3, 6 and 8.
    const double size = static_cast<double>(n - 2) / static_cast<double>(threshold - 2);
    QPointF previous = points.front();

    for (int i = 0; i < threshold - 2; ++i) {
        const auto begin = static_cast<std::size_t>(1.0 + i * size);
        // Capped at n - 1, because the last point is added after the loop and must not be picked
        // twice.
        const auto end = std::min(static_cast<std::size_t>(1.0 + (i + 1) * size), n - 1);
        const auto next_begin = static_cast<std::size_t>(1.0 + (i + 1) * size);
        // Capped at n, so the last bucket looks ahead to the final point itself.
        const auto next_end = std::min(static_cast<std::size_t>(1.0 + (i + 2) * size), n);

        QPointF average = points.back();
        if (next_begin < next_end) {
            double sx = 0.0;
            double sy = 0.0;
            for (std::size_t j = next_begin; j < next_end; ++j) {
                sx += points[j].x();
                sy += points[j].y();
            }
            const auto count = static_cast<double>(next_end - next_begin);
            average = QPointF(sx / count, sy / count);
        }

        // Below any real area, so a bucket of points in a straight line still gives its first one.
        double best_area = -1.0;
        std::size_t best = begin;
        for (std::size_t j = begin; j < end; ++j) {
            const double area =
                0.5 * std::abs((previous.x() - average.x()) * (points[j].y() - previous.y()) -
                               (previous.x() - points[j].x()) * (average.y() - previous.y()));
            // Strictly larger: on a tie the earlier point stays.
            if (area > best_area) {
                best_area = area;
                best = j;
            }
        }
        if (begin < end) {
            out.push_back(points[best]);
            previous = points[best];
        }
    }
    out.push_back(points.back());
    return out;
}

std::vector<double> PerformanceGraphWidget::nice_ticks(double min, double max, int target)
{
    // Written as a negation so that a NaN bound also ends here.
    if (!(min < max))
        return {min};
    const double raw = (max - min) / static_cast<double>(target);
    if (target <= 0 || !std::isfinite(raw) || raw <= 0.0)
        return {min};
    const double step = nice_step(raw);
    // The first multiple of the step at or above min. From 3.2 to 17.8 with a target of 5, raw is
    // 2.92, the step 2 and the ticks run from 4 to 16: seven, more than asked.
    const double first = std::ceil(min / step) * step;
    // The small allowance keeps a tick that should fall on max but lands just past it by rounding.
    const double limit = max + 0.001 * step;
    std::vector<double> ticks;
    // Multiples of the first tick rather than repeated sums, so long axes do not drift.
    for (int i = 0;; ++i) {
        const double tick = first + i * step;
        if (tick > limit)
            break;
        ticks.push_back(tick);
    }
    return ticks;
}

std::vector<double> PerformanceGraphWidget::label_ticks(double min, double max, int pixels, int spacing, bool whole)
{
    // As many labels as the room takes without touching: a low graph gets fewer.
    // A round step can come out finer than asked, so fewer are asked until
    // the labels stand far enough apart (or only two are asked for).
    std::vector<double> ticks;
    // Over 200 pixels at a spacing of 50, the range 0 to 12 starts with 4 labels: step 2, only 33
    // pixels apart. Asking for 3 gives step 5 and 83 pixels, which fits.
    for (int target = std::clamp(pixels / std::max(spacing, 1), 2, 10);; --target) {
        ticks = nice_ticks(min, max, target);
        // A single tick or an empty range has no neighbour to touch, so the full length counts as
        // the distance.
        const double apart = ticks.size() < 2 || !(max > min)
                                 ? pixels
                                 : (ticks[1] - ticks[0]) / (max - min) * pixels;
        if (apart >= spacing || target <= 2)
            break;
    }
    // Solve ids and counts are whole: a few solves would otherwise label 0.5
    // or 25, 26, 26, 27.
    if (whole)
        std::erase_if(ticks, [](double tick) { return tick != std::floor(tick); });
    return ticks;
}

// Counts values into bins of equal width whose borders are multiples of the step. The result has
// no counts when there are no values or the step is unusable, and the painter then draws nothing.
GraphHistogram PerformanceGraphWidget::build_histogram(const std::vector<double>& values,
                                                       bool auto_range, double min_val,
                                                       double max_val, bool auto_bin,
                                                       double bin_width)
{
    GraphHistogram out;
    if (values.empty())
        return out;
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    double minimum = *lowest;
    double maximum = *highest;
    if (!auto_range) {
        // A manual range starts at 0 or later and is at least 0.1 s wide, whatever was entered.
        minimum = std::max(0.0, min_val);
        maximum = std::max(minimum + 0.1, max_val);
    }

    double step = bin_width;
    if (auto_bin) {
        double span = maximum - minimum;
        // Equal times have no span; a span of 1 s gives them a step of 0.02.
        if (span == 0.0)
            span = 1.0;
        // Aims at about 30 bins: a span of 12 s gives 0.4, rounded to a step of 0.5.
        step = nice_step(span / 30.0);
    }
    // Also rejects NaN, for which the comparison is false.
    if (!(step > 0.0) || !std::isfinite(step))
        return out;

    out.step = step;
    out.start = std::floor(minimum / step) * step;
    out.edge = std::ceil(maximum / step) * step;
    // One bin more than the span needs, for a value exactly on the upper edge. From 10 to 12 with
    // a step of 0.5 there are 5 bins, and 12 goes into index 4. Rounding absorbs small errors in
    // the division.
    const auto bins = std::max<long long>(1, std::llround((out.edge - out.start) / step) + 1);
    out.counts.assign(static_cast<std::size_t>(bins), 0);

    for (double value : values) {
        // Needed before the cast, which truncates toward zero: with start 10 and step 0.5, a value
        // of 9.9 would otherwise land in bin 0.
        if (value < out.start || value > out.edge + step)
            continue;
        const auto index = static_cast<long long>((value - out.start) / step);
        if (index >= 0 && index < bins)
            ++out.counts[static_cast<std::size_t>(index)];
    }
    // There is at least one bin, so the iterator can be read.
    out.max_count = *std::max_element(out.counts.begin(), out.counts.end());
    return out;
}

std::pair<double, double> PerformanceGraphWidget::series_x_range() const
{
    if (points_.empty())
        return {0.0, 1.0};
    // Ids ascend, and LTTB keeps their order.
    double lo = points_.front().x();
    double hi = points_.back().x();
    // A single solve is given one id on either side, which puts it in the middle of the axis.
    if (lo == hi) {
        lo -= 1.0;
        hi += 1.0;
    }
    return {lo, hi};
}

std::pair<double, double> PerformanceGraphWidget::series_y_range() const
{
    if (!settings_.auto_range)
        return {settings_.min_val, settings_.max_val};
    if (points_.empty())
        return {0.0, 1.0};
    const auto [lowest, highest] =
        std::minmax_element(points_.begin(), points_.end(),
                            [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    const double lo = lowest->y();
    const double hi = highest->y();
    // A tenth of the range on both sides, or 1 s when the times are equal: 10 to 20 s shows as 9
    // to 21. The lower end stops at 0.
    const double margin = hi > lo ? 0.1 * (hi - lo) : 1.0;
    return {std::max(0.0, lo - margin), hi + margin};
}

std::pair<double, double> PerformanceGraphWidget::histogram_x_range() const
{
    if (!settings_.auto_range)
        return {settings_.min_val, settings_.max_val};
    return {histogram_.start, histogram_.edge};
}

std::pair<double, double> PerformanceGraphWidget::histogram_y_range() const
{
    // One above the highest count leaves room over the tallest bar and keeps the range from being
    // empty.
    return {0.0, static_cast<double>(histogram_.max_count + 1)};
}

// The plot area and the mapping of values onto it.
struct PerformanceGraphWidget::Plot
{
    using Range = std::pair<double, double>;

    Edges area;
    Range x;
    Range y;

    static double span_of(Range range)
    {
        // A range without width would divide by zero in both mappings.
        const double span = range.second - range.first;
        return span == 0.0 ? 1.0 : span;
    }
    int to_x(double value) const
    {
        return static_cast<int>(area.left + (value - x.first) / span_of(x) * area.width());
    }
    int to_y(double value) const
    {
        // Pixel rows grow downward, so larger values are subtracted from the bottom.
        return static_cast<int>(area.bottom - (value - y.first) / span_of(y) * area.height());
    }
};

void PerformanceGraphWidget::set_dark(bool dark)
{
    dark_ = dark;
    update();
}

void PerformanceGraphWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const Colors colors = theme::graph_colors(dark_);
    // Must cover the whole widget before any early return, because Qt no longer clears the
    // background.
    painter.fillRect(rect(), colors.background);

    const Edges area{MARGIN_LEFT, MARGIN_TOP, width() - MARGIN_RIGHT, height() - MARGIN_BOTTOM};
    if (area.width() <= 0 || area.height() <= 0)
        return;
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    painter.setFont(font);
    if (mode_ == GraphMode::TIME_SERIES)
        paint_series(painter, area, colors);
    else
        paint_histogram(painter, area, colors);
}

void PerformanceGraphWidget::paint_grid(QPainter& painter, const Plot& plot, const Colors& colors,
                                        int x_decimals, int y_decimals, const QString& x_title,
                                        const QString& y_title)
{
    const Edges& a = plot.area;
    const QPen grid_pen(colors.grid, 1, Qt::DotLine);
    // Zero decimals means whole labels, as for the counts of the histogram.
    for (double tick : label_ticks(plot.y.first, plot.y.second, a.height(), Y_LABEL_SPACING, y_decimals == 0)) {
        const int y = plot.to_y(tick);
        // One pixel of slack keeps ticks that rounding pushes just past the axis.
        if (y < a.top - 1 || y > a.bottom + 1)
            continue;
        painter.setPen(grid_pen);
        painter.drawLine(a.left, y, a.right, y);
        painter.setPen(colors.text);
        painter.drawText(QRect(0, y - 10, a.left - 5, 20), Qt::AlignRight | Qt::AlignVCenter,
                         tick_text(tick, y_decimals));
    }
    for (double tick : label_ticks(plot.x.first, plot.x.second, a.width(), X_LABEL_SPACING, x_decimals == 0)) {
        const int x = plot.to_x(tick);
        if (x < a.left - 1 || x > a.right + 1)
            continue;
        painter.setPen(grid_pen);
        painter.drawLine(x, a.top, x, a.bottom);
        painter.setPen(colors.text);
        painter.drawText(QRect(x - 30, a.bottom + 5, 60, 20), Qt::AlignHCenter | Qt::AlignTop,
                         tick_text(tick, x_decimals));
    }
    // Drawn after the dotted grid so that the solid axes lie on top of it.
    painter.setPen(QPen(colors.grid, 1, Qt::SolidLine));
    painter.drawLine(a.left, a.bottom, a.right, a.bottom);
    painter.drawLine(a.left, a.top, a.left, a.bottom);

    const QFont font = painter.font();
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(colors.text);
    painter.drawText(QRect(a.left, a.top - 20, a.width(), 20), Qt::AlignCenter, x_title);
    painter.drawText(QRect(0, a.top - 20, width(), 20), Qt::AlignLeft | Qt::AlignVCenter, y_title);
    // Puts the normal weight back for whatever is drawn next with this painter.
    painter.setFont(font);
}

void PerformanceGraphWidget::paint_series(QPainter& painter, const Edges& area, const Colors& colors)
{
    if (points_.empty()) {
        painter.setPen(colors.text);
        painter.drawText(area.rect(), Qt::AlignCenter, QStringLiteral("No Data"));
        return;
    }
    const Plot plot{area, series_x_range(), series_y_range()};
    // Comes before the clip is set, since labels and titles lie outside the plot area.
    paint_grid(painter, plot, colors, 0, 1, QStringLiteral("Solve ID"), QStringLiteral("Time (s)"));
    // The dots at the ends of the axes are drawn whole, not cut in half.
    painter.setClipRect(area.rect().adjusted(-DOT_RADIUS, -DOT_RADIUS, DOT_RADIUS, DOT_RADIUS));

    if (settings_.show_mean && mean_) {
        painter.setPen(QPen(colors.mean, 1, Qt::DashLine));
        const int y = plot.to_y(*mean_);
        painter.drawLine(area.left, y, area.right, y);
    }
    const auto draw_line = [&](const std::vector<QPointF>& line, const QColor& colour) {
        if (line.size() < 2)
            return;
        // Separate segments: an antialiased polyline of 500 jagged points costs
        // about 100 ms in the raster engine, the same segments about 1 ms.
        QVector<QLine> segments;
        segments.reserve(static_cast<qsizetype>(line.size()) - 1);
        QPoint previous(plot.to_x(line.front().x()), plot.to_y(line.front().y()));
        for (std::size_t i = 1; i < line.size(); ++i) {
            const QPoint next(plot.to_x(line[i].x()), plot.to_y(line[i].y()));
            segments.append(QLine(previous, next));
            previous = next;
        }
        painter.setPen(QPen(colour, 2));
        painter.drawLines(segments);
    };
    // Later drawing covers earlier: the longer average, then the shorter one, then the dots.
    if (settings_.show_ao12)
        draw_line(ao12_line_, colors.ao12);
    if (settings_.show_ao5)
        draw_line(ao5_line_, colors.ao5);

    painter.setPen(QPen(colors.dots, 2 * DOT_RADIUS));
    for (const QPointF& point : points_) {
        const QPoint pixel(plot.to_x(point.x()), plot.to_y(point.y()));
        // The clip is wider than the area by a dot's radius, so points beyond the axes are left
        // out here; with a manual range or a hidden outlier margin they would show in that border.
        if (pixel.x() >= area.left && pixel.x() <= area.right && pixel.y() >= area.top && pixel.y() <= area.bottom)
            painter.drawPoint(pixel);
    }
}

void PerformanceGraphWidget::paint_histogram(QPainter& painter, const Edges& area, const Colors& colors)
{
    if (histogram_.counts.empty())
        return;
    const Plot plot{area, histogram_x_range(), histogram_y_range()};
    paint_grid(painter, plot, colors, 1, 0, QStringLiteral("Time (s)"), QStringLiteral("Frequency"));
    painter.setClipRect(area.rect());
    painter.setPen(QPen(colors.bar_edges, 1));
    painter.setBrush(colors.bars);
    const int step_px = static_cast<int>(histogram_.step / Plot::span_of(plot.x) * area.width());
    for (std::size_t i = 0; i < histogram_.counts.size(); ++i) {
        const int count = histogram_.counts[i];
        if (count <= 0)
            continue;
        const double start = histogram_.start + static_cast<double>(i) * histogram_.step;
        // With a manual range narrower than the bins, bars that begin off the axis are left out.
        if (start < plot.x.first || start > plot.x.second)
            continue;
        const int x = plot.to_x(start);
        // Cuts a bar that would run past the right axis.
        const int w = std::min(step_px, area.right - x);
        if (w <= 0)
            continue;
        // The vertical range starts at 0, so its upper end is the full height: with a highest
        // count of 9 the top is 10, and that bar fills nine tenths.
        const int h = static_cast<int>(count / plot.y.second * area.height());
        painter.drawRect(x, area.bottom - h, w, h);
    }
}
