#include "settings/settings_manager.h"
#include "stats/graph_panel.h"
#include "stats/performance_graph_widget.h"
#include "support/kestrune_test.h"

#include <QCheckBox>
#include <QColor>
#include <QTabWidget>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace {

using GraphTest = KestruneTest;

constexpr double INF = std::numeric_limits<double>::infinity();
const QColor DOT_COLOUR(0, 188, 212);

GraphPoint row(int64_t id, int64_t ms, Penalty penalty = Penalty::NONE)
{
    return GraphPoint{id, ms, penalty};
}

GraphPoint dnf(int64_t id)
{
    return GraphPoint{id, 9000, Penalty::DNF};
}

QImage render(PerformanceGraphWidget& graph, int w = 400, int h = 300)
{
    graph.resize(w, h);
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    graph.render(&image);
    return image;
}

int count_pixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& match)
{
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (match(image.pixelColor(x, y)))
                ++count;
    return count;
}

bool is_dot(QColor c)
{
    return c.red() == DOT_COLOUR.red() && c.green() == DOT_COLOUR.green() &&
           c.blue() == DOT_COLOUR.blue();
}

std::vector<double> ys(const std::vector<QPointF>& points)
{
    std::vector<double> out;
    for (const QPointF& p : points)
        out.push_back(p.y());
    return out;
}

std::vector<double> xs(const std::vector<QPointF>& points)
{
    std::vector<double> out;
    for (const QPointF& p : points)
        out.push_back(p.x());
    return out;
}

// --- all DNF --------------------------------------------------------------------------

TEST_F(GraphTest, AllDnfLeavesNoDerivedDataInEitherMode)
{
    for (GraphMode mode : {GraphMode::TIME_SERIES, GraphMode::HISTOGRAM}) {
        PerformanceGraphWidget graph;
        graph.set_lightweight_data({dnf(1), dnf(2), dnf(3)}, mode, std::nullopt);
        EXPECT_TRUE(graph.has_rows());
        EXPECT_TRUE(graph.points().empty());
        EXPECT_FALSE(graph.mean().has_value());
        EXPECT_TRUE(graph.histogram().counts.empty());
        EXPECT_EQ(graph.histogram().max_count, 0);
    }
}

TEST_F(GraphTest, AllDnfPaintsNoDataTextAndNoDots)
{
    SettingsManager::instance().dark_mode = true;
    PerformanceGraphWidget graph;
    graph.set_lightweight_data({dnf(1), dnf(2)}, GraphMode::TIME_SERIES, std::nullopt);
    const QImage image = render(graph);
    // Centre of the plot area: (50 + 380) / 2, (20 + 260) / 2.
    const QRect centre(215 - 40, 140 - 10, 80, 20);
    EXPECT_GT(count_pixels(image, centre, [](QColor c) { return qGray(c.rgb()) > 200; }), 0);
    EXPECT_EQ(count_pixels(image, image.rect(), is_dot), 0);

    // The same widget with one time does draw a dot, so the check above can fail.
    graph.set_lightweight_data({dnf(1), row(2, 10000)}, GraphMode::TIME_SERIES, std::nullopt);
    EXPECT_GT(count_pixels(render(graph), image.rect(), is_dot), 0);
}

// --- one solve ------------------------------------------------------------------------

struct OneSolveCase
{
    GraphPoint solve;
    double x_min, x_max, y_min, y_max;
};

class OneSolveTest : public KestruneTest, public ::testing::WithParamInterface<OneSolveCase>
{
};

TEST_P(OneSolveTest, RangesSurroundTheSolve)
{
    const OneSolveCase c = GetParam();
    PerformanceGraphWidget graph;
    graph.set_lightweight_data({c.solve}, GraphMode::TIME_SERIES, std::nullopt);
    ASSERT_EQ(graph.points().size(), 1u);
    const auto [x0, x1] = graph.series_x_range();
    const auto [y0, y1] = graph.series_y_range();
    EXPECT_DOUBLE_EQ(x0, c.x_min);
    EXPECT_DOUBLE_EQ(x1, c.x_max);
    EXPECT_NEAR(y0, c.y_min, 1e-9);
    EXPECT_NEAR(y1, c.y_max, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, OneSolveTest,
                         ::testing::Values(OneSolveCase{row(7, 12340), 6, 8, 11.34, 13.34},
                                           OneSolveCase{row(3, 500), 2, 4, 0.0, 1.5},
                                           OneSolveCase{row(10, 11000, Penalty::PLUS_2), 9, 11,
                                                        12.0, 14.0}));

TEST_F(GraphTest, ManualSeriesRangeIsUsedUnchanged)
{
    PerformanceGraphWidget graph;
    GraphSettings settings;
    settings.auto_range = false;
    settings.min_val = 7.5;
    settings.max_val = 9.0;
    graph.set_graph_settings(settings);
    graph.set_lightweight_data({row(1, 10000), row(2, 20000)}, GraphMode::TIME_SERIES,
                               std::nullopt);
    EXPECT_EQ(graph.series_y_range(), std::make_pair(7.5, 9.0));
    EXPECT_EQ(graph.series_x_range(), std::make_pair(1.0, 2.0));
}

// --- outliers -------------------------------------------------------------------------

struct OutlierCase
{
    const char* name;
    std::vector<GraphPoint> rows;
    bool filter;
    std::optional<double> mean_ms;
    std::size_t kept;
};

class OutlierTest : public KestruneTest, public ::testing::WithParamInterface<OutlierCase>
{
};

TEST_P(OutlierTest, KeepsTheExpectedPoints)
{
    const OutlierCase& c = GetParam();
    PerformanceGraphWidget graph;
    GraphSettings settings;
    settings.outlier = c.filter;
    graph.set_graph_settings(settings);
    graph.set_lightweight_data(c.rows, GraphMode::TIME_SERIES, c.mean_ms);
    EXPECT_EQ(graph.points().size(), c.kept) << c.name;
}

std::vector<GraphPoint> twenty_tens_and_a_hundred()
{
    std::vector<GraphPoint> rows;
    for (int i = 1; i <= 20; ++i)
        rows.push_back(row(i, 10000));
    rows.push_back(row(21, 100000));
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutlierTest,
    ::testing::Values(
        // Spread 0: even a mean far from every time removes nothing.
        OutlierCase{"spread zero", {row(1, 10000), row(2, 10000), row(3, 10000)}, true, 50000.0, 3},
        OutlierCase{"spread zero, own mean", {row(1, 8000), row(2, 8000)}, true, std::nullopt, 2},
        // Mean 14.29 s, spread 19.17 s: the 100 s solve lies above 71.8 s.
        OutlierCase{"one far solve", twenty_tens_and_a_hundred(), true, std::nullopt, 20},
        OutlierCase{"filter off", twenty_tens_and_a_hundred(), false, std::nullopt, 21}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ' || ch == ',')
                ch = '_';
        return name;
    });

// --- rolling averages -----------------------------------------------------------------

struct AverageCase
{
    std::vector<double> window;
    std::optional<double> expected;
};

class RollingAverageTest : public ::testing::TestWithParam<AverageCase>
{
};

TEST_P(RollingAverageTest, TrimsOneAtEachEnd)
{
    const AverageCase& c = GetParam();
    const auto got = PerformanceGraphWidget::rolling_average(c.window);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (c.expected) {
        EXPECT_NEAR(*got, *c.expected, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RollingAverageTest,
    ::testing::Values(AverageCase{{14, 10, 12, 11, 13}, 12.0},
                      AverageCase{{10, INF, 12, 13, 14}, 13.0},
                      AverageCase{{10, INF, 12, INF, 14}, std::nullopt},
                      AverageCase{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 6.5},
                      AverageCase{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, INF}, 6.5},
                      AverageCase{{INF, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 100}, 16.3},
                      AverageCase{{0, 0, 0, 0, 0}, 0.0}));

TEST_F(GraphTest, Ao5LineSkipsWindowsWithTwoDnfs)
{
    // Times in s: 10 11 12 DNF 13 DNF 14 15 16 17 for ids 1..10.
    const std::vector<GraphPoint> rows = {
        row(1, 10000), row(2, 11000), row(3, 12000), dnf(4),        row(5, 13000),
        dnf(6),        row(7, 14000), row(8, 15000), row(9, 16000), row(10, 17000)};
    PerformanceGraphWidget graph;
    GraphSettings settings;
    settings.show_ao5 = true;
    graph.set_graph_settings(settings);
    graph.set_lightweight_data(rows, GraphMode::TIME_SERIES, std::nullopt);
    // id 5: 10 11 12 DNF 13 -> 12; ids 6-8 hold two DNFs; id 9: 13 DNF 14 15 16 -> 15.
    EXPECT_EQ(xs(graph.ao5_line()), (std::vector<double>{5, 9, 10}));
    const auto values = ys(graph.ao5_line());
    ASSERT_EQ(values.size(), 3u);
    EXPECT_NEAR(values[0], 12.0, 1e-12);
    EXPECT_NEAR(values[1], 15.0, 1e-12);
    EXPECT_NEAR(values[2], 16.0, 1e-12);
    EXPECT_TRUE(graph.ao12_line().empty());
}

TEST_F(GraphTest, LinesIgnoreTheOutlierFilterAndSkipZeroAverages)
{
    std::vector<GraphPoint> rows = twenty_tens_and_a_hundred();
    PerformanceGraphWidget graph;
    GraphSettings settings;
    settings.show_ao5 = true;
    settings.show_ao12 = true;
    graph.set_graph_settings(settings);
    graph.set_lightweight_data(rows, GraphMode::TIME_SERIES, std::nullopt);
    ASSERT_EQ(graph.points().size(), 20u);
    EXPECT_EQ(graph.ao5_line().size(), 17u);
    EXPECT_EQ(graph.ao12_line().size(), 10u);
    // The 100 s solve is trimmed as the worst of each window, so no value moves.
    EXPECT_DOUBLE_EQ(graph.ao5_line().back().y(), 10.0);

    graph.set_lightweight_data({row(1, 0), row(2, 0), row(3, 0), row(4, 0), row(5, 0)},
                               GraphMode::TIME_SERIES, std::nullopt);
    EXPECT_EQ(graph.points().size(), 5u);
    EXPECT_TRUE(graph.ao5_line().empty());
}

// --- downsampling ---------------------------------------------------------------------

TEST_F(GraphTest, FiveHundredOnePointsBecomeFiveHundred)
{
    std::vector<GraphPoint> rows;
    for (int i = 1; i <= 501; ++i)
        rows.push_back(row(i, 10000 + (i * 37) % 1000));
    PerformanceGraphWidget graph;
    graph.set_lightweight_data(rows, GraphMode::TIME_SERIES, std::nullopt);
    ASSERT_EQ(graph.points().size(), 500u);
    EXPECT_EQ(graph.points().front().x(), 1.0);
    EXPECT_EQ(graph.points().back().x(), 501.0);

    rows.pop_back();
    graph.set_lightweight_data(rows, GraphMode::TIME_SERIES, std::nullopt);
    EXPECT_EQ(graph.points().size(), 500u);
    EXPECT_EQ(graph.points().back().x(), 500.0);
}

TEST_F(GraphTest, LongAverageLinesAreDownsampled)
{
    std::vector<GraphPoint> rows;
    for (int i = 1; i <= 2000; ++i)
        rows.push_back(row(i, 9000 + (i * 53) % 3000));
    PerformanceGraphWidget graph;
    GraphSettings settings;
    settings.show_ao5 = true;
    settings.show_ao12 = true;
    graph.set_graph_settings(settings);
    graph.set_lightweight_data(rows, GraphMode::TIME_SERIES, std::nullopt);
    EXPECT_EQ(graph.ao5_line().size(), 500u);
    EXPECT_EQ(graph.ao12_line().size(), 500u);
    EXPECT_EQ(graph.ao5_line().front().x(), 5.0);
    EXPECT_EQ(graph.ao12_line().front().x(), 12.0);
    EXPECT_EQ(graph.ao5_line().back().x(), 2000.0);
}

struct LttbCase
{
    const char* name;
    std::vector<QPointF> input;
    int threshold;
    std::vector<QPointF> expected;
};

class LttbTest : public ::testing::TestWithParam<LttbCase>
{
};

TEST_P(LttbTest, PicksTheLargestTriangles)
{
    const LttbCase& c = GetParam();
    EXPECT_EQ(PerformanceGraphWidget::lttb(c.input, c.threshold), c.expected) << c.name;
}

std::vector<QPointF> flat(int n)
{
    std::vector<QPointF> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(i, 0);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LttbTest,
    ::testing::Values(
        // Bucket {1, 2, 3}, next average (4, 0): only the spike spans a triangle.
        LttbCase{"spike", {{0, 0}, {1, 0}, {2, 10}, {3, 0}, {4, 0}}, 3, {{0, 0}, {2, 10}, {4, 0}}},
        LttbCase{"dip", {{0, 5}, {1, 5}, {2, 5}, {3, -3}, {4, 5}}, 3, {{0, 5}, {3, -3}, {4, 5}}},
        // All areas 0: the first point of each bucket wins ({1, 2} and {3, 4}).
        LttbCase{"ties", flat(6), 4, {{0, 0}, {1, 0}, {3, 0}, {5, 0}}},
        // Buckets {1, 2} and {3, 4}: (2, 8) against the next average (3.5, 1) (area 13
        // against 1.25), then from (2, 8) towards (5, 0) the point (3, 1) (6.5 against 2.5).
        LttbCase{"two buckets",
                 {{0, 0}, {1, 1}, {2, 8}, {3, 1}, {4, 1}, {5, 0}},
                 4,
                 {{0, 0}, {2, 8}, {3, 1}, {5, 0}}},
        LttbCase{"short list", {{0, 1}, {1, 2}, {2, 3}}, 3, {{0, 1}, {1, 2}, {2, 3}}},
        LttbCase{"threshold below three", flat(10), 2, flat(10)}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

TEST(LttbLarge, KeepsEndsAndOrderAndASpike)
{
    std::vector<QPointF> points;
    for (int i = 0; i < 100000; ++i)
        points.emplace_back(i, 10.0 + (i % 7) * 0.1);
    points[54321].setY(99.0);
    const auto out = PerformanceGraphWidget::lttb(points, 500);
    ASSERT_EQ(out.size(), 500u);
    EXPECT_EQ(out.front(), points.front());
    EXPECT_EQ(out.back(), points.back());
    for (std::size_t i = 1; i < out.size(); ++i)
        ASSERT_LT(out[i - 1].x(), out[i].x());
    EXPECT_NE(std::find(out.begin(), out.end(), points[54321]), out.end());
}

// --- histogram ------------------------------------------------------------------------

TEST_F(GraphTest, AutoBinsOverEightToFourteenSeconds)
{
    std::vector<GraphPoint> rows;
    for (int i = 0; i <= 6; ++i)
        rows.push_back(row(i + 1, 8000 + i * 1000));
    PerformanceGraphWidget graph;
    graph.set_lightweight_data(rows, GraphMode::HISTOGRAM, std::nullopt);
    const GraphHistogram& h = graph.histogram();
    EXPECT_NEAR(h.step, 0.2, 1e-12);
    EXPECT_NEAR(h.start, 8.0, 1e-12);
    EXPECT_NEAR(h.edge, 14.0, 1e-12);
    EXPECT_EQ(h.counts.size(), 31u);
    EXPECT_EQ(h.max_count, 1);
    int total = 0;
    for (int count : h.counts)
        total += count;
    EXPECT_EQ(total, 7);
    EXPECT_EQ(h.counts.front(), 1);
    // The chosen step becomes the bin width.
    EXPECT_NEAR(graph.bin_width(), 0.2, 1e-12);
    EXPECT_EQ(graph.histogram_x_range(), std::make_pair(h.start, h.edge));
    EXPECT_EQ(graph.histogram_y_range(), std::make_pair(0.0, 2.0));
}

struct ManualRangeCase
{
    double min_val, max_val;
    double range_min; // after clamping at 0
};

class ManualHistogramRangeTest : public ::testing::TestWithParam<ManualRangeCase>
{
};

TEST_P(ManualHistogramRangeTest, MaximumIsAtLeastMinimumPlusATenth)
{
    const ManualRangeCase& c = GetParam();
    const std::vector<double> values = {9.0, 10.0, 11.0};
    const GraphHistogram h =
        PerformanceGraphWidget::build_histogram(values, false, c.min_val, c.max_val, true, 1.0);
    // Span 0.1 / 30 = 0.00333 gives a step of 0.002 and nothing else would.
    EXPECT_NEAR(h.step, 0.002, 1e-12);
    EXPECT_NEAR(h.start, c.range_min, 1e-9);
    EXPECT_GE(h.edge, c.range_min + 0.1 - 1e-9);
    EXPECT_LT(h.edge, c.range_min + 0.1 + h.step);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManualHistogramRangeTest,
                         ::testing::Values(ManualRangeCase{10.0, 10.05, 10.0},
                                           ManualRangeCase{10.0, 3.0, 10.0},
                                           ManualRangeCase{-4.0, -2.0, 0.0}));

TEST(HistogramBins, ManualWidthAndValuesOutsideTheRange)
{
    // Range 2..4 with 0.5 s bins: start 2.0, edge 4.0, five bins; 1.0 and 5.0 fall outside.
    const std::vector<double> values = {1.0, 2.0, 2.25, 2.75, 3.0, 4.0, 4.25, 5.0};
    const GraphHistogram h =
        PerformanceGraphWidget::build_histogram(values, false, 2.0, 4.0, false, 0.5);
    EXPECT_DOUBLE_EQ(h.start, 2.0);
    EXPECT_DOUBLE_EQ(h.edge, 4.0);
    EXPECT_EQ(h.counts, (std::vector<int>{2, 1, 1, 0, 2}));
    EXPECT_EQ(h.max_count, 2);
}

TEST(HistogramBins, AllEqualValuesUseASpanOfOne)
{
    const GraphHistogram h =
        PerformanceGraphWidget::build_histogram({12.0, 12.0, 12.0}, true, 0, 30, true, 1.0);
    // 1 / 30 = 0.0333, 3.33 times 0.01: step 0.02.
    EXPECT_NEAR(h.step, 0.02, 1e-12);
    EXPECT_EQ(h.counts.size(), 1u);
    EXPECT_EQ(h.max_count, 3);
}

TEST_F(GraphTest, ModeChangeThenRecomputeBuildsTheHistogram)
{
    PerformanceGraphWidget graph;
    graph.set_lightweight_data({row(1, 10000), row(2, 12000)}, GraphMode::TIME_SERIES, 11500.0);
    EXPECT_TRUE(graph.histogram().counts.empty());
    graph.set_mode(GraphMode::HISTOGRAM);
    EXPECT_EQ(graph.mode(), GraphMode::HISTOGRAM);
    EXPECT_TRUE(graph.histogram().counts.empty());
    graph.recompute();
    EXPECT_FALSE(graph.histogram().counts.empty());
    EXPECT_DOUBLE_EQ(*graph.mean(), 11.5);
}

// --- nice ticks -----------------------------------------------------------------------

struct TickCase
{
    double min, max;
    int target;
    std::vector<double> expected;
};

class NiceTicksTest : public ::testing::TestWithParam<TickCase>
{
};

TEST_P(NiceTicksTest, RoundValuesAcrossTheRange)
{
    const TickCase& c = GetParam();
    const auto ticks = PerformanceGraphWidget::nice_ticks(c.min, c.max, c.target);
    ASSERT_EQ(ticks.size(), c.expected.size());
    for (std::size_t i = 0; i < ticks.size(); ++i)
        EXPECT_NEAR(ticks[i], c.expected[i], 1e-9) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NiceTicksTest,
    ::testing::Values(TickCase{0, 10, 5, {0, 2, 4, 6, 8, 10}},
                      TickCase{1, 37, 10, {5, 10, 15, 20, 25, 30, 35}},
                      TickCase{0, 100, 10, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
                      TickCase{0.5, 1.9, 8, {0.6, 0.8, 1.0, 1.2, 1.4, 1.6, 1.8}},
                      // 10 lies within a thousandth of a step above the maximum.
                      TickCase{0, 9.9995, 5, {0, 2, 4, 6, 8, 10}}, TickCase{-3, 3, 3, {-2, 0, 2}},
                      TickCase{5, 5, 8, {5}}, TickCase{7, 3, 8, {7}}));

// --- mean -----------------------------------------------------------------------------

TEST_F(GraphTest, GivenMeanReplacesTheRowsMeanAndSurvivesSettings)
{
    const std::vector<GraphPoint> rows = {row(1, 10000), row(2, 11000),
                                          row(3, 12000, Penalty::PLUS_2), dnf(4)};
    PerformanceGraphWidget graph;
    graph.set_lightweight_data(rows, GraphMode::TIME_SERIES, std::nullopt);
    ASSERT_TRUE(graph.mean());
    EXPECT_NEAR(*graph.mean(), 35.0 / 3.0, 1e-12);

    graph.set_lightweight_data(rows, GraphMode::TIME_SERIES, 20500.0);
    EXPECT_DOUBLE_EQ(*graph.mean(), 20.5);

    GraphSettings settings;
    settings.show_mean = true;
    graph.set_graph_settings(settings);
    EXPECT_DOUBLE_EQ(*graph.mean(), 20.5);
    EXPECT_TRUE(graph.graph_settings().show_mean);
}

TEST_F(GraphTest, GivenMeanMovesTheOutlierLimits)
{
    // Times 10 and 12: spread 1. Around a mean of 20 s the limits are 17 and 23.
    PerformanceGraphWidget graph;
    graph.set_lightweight_data({row(1, 10000), row(2, 12000)}, GraphMode::TIME_SERIES, 20000.0);
    EXPECT_TRUE(graph.points().empty());
    graph.set_lightweight_data({row(1, 10000), row(2, 12000)}, GraphMode::TIME_SERIES,
                               std::nullopt);
    EXPECT_EQ(graph.points().size(), 2u);
}

// --- painting -------------------------------------------------------------------------

struct ThemeCase
{
    bool dark;
    QColor background;
};

class ThemeTest : public KestruneTest, public ::testing::WithParamInterface<ThemeCase>
{
};

TEST_P(ThemeTest, BackgroundFollowsTheSettingAtPaint)
{
    const ThemeCase& c = GetParam();
    PerformanceGraphWidget graph;
    graph.set_lightweight_data({row(1, 10000), row(2, 12000)}, GraphMode::TIME_SERIES,
                               std::nullopt);
    graph.set_dark(c.dark);  // as its screen hands the theme down
    const QImage image = render(graph);
    EXPECT_EQ(image.pixelColor(2, 2).rgb(), c.background.rgb());
    EXPECT_EQ(image.pixelColor(399, 299).rgb(), c.background.rgb());
}

INSTANTIATE_TEST_SUITE_P(Cases, ThemeTest,
                         ::testing::Values(ThemeCase{true, QColor(30, 30, 30)},
                                           ThemeCase{false, QColor(255, 255, 255)}));

TEST_F(GraphTest, MinimumHeightLeavesTheLogRoomAtTheSmallestWindow)
{
    PerformanceGraphWidget graph;
    EXPECT_EQ(graph.minimumHeight(), PerformanceGraphWidget::MINIMUM_HEIGHT);
    EXPECT_LE(graph.minimumHeight(), 120);
}

TEST_F(GraphTest, HistogramPaintsBarsAndTimeSeriesPaintsNone)
{
    SettingsManager::instance().dark_mode = false;
    std::vector<GraphPoint> rows;
    for (int i = 1; i <= 50; ++i)
        rows.push_back(row(i, 9000 + (i * 131) % 4000));
    const auto bar_fill = [](QColor c) {
        return c.blue() > 180 && c.green() > 150 && c.red() < 120;
    };
    const QRect plot(51, 21, 328, 238);

    PerformanceGraphWidget graph;
    graph.set_lightweight_data(rows, GraphMode::HISTOGRAM, std::nullopt);
    const int in_histogram = count_pixels(render(graph), plot, bar_fill);
    EXPECT_GT(in_histogram, 1000);
    EXPECT_EQ(count_pixels(render(graph), plot, is_dot), 0);

    graph.set_lightweight_data(rows, GraphMode::TIME_SERIES, std::nullopt);
    EXPECT_LT(count_pixels(render(graph), plot, bar_fill), in_histogram / 4);
}

TEST_F(GraphTest, TheDotsAtTheEndsOfTheAxisAreDrawnWhole)
{
    SettingsManager::instance().dark_mode = true;
    PerformanceGraphWidget graph;
    graph.set_lightweight_data({row(1, 9000), row(2, 12000), row(3, 10000)}, GraphMode::TIME_SERIES,
                               std::nullopt);
    const QImage image = render(graph);
    // The first solve sits on the left edge of the plot (x = 50): half its dot
    // lies left of it, the last one's right of the right edge (x = 380).
    const QRect left_of_plot(PerformanceGraphWidget::MARGIN_LEFT - PerformanceGraphWidget::DOT_RADIUS, 0,
                             PerformanceGraphWidget::DOT_RADIUS, 300);
    const QRect right_of_plot(400 - PerformanceGraphWidget::MARGIN_RIGHT + 1, 0, PerformanceGraphWidget::DOT_RADIUS,
                              300);
    EXPECT_GT(count_pixels(image, left_of_plot, is_dot), 0);
    EXPECT_GT(count_pixels(image, right_of_plot, is_dot), 0);
}

TEST(GraphLabels, AsManyAsTheRoomTakesAndWholeWhereValuesAre)
{
    const struct
    {
        double min, max;
        int pixels, spacing;
        bool whole;
        std::vector<double> ticks;
    } cases[] = {
        // A histogram of a few solves: counts 0, 1, 2, never 0.5.
        {0.0, 2.0, 238, PerformanceGraphWidget::Y_LABEL_SPACING, true, {0.0, 1.0, 2.0}},
        // A low graph: fewer labels, so they never touch.
        {7.0, 13.0, 80, PerformanceGraphWidget::Y_LABEL_SPACING, false, {8.0, 10.0, 12.0}},
        {7.0, 13.0, 238, PerformanceGraphWidget::Y_LABEL_SPACING, false, {7, 8, 9, 10, 11, 12, 13}},
        {1.0, 4.0, 328, PerformanceGraphWidget::X_LABEL_SPACING, true, {1.0, 2.0, 3.0, 4.0}},
    };
    for (const auto& c : cases) {
        const std::vector<double> ticks = PerformanceGraphWidget::label_ticks(c.min, c.max, c.pixels, c.spacing, c.whole);
        EXPECT_EQ(ticks, c.ticks) << c.min << ".." << c.max << " in " << c.pixels;
        for (size_t i = 1; i < ticks.size(); ++i)
            EXPECT_GE((ticks[i] - ticks[i - 1]) / (c.max - c.min) * c.pixels, c.spacing);
    }
}

TEST_F(GraphTest, EachPageHasItsOwnSwitchForOutliers)
{
    GraphPanel panel(GraphPanel::UnreadableField::RESET_ALL);
    std::vector<GraphPoint> rows;
    for (int i = 1; i <= 40; ++i)
        rows.push_back(row(i, 10000 + (i % 5) * 100));
    rows.push_back(row(41, 95000));  // far beyond three deviations
    PerformanceGraphWidget* graph = panel.graph();
    graph->set_lightweight_data(rows, GraphMode::TIME_SERIES, std::nullopt);
    EXPECT_EQ(graph->points().size(), 40u);  // left out by default, as before
    auto* series = panel.findChild<QCheckBox*>("series_outlier_check");
    ASSERT_NE(series, nullptr);
    series->setChecked(false);
    EXPECT_EQ(graph->points().size(), 41u);
    // The histogram's switch is its own.
    panel.findChild<QTabWidget*>("graph_tabs")->setCurrentIndex(1);
    EXPECT_EQ(graph->mode(), GraphMode::HISTOGRAM);
    EXPECT_EQ(graph->points().size(), 40u);
    panel.findChild<QCheckBox*>("outlier_check")->setChecked(false);
    EXPECT_EQ(graph->points().size(), 41u);
}

TEST_F(GraphTest, HistogramWithoutBinsPaintsOnlyTheBackground)
{
    SettingsManager::instance().dark_mode = true;
    PerformanceGraphWidget graph;
    graph.set_lightweight_data({dnf(1)}, GraphMode::HISTOGRAM, std::nullopt);
    const QImage image = render(graph);
    EXPECT_EQ(count_pixels(image, image.rect(), [](QColor c) { return c != QColor(30, 30, 30); }),
              0);
}

} // namespace
