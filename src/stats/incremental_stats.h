#pragma once

#include "domain/stats_records.h"
#include "stats/stat_catalogue.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

struct SolveRowFinal;

// What the figures of one filtered history need to follow appended solves
// exactly: counts and exact sums, the counted times as a sorted multiset (for
// the median), the newest times (for the windows that end at a new solve) and
// each best window. Appending a solve touches only the windows that end at it,
// compared by the same rules as the full scan (strictly better wins, so the
// oldest of equal windows stays).
class IncrementalStats
{
public:
    struct Window
    {
        int n;
        bool average;
        bool operator==(const Window&) const = default;
    };
    struct Best
    {
        std::optional<double> value;  // untruncated, as the scans compare
        int64_t start_position = 0;   // in the filtered history, oldest first
        int64_t start_id = 0;
        bool operator==(const Best&) const = default;
    };
    // The longest window less one: the times a new window needs from before it.
    static constexpr size_t TAIL = stat_catalogue::LONGEST_WINDOW - 1;

    explicit IncrementalStats(std::vector<Window> windows);

    // From a whole filtered history: the scan's columns and aggregates, and the
    // best window of each kind as the full run found it (start positions).
    static IncrementalStats from_history(std::vector<Window> windows, const FullScan& scan,
                                         const std::vector<std::optional<int64_t>>& best_starts);

    void append(const SolveRowFinal& row);

    // The aggregates, equal to a full pass over the same rows.
    BasicStats basic() const;
    int64_t total() const { return total_; }
    int64_t max_id() const { return max_id_; }
    const std::vector<Best>& bests() const { return bests_; }
    const std::vector<Window>& windows() const { return windows_; }

    QByteArray encode() const;
    // Null for bytes that are not a state of these windows.
    static std::optional<IncrementalStats> decode(const QByteArray& bytes, std::vector<Window> windows);

    bool operator==(const IncrementalStats&) const = default;

private:
    void count(int64_t final_ms, int64_t id);
    void push_tail(int64_t id, int64_t final_or_dnf);

    std::vector<Window> windows_;
    int64_t total_ = 0;
    int64_t dnf_count_ = 0;
    int64_t max_id_ = 0;
    int64_t counted_ = 0;
    int64_t sum_ = 0;
    Int128 sum_of_squares_ = 0;
    std::optional<int64_t> best_, best_id_, worst_, worst_id_;
    // Distinct counted times, ascending, with how often each occurs.
    std::vector<std::pair<int64_t, int64_t>> counts_;
    // The newest TAIL entries of the history (ids and final times, DNF_MS for a DNF).
    std::vector<int64_t> tail_ids_;
    std::vector<int64_t> tail_finals_;
    std::vector<Best> bests_;
};
