// A million generated solves into the timer database while the GUI thread keeps
// processing events: the run's length and the longest gap between two events.
#include "storage/database_manager.h"
#include "tools/benchmark_generator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GenerateIntoTimerDatabase(benchmark::State& state)
{
    const int64_t count = state.range(0);
    double longest_gap_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        DatabaseManager db(DatabaseManager::TIMER_FILE, QStringLiteral("timer"));
        BenchmarkSpec spec;
        spec.count = count;
        spec.scrambles = state.range(1) != 0;
        spec.end_ts = 1.7e9;
        spec.start_ts = spec.end_ts - 31'536'000.0;
        state.ResumeTiming();

        BenchmarkGenerator worker(spec, db.open_worker_connection(), 5);
        QEventLoop loop;
        QObject::connect(&worker, &BenchmarkGenerator::done, &loop, &QEventLoop::quit);
        bench::GuiHeartbeat heartbeat;
        heartbeat.start();
        worker.start();
        loop.exec();
        worker.wait();
        heartbeat.stop();
        longest_gap_ms = std::max(longest_gap_ms, heartbeat.longest_gap_ms());
        if (worker.stored() != count)
            state.SkipWithError("not every record was stored");
    }
    state.counters["longest_gui_gap_ms"] = longest_gap_ms;
}
// With and without a scramble per solve.
BENCHMARK(BM_GenerateIntoTimerDatabase)->Args({1'000'000, 1})->Args({1'000'000, 0})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return bench::run_with_qt(argc, argv);
}
