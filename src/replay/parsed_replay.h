#pragma once

#include "storage/move_codec.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A move as read from a reconstruction or an export file, with the stage tag
// of the line it was written on ("inspection", "cross", "f2l_1", ..., "solve").
struct ImportedMove
{
    QString move;
    int64_t time = 0;
    QString stage = QStringLiteral("solve");

    bool operator==(const ImportedMove&) const = default;
};

// A replay read from a reconstruction text, a reconstruction page or an export
// file, before it is stored.
struct ParsedReplay
{
    QString cuber_name;
    int64_t total_time_ms = 0;
    QString competition;
    QString date;  // "yyyy-MM-dd" found in the text; empty when absent
    QString scramble;
    std::vector<ImportedMove> moves;
    std::vector<LapRecord> splits;
    int cube_size = 3;  // 2..7, or -1 Square-1, -2 Skewb, -3 Pyraminx
    QString puzzle_type = QStringLiteral("cube");  // "cube", "square1", "skewb", "pyraminx"
    QString session_path;  // "Root/Child"; empty: the solver's own root session

    // From a reconstruction page.
    QString source_url;
    QString method;
    std::optional<double> tps;

    // From an export file.
    QString display_name;
    QString source;
    // When the solve was done, seconds since the epoch; absent: stored as now.
    std::optional<double> timestamp;

    bool operator==(const ParsedReplay&) const = default;
};
