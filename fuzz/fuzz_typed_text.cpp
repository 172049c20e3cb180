// What a user types: manual time entries and the statistics period fields.
#include "stats/advanced_stats_widget.h"
#include "timer/main_timer_tab.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (int digits : {2, 3}) {
        const auto entry = MainTimerTab::parse_manual_entry(text, digits);
        if (entry.ms && *entry.ms > 0 && *entry.ms <= MainTimerTab::MAX_MANUAL_MS) {
            SolveData solve;
            solve.time_ms = *entry.ms;
            solve.penalty = entry.penalty;
            (void)solve.display_text();
        }
    }
    const qsizetype half = text.size() / 2;
    (void)AdvancedStatsWidget::parse_period(text.left(half), text.mid(half));
    return 0;
}
