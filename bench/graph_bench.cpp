// The performance graph: recomputing from rows, LTTB alone, and one repaint.
#include "settings/settings_manager.h"
#include "stats/performance_graph_widget.h"

#include <QApplication>
#include <QImage>

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Times around 12 s with the odd +2, DNF and slow solve, as a real history looks.
std::vector<GraphPoint> history(int n)
{
    std::mt19937_64 rng(42);
    std::normal_distribution<double> time(12000.0, 1500.0);
    std::uniform_int_distribution<int> roll(0, 99);
    std::vector<GraphPoint> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const int r = roll(rng);
        const Penalty penalty = r < 2 ? Penalty::DNF : r < 5 ? Penalty::PLUS_2 : Penalty::NONE;
        int64_t ms = static_cast<int64_t>(std::max(3000.0, time(rng)));
        if (r == 99)
            ms *= 4;
        rows.push_back(GraphPoint{i, ms, penalty});
    }
    return rows;
}

GraphSettings all_lines()
{
    GraphSettings settings;
    settings.show_ao5 = true;
    settings.show_ao12 = true;
    settings.show_mean = true;
    return settings;
}

// set_lightweight_data: the whole recompute the statistics tab triggers.
void BM_Recompute(benchmark::State& state, GraphMode mode)
{
    const auto rows = history(static_cast<int>(state.range(0)));
    PerformanceGraphWidget graph;
    graph.set_graph_settings(all_lines());
    for (auto _ : state) {
        graph.set_lightweight_data(rows, mode, 12345.0);
        benchmark::DoNotOptimize(graph.points().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_Recompute, time_series, GraphMode::TIME_SERIES)
    ->Arg(4000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Recompute, histogram, GraphMode::HISTOGRAM)
    ->Arg(4000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_Lttb(benchmark::State& state)
{
    std::vector<QPointF> points;
    for (const GraphPoint& row : history(static_cast<int>(state.range(0))))
        points.emplace_back(static_cast<double>(row.id), static_cast<double>(row.time_ms) / 1000.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(PerformanceGraphWidget::lttb(points, 500));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Lttb)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One repaint at 800 x 300 with 500 dots and both lines.
void BM_Paint(benchmark::State& state, GraphMode mode)
{
    SettingsManager::instance().dark_mode = true;
    PerformanceGraphWidget graph;
    graph.resize(800, 300);
    graph.set_graph_settings(all_lines());
    graph.set_lightweight_data(history(4000), mode, std::nullopt);
    QImage image(800, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        graph.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK_CAPTURE(BM_Paint, time_series, GraphMode::TIME_SERIES)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Paint, histogram, GraphMode::HISTOGRAM)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_with_qt(argc, argv);
}
