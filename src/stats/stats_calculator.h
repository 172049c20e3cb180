#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class StatsCalculator
{
public:
    // The one formatter of stored times: "DNF" for null, "12.35", "1:05.20".
    // Rounds like printf("%.2f") on ms / 1000, so binary ties fall as the double does.
    static QString format_time(std::optional<int64_t> ms);
};
