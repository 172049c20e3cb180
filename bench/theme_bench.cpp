// A theme switch from the Settings tab with a million solves in the session
// tables and the statistics tab open: from the click to the restyled window
// painted.
#include "app/app_main_window.h"
#include "settings_ui/settings_tab.h"
#include "stats/advanced_stats_widget.h"
#include "storage/database_manager.h"
#include "timer/main_timer_tab.h"
#include "timer/session_tab_manager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ThemeSwitchOnAMillionSolves(benchmark::State& state)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    {
        DatabaseManager db(DatabaseManager::TIMER_FILE, QStringLiteral("timer"));
        db.bulk_insert_solves(bench::generated_solves(1'000'000, QStringLiteral("Cumulative"), 11));
    }
    AppMainWindow window;
    window.resize(1200, 800);
    window.show();
    auto* sessions = window.timer_tab()->findChild<SessionTabManager*>(QStringLiteral("session_tabs"));
    sessions->_full_load();
    if (!QTest::qWaitFor([&] { return sessions->all_loaded(); }, 60000)) {
        state.SkipWithError("the full load never ended");
        return;
    }
    // The statistics tab computed once, then the Settings tab shown.
    window.main_tabs()->setCurrentIndex(1);
    AdvancedStatsWidget* stats = window.stats_widget();
    if (!QTest::qWaitFor([&] { return stats->log_model() && !stats->worker()->isRunning(); }, 120000)) {
        state.SkipWithError("the statistics never arrived");
        return;
    }
    window.main_tabs()->setCurrentIndex(3);
    QApplication::processEvents();
    auto* light = window.settings_tab()->findChild<QAbstractButton*>(QStringLiteral("light_radio"));
    auto* dark = window.settings_tab()->findChild<QAbstractButton*>(QStringLiteral("dark_radio"));
    bool to_light = true;
    double timer_shown_ms = 0;
    for (auto _ : state) {
        window.main_tabs()->setCurrentIndex(3);
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        (to_light ? light : dark)->click();
        QApplication::processEvents();
        window.repaint();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        // Then the timer screen, with its million-row tables, in the new theme.
        state.PauseTiming();
        clock.restart();
        window.main_tabs()->setCurrentIndex(0);
        QApplication::processEvents();
        window.repaint();
        timer_shown_ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
        to_light = !to_light;
    }
    state.counters["then_timer_screen_ms"] = timer_shown_ms / static_cast<double>(state.iterations());
    window.close();
}
BENCHMARK(BM_ThemeSwitchOnAMillionSolves)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return bench::run_with_qt(argc, argv);
}
