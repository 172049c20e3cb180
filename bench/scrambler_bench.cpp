// Random-state scrambles from the Node scrambler: start-up to the first one
// shown, and the time per scramble once the library is loaded.
#include "app/app_main_window.h"
#include "puzzle/node_scrambler.h"
#include "puzzle/scramble_generator.h"
#include "timer/cube_timer_logic.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

// Program start as main() does it: probe (which starts the script), then the
// window; stops when the timer screen shows a random-state 3x3x3 scramble.
void BM_StartToFirstRandomState333Shown(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ScrambleGenerator::set_components(nullptr, nullptr);
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        state.ResumeTiming();
        ScrambleGenerator::probe_components();
        AppMainWindow window;
        window.show();
        const bool shown = QTest::qWaitFor([&] {
            return window.timer_logic()->current_scramble_type == QLatin1String("scramble_type_random_state_333");
        }, 60000);
        window.close();
        if (!shown) {
            state.SkipWithError("no random-state 3x3x3 scramble was shown");
            break;  // no timing calls after an error
        }
    }
    ScrambleGenerator::set_components(nullptr, nullptr);
}
BENCHMARK(BM_StartToFirstRandomState333Shown)->Unit(benchmark::kMillisecond)->Iterations(3);

std::unique_ptr<NodeScrambler>& warm_generator()
{
    static std::unique_ptr<NodeScrambler> generator = [] {
        const auto options = NodeScrambler::locate({});
        if (!options)
            return std::unique_ptr<NodeScrambler>();
        auto g = std::make_unique<NodeScrambler>(*options);
        g->start();
        g->wait_ready(60000);
        return g;
    }();
    return generator;
}

// A fresh scramble per iteration, never from the buffer.
void BM_RandomStateScramble(benchmark::State& state, const char* puzzle)
{
    auto& generator = warm_generator();
    if (!generator) {
        state.SkipWithError("node or the scrambler's packages are missing");
        return;
    }
    generator->generate(QString::fromLatin1(puzzle));  // the first one loads the puzzle's tables
    for (auto _ : state)
        benchmark::DoNotOptimize(generator->generate(QString::fromLatin1(puzzle)));
}
BENCHMARK_CAPTURE(BM_RandomStateScramble, 333, "333")->Unit(benchmark::kMillisecond)->Iterations(10)
    ->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_RandomStateScramble, 444, "444")->Unit(benchmark::kMillisecond)->Iterations(10)
    ->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_RandomStateScramble, square1, "square1")->Unit(benchmark::kMillisecond)
    ->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

// What the GUI thread pays for a Square-1 scramble: one taken from the buffer.
void BM_BufferedSquare1(benchmark::State& state)
{
    auto& generator = warm_generator();
    if (!generator) {
        state.SkipWithError("node or the scrambler's packages are missing");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // As between two attempts: the buffer refills in the background.
        const bool refilled = QTest::qWaitFor([&] { return generator->buffered("square1") > 0; }, 30000);
        state.ResumeTiming();
        if (!refilled) {
            state.SkipWithError("the Square-1 buffer did not refill");
            break;
        }
        benchmark::DoNotOptimize(generator->scramble(QStringLiteral("square1")));
    }
}
BENCHMARK(BM_BufferedSquare1)->Unit(benchmark::kMicrosecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    const int code = bench::run_with_qt(argc, argv);
    warm_generator().reset();
    return code;
}
