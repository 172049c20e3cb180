// Statistics calculator on a history of a million solves.
#include "stats/stats_calculator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <random>

namespace {

constexpr size_t HISTORY = 1'000'000;

// 1 % DNF and 3 % +2, times around 12 s.
std::vector<SolveData> make_history(size_t count)
{
    std::mt19937 rng(42);
    std::normal_distribution<double> time(12000.0, 2000.0);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<SolveData> solves(count);
    for (size_t i = 0; i < count; ++i) {
        SolveData& s = solves[i];
        s.id = static_cast<int64_t>(i + 1);
        s.timestamp = 1.6e9 + static_cast<double>(i) * 60.0;
        s.time_ms = std::max<int64_t>(3000, static_cast<int64_t>(time(rng)));
        const int p = percent(rng);
        s.penalty = p == 0 ? Penalty::DNF : (p < 4 ? Penalty::PLUS_2 : Penalty::NONE);
    }
    return solves;
}

const std::vector<SolveData>& history()
{
    static const std::vector<SolveData> solves = make_history(HISTORY);
    return solves;
}

// The same history as the column of final times the statistics worker scans.
const std::vector<int64_t>& finals()
{
    static const std::vector<int64_t> column = StatsCalculator::final_times(history());
    return column;
}

// The sorted-window scan that re-adds the kept slice at every step: the per-window
// cost that the calculator's running kept sum avoids. Kept here as the yardstick.
StatsCalculator::SlidingBest best_ao_recomputing_mean(const std::vector<int64_t>& finals, int n)
{
    const auto size = static_cast<size_t>(n);
    if (finals.size() < size)
        return {};
    const auto trim = static_cast<size_t>(StatsCalculator::trim_count(n));
    std::vector<int64_t> window(finals.begin(), finals.begin() + n);
    std::sort(window.begin(), window.end());
    std::optional<double> best;
    int64_t best_start = 0;
    for (size_t start = 0;; ++start) {
        if (window[size - trim - 1] != DNF_MS) {
            int64_t sum = 0;
            for (size_t i = trim; i < size - trim; ++i)
                sum += window[i];
            const double value = static_cast<double>(sum) / static_cast<double>(size - 2 * trim);
            if (!best || value < *best) {
                best = value;
                best_start = static_cast<int64_t>(start);
            }
        }
        if (start + size >= finals.size())
            break;
        const int64_t out = finals[start];
        window.erase(std::lower_bound(window.begin(), window.end(), out));
        const int64_t in = finals[start + size];
        window.insert(std::upper_bound(window.begin(), window.end(), in), in);
    }
    if (!best)
        return {};
    return {static_cast<int64_t>(*best), best_start};
}

void BM_StatsBestAo1000Sliding(benchmark::State& state)
{
    const auto& column = finals();
    for (auto _ : state)
        benchmark::DoNotOptimize(StatsCalculator::calculate_best_ao_sliding(column, 1000));
}
BENCHMARK(BM_StatsBestAo1000Sliding)->Unit(benchmark::kMillisecond);

void BM_StatsBestAo1000RecomputedMean(benchmark::State& state)
{
    const auto& column = finals();
    if (best_ao_recomputing_mean(column, 1000) !=
        StatsCalculator::calculate_best_ao_sliding(column, 1000)) {
        state.SkipWithError("the yardstick disagrees with the calculator");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(best_ao_recomputing_mean(column, 1000));
}
BENCHMARK(BM_StatsBestAo1000RecomputedMean)->Unit(benchmark::kMillisecond);

void BM_StatsBestAoSliding(benchmark::State& state)
{
    const auto& column = finals();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(StatsCalculator::calculate_best_ao_sliding(column, n));
}
BENCHMARK(BM_StatsBestAoSliding)->Arg(5)->Arg(12)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// The record-list entry point, which first copies out the final times.
void BM_StatsBestAo12SlidingFromRecords(benchmark::State& state)
{
    const auto& solves = history();
    for (auto _ : state)
        benchmark::DoNotOptimize(StatsCalculator::calculate_best_ao_sliding(solves, 12));
}
BENCHMARK(BM_StatsBestAo12SlidingFromRecords)->Unit(benchmark::kMillisecond);

void BM_StatsBestMo3Sliding(benchmark::State& state)
{
    const auto& column = finals();
    for (auto _ : state)
        benchmark::DoNotOptimize(StatsCalculator::calculate_best_mo_sliding(column, 3));
}
BENCHMARK(BM_StatsBestMo3Sliding)->Unit(benchmark::kMillisecond);

// The timer screen's summary: the current Ao1000 of its newest 1000 solves.
void BM_StatsCurrentAo1000(benchmark::State& state)
{
    const std::vector<SolveData> solves(history().end() - 1000, history().end());
    for (auto _ : state)
        benchmark::DoNotOptimize(StatsCalculator::calculate_ao(solves, 1000));
}
BENCHMARK(BM_StatsCurrentAo1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
