#include "stats/stats_calculator.h"

#include <cmath>
#include <cstdio>

QString StatsCalculator::format_time(std::optional<int64_t> ms)
{
    if (!ms)
        return QStringLiteral("DNF");
    const double s = static_cast<double>(*ms) / 1000.0;
    char buf[64];
    if (s >= 60.0) {
        const double minutes = std::floor(s / 60.0);
        double rest = std::fmod(s, 60.0);
        if (rest < 0)
            rest += 60.0;
        std::snprintf(buf, sizeof buf, "%.0f:%05.2f", minutes, rest);
    } else {
        std::snprintf(buf, sizeof buf, "%.2f", s);
    }
    return QString::fromLatin1(buf);
}
