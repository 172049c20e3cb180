// The program's own time on the timer's two critical key events, through the
// real main window: the release that starts a solve (to RUNNING) and the press
// that stops it (to the committed row, and to the end of the whole handling:
// session table and quick statistics included).
#include "app/app_main_window.h"
#include "storage/database_manager.h"
#include "timer/cube_timer_logic.h"
#include "timer/main_timer_tab.h"
#include "timer/session_tab_manager.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int64_t SECOND = 1000000;

void send_space(QWidget* target, QEvent::Type type)
{
    QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(target, &event);
}

// history: solves already stored, in the session the solves go to.
void BM_SpaceKeyHandling(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        DatabaseManager db(DatabaseManager::TIMER_FILE, QStringLiteral("timer"));
        db.bulk_insert_solves(bench::generated_solves(state.range(0), QStringLiteral("Cumulative"), 5));
    }
    int64_t now = 1'700'000'000LL * SECOND;
    const auto clock = [&now] { return now; };
    {
        AppMainWindow window(nullptr, clock, clock);
        window.show();
        CubeTimerLogic* logic = window.timer_logic();
        MainTimerTab* tab = window.timer_tab();
        tab->set_mode(TimerMode::NO_INSPECTION);
        if (!QTest::qWaitFor([&] { return !logic->current_scramble.isEmpty(); }, 10000)
            || !QTest::qWaitFor([&] { return tab->findChild<SessionTabManager*>(QStringLiteral("session_tabs"))->all_loaded(); }, 30000)) {
            state.SkipWithError("no scramble or no full load");
            return;
        }
        QElapsedTimer timer;
        qint64 stored_at = 0;
        QObject::connect(logic, &CubeTimerLogic::solve_finished, &window, [&] { stored_at = timer.nsecsElapsed(); });
        double start_ns = 0;
        double row_ns = 0;
        double stop_ns = 0;
        for (auto _ : state) {
            send_space(&window, QEvent::KeyPress);  // HOLDING
            now += SECOND / 2;
            logic->_tick();  // READY
            timer.start();
            send_space(&window, QEvent::KeyRelease);
            const qint64 started = timer.nsecsElapsed();
            if (logic->state != TimerState::RUNNING)
                state.SkipWithError("the release did not start the solve");
            now += 10 * SECOND;
            timer.start();
            send_space(&window, QEvent::KeyPress);
            const qint64 stopped = timer.nsecsElapsed();
            send_space(&window, QEvent::KeyRelease);
            state.SetIterationTime(static_cast<double>(started + stopped) / 1e9);
            start_ns += static_cast<double>(started);
            row_ns += static_cast<double>(stored_at);
            stop_ns += static_cast<double>(stopped);
            QApplication::processEvents();  // the next scramble arrives between solves
        }
        const auto n = static_cast<double>(state.iterations());
        state.counters["release_to_running_us"] = start_ns / n / 1e3;
        state.counters["press_to_stored_row_us"] = row_ns / n / 1e3;
        state.counters["press_handled_us"] = stop_ns / n / 1e3;
        window.close();
    }
    QDir::setCurrent(previous);
}
BENCHMARK(BM_SpaceKeyHandling)->Arg(0)->Arg(100000)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return bench::run_with_qt(argc, argv);
}
