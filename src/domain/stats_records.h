#pragma once

// The records the statistics pass between storage, the worker and the screens.
#include "domain/solve_data.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

// Sums of squares of a million times need more than 64 bits.
__extension__ using Int128 = __int128;

// The population deviation of `counted` final times from their exact sum and
// sum of squares, as both the full pass and the incremental figures give it:
// none below two solves (DNFs included in `total`), for a zero mean or a zero spread.
inline std::optional<double> population_stddev(int64_t total, int64_t counted, int64_t sum, Int128 sum_of_squares)
{
    if (counted == 0 || total <= 1 || sum == 0)
        return std::nullopt;
    const Int128 spread = static_cast<Int128>(counted) * sum_of_squares - static_cast<Int128>(sum) * sum;
    if (spread <= 0)
        return std::nullopt;
    const double n = static_cast<double>(counted);
    return std::sqrt(static_cast<double>(spread) / (n * n));
}

// The usual median of `total` results whose `counted` fastest are times and
// the rest DNFs, ranked slowest: the middle one, or the mean of the middle two
// truncated to the millisecond as every mean is; DNF_MS when a DNF is among
// them; none without results. `kth(k)` answers the k-th smallest time.
template <typename KthSmallest>
std::optional<int64_t> median_of(int64_t total, int64_t counted, KthSmallest kth)
{
    if (total <= 0)
        return std::nullopt;
    const int64_t upper = total / 2;
    const int64_t lower = (total - 1) / 2;
    if (upper >= counted)
        return DNF_MS;
    const int64_t high = kth(upper);
    const int64_t low = lower == upper ? high : kth(lower);
    return (low + high) / 2;
}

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
    std::optional<int64_t> median;  // median_of the results; DNF_MS when it is a DNF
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
    // The final times the aggregates count (no DNF, no row without a penalty), in no order.
    std::vector<int64_t> counted;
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
