// The cross table from nothing and from its cache, and the hints for all six
// colours of a scramble (5 per colour, shortest + 1) as the panel asks for them.
#include "solving/cross_solver_engine.h"
#include "solving/cross_table_builder.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

const CrossTables& tables()
{
    static const CrossTables built = [] {
        std::atomic<bool> aborted{false};
        return *CrossTableBuilder::build_tables(aborted);
    }();
    return built;
}

void BM_BuildCrossTable(benchmark::State& state)
{
    std::atomic<bool> aborted{false};
    for (auto _ : state)
        benchmark::DoNotOptimize(CrossTableBuilder::build_tables(aborted));
}
BENCHMARK(BM_BuildCrossTable)->Unit(benchmark::kMillisecond);

// What a first start waits for: the build and the engine on it.
void BM_BuildAndDeliver(benchmark::State& state)
{
    std::atomic<bool> aborted{false};
    for (auto _ : state) {
        CrossSolverEngine engine(std::move(*CrossTableBuilder::build_tables(aborted)));
        benchmark::DoNotOptimize(engine.tables().distances.data());
    }
}
BENCHMARK(BM_BuildAndDeliver)->Unit(benchmark::kMillisecond);

// The builder thread's work after delivering: the cache file.
void BM_WriteCache(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(CrossTableBuilder::CACHE_FILE);
    for (auto _ : state)
        benchmark::DoNotOptimize(CrossTableBuilder::write_cache(file, tables()));
}
BENCHMARK(BM_WriteCache)->Unit(benchmark::kMillisecond);

// A later start: read, check every entry, index.
void BM_LoadCrossTableCache(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(CrossTableBuilder::CACHE_FILE);
    CrossTableBuilder::write_cache(file, tables());
    for (auto _ : state) {
        std::optional<CrossTables> read = CrossTableBuilder::read_cache(file);
        if (!read)
            state.SkipWithError("cache unreadable");
        CrossSolverEngine engine(std::move(*read));
        benchmark::DoNotOptimize(engine.tables().distances.data());
    }
}
BENCHMARK(BM_LoadCrossTableCache)->Unit(benchmark::kMillisecond);

// 100 scrambles of 60 random turns (the cross state is as good as uniform
// after that many); median and worst of one solve_all_colors each.
void BM_SolveAllColors(benchmark::State& state)
{
    const CrossSolverEngine engine(tables());
    std::mt19937 rng(42);
    std::vector<CrossHintCubeModel> cubes(100);
    for (CrossHintCubeModel& cube : cubes) {
        for (int i = 0; i < 60; ++i)
            cube.apply_move(QString::fromLatin1(CrossSolverEngine::MOVES_STR[rng() % CrossSolverEngine::MOVE_COUNT]));
    }
    // Each scramble's best time over the iterations, so a moment the machine
    // spent elsewhere does not pass for a slow scramble.
    std::vector<double> times(cubes.size(), 1e9);
    for (auto _ : state) {
        for (size_t i = 0; i < cubes.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(engine.solve_all_colors(cubes[i], 5, 1));
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            times[i] = std::min(times[i], ms);
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
}
BENCHMARK(BM_SolveAllColors)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
