#pragma once

// The records the statistics pass between storage, the worker and the screens.
#include "domain/solve_data.h"

#include <cstdint>
#include <optional>
#include <vector>

// Aggregates over the final times of the matching non-DNF rows; `total` counts DNFs too.
struct BasicStats
{
    int64_t total = 0;
    std::optional<int64_t> best;
    std::optional<int64_t> worst;
    std::optional<double> mean;
    int64_t dnf_count = 0;
    int64_t max_id = 0;
    std::optional<double> stddev;  // population deviation
    std::optional<int64_t> median;  // element floor(total / 2), DNFs ranked slowest
    // The lowest ids holding the best and the worst final time.
    std::optional<int64_t> best_id;
    std::optional<int64_t> worst_id;

    bool operator==(const BasicStats&) const = default;
};

// Every solve under a session and size in id order, in columns.
struct FullScan
{
    std::vector<int64_t> ids;
    std::vector<int64_t> finals;  // DNF_MS for a DNF
    BasicStats stats;  // as get_basic_stats_sql gives them for the same filter
};

struct GraphPoint
{
    int64_t id = 0;
    int64_t time_ms = 0;
    Penalty penalty = Penalty::NONE;

    bool operator==(const GraphPoint&) const = default;
};

struct CachedStat
{
    std::optional<int64_t> stat_value;
    int64_t last_solve_id = 0;
    std::optional<int64_t> best_start_id;

    bool operator==(const CachedStat&) const = default;
};
