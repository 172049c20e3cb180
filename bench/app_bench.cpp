// The main window on a history of a million solves: start-up to first paint,
// the deferred full load of the session tables, and the memory it takes.
#include "app/app_main_window.h"
#include "storage/database_manager.h"
#include "timer/main_timer_tab.h"
#include "timer/session_tab_manager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

namespace {

constexpr int64_t SOLVES = 1'000'000;

void fill(const QString& file)
{
    DatabaseManager db(file, QStringLiteral("timer"));
    db.bulk_insert_solves(bench::generated_solves(SOLVES, QStringLiteral("Cumulative"), 3));
}

class PaintWatcher : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

long peak_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_MainWindowOnAMillionSolves(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        PaintWatcher watcher;
        AppMainWindow window;
        window.installEventFilter(&watcher);
        window.show();
        if (!QTest::qWaitFor([&] { return watcher.painted; }, 10000))
            state.SkipWithError("the window never painted");
        const double first_paint_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;

        // The full load runs on threads of its own; the GUI thread only takes
        // the lists in. Timed until every table holds every solve.
        auto* sessions = window.timer_tab()->findChild<SessionTabManager*>(QStringLiteral("session_tabs"));
        bench::GuiHeartbeat heartbeat;
        clock.restart();
        heartbeat.start();
        sessions->_full_load();
        if (!QTest::qWaitFor([&] { return sessions->all_loaded(); }, 60000))
            state.SkipWithError("the full load never ended");
        heartbeat.stop();
        const double full_load_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.counters["full_load_gui_gap_ms"] = heartbeat.longest_gap_ms();
        state.counters["first_paint_ms"] = first_paint_ms;
        state.counters["full_load_ms"] = full_load_ms;
        state.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_kib()) / 1024.0;
        window.close();
    }
}
BENCHMARK(BM_MainWindowOnAMillionSolves)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    // The history is written by a child process, so the peak memory measured
    // here is the window's, not the generator's.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const pid_t child = fork();
    if (child == 0) {
        fill(DatabaseManager::TIMER_FILE);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return bench::run_with_qt(argc, argv);
}
