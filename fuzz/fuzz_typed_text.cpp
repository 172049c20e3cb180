// What a user types: manual time entries and the statistics period fields.
#include "domain/solve_data.h"
#include "stats/period_filter.h"
#include "timer/typed_time.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (int digits : {2, 3}) {
        const auto entry = typed_time::parse_entry(text, digits);
        if (entry.ms && *entry.ms > 0 && *entry.ms <= MAX_TYPED_TIME_MS) {
            SolveData solve;
            solve.time_ms = *entry.ms;
            solve.penalty = entry.penalty;
            (void)solve.display_text();
        }
    }
    const qsizetype half = text.size() / 2;
    (void)period_filter::parse(text.left(half), text.mid(half));
    return 0;
}
