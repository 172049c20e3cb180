#pragma once

#include "domain/solve_data.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// Stateless statistics over a list of solves, oldest first. Only the penalty and
// the final time of a solve are read; a DNF has no final time. Every mean is
// truncated toward zero to whole milliseconds before it is shown, while windows
// are compared on the untruncated value, so among equal windows the oldest wins.
class StatsCalculator
{
public:
    // Best value in whole milliseconds and the start index of its window, or two nulls.
    using SlidingBest = std::pair<std::optional<int64_t>, std::optional<int64_t>>;

    // The one formatter of stored times: "DNF" for null, "12.35", "1:05.20".
    // Rounds like printf("%.2f") on ms / 1000, so binary ties fall as the double does.
    static QString format_time(std::optional<int64_t> ms);
    // A solve's result as the figures round it: "12.35", "14.35+" (the final
    // time of a +2), "DNF(12.35)" (the raw time of a DNF).
    static QString result_text(const SolveData& solve);

    // Over the valid (non-DNF) values; "-" when there is none.
    static QString calculate_mean(const std::vector<SolveData>& solves);
    static QString calculate_median(const std::vector<SolveData>& solves);
    // Population deviation in seconds, two decimals; "-" below two valid values.
    static QString calculate_std_dev(const std::vector<SolveData>& solves);
    static QString get_best(const std::vector<SolveData>& solves);
    // "DNF" when the list holds only DNFs, "-" when it is empty.
    static QString get_worst(const std::vector<SolveData>& solves);

    // The last n solves: "-" when fewer, "DNF" when the window cannot be formed.
    static QString calculate_mo(const std::vector<SolveData>& solves, int n);
    static QString calculate_ao(const std::vector<SolveData>& solves, int n);

    // Every window recomputed from scratch; meant for short lists.
    static QString calculate_best_mo(const std::vector<SolveData>& solves, int n);
    static QString calculate_best_ao(const std::vector<SolveData>& solves, int n);

    // Same results as the full scans, for long histories. abort is polled at every
    // start index that is a multiple of 100; when it answers true both are null.
    static SlidingBest calculate_best_ao_sliding(const std::vector<SolveData>& solves, int n,
                                                 std::function<bool()> abort = {});
    static SlidingBest calculate_best_mo_sliding(const std::vector<SolveData>& solves, int n,
                                                 std::function<bool()> abort = {});
    // The same over a column of final times (DNF_MS for a DNF), as the worker reads them.
    static SlidingBest calculate_best_ao_sliding(std::span<const int64_t> finals, int n,
                                                 std::function<bool()> abort = {});
    static SlidingBest calculate_best_mo_sliding(std::span<const int64_t> finals, int n,
                                                 std::function<bool()> abort = {});
    static std::vector<int64_t> final_times(const std::vector<SolveData>& solves);

    // The best window of n over final times fed oldest first, in as many pieces
    // as they arrive (DNF_MS for a DNF); the sliding scans are built on it.
    class SlidingScan
    {
    public:
        SlidingScan(int n, bool average);
        ~SlidingScan();
        SlidingScan(SlidingScan&&) noexcept;
        SlidingScan& operator=(SlidingScan&&) noexcept;

        void push(std::span<const int64_t> finals);
        SlidingBest result() const;

    private:
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };

    // The untruncated value of one window of n final times (DNF_MS for a DNF),
    // computed as the sliding scans compare windows; null when it does not qualify.
    static std::optional<double> window_value(std::span<const int64_t> finals, int n, bool average);
    // A mean in whole milliseconds as every figure shows it (toward zero).
    static int64_t truncated_ms(double ms);

    // Results dropped at each end of an average of n: 0 below 5, 1 up to 23, else n / 20.
    static int trim_count(int n);

    // One window of exactly n solves as display text; "DNF" when it cannot be formed.
    static QString _calculate_ao_subset(std::span<const SolveData> window, int n);
    // Untruncated average of one window of exactly n solves with `trim` dropped at
    // each end, or null when more than `trim` are DNF (or the window is not n long).
    static std::optional<double> _calculate_ao_val(std::span<const SolveData> window, int n,
                                                   int trim);

    // A figure with its times the way cubers paste them:
    // "Ao5: 10.88 = 10.54, (9.23), 11.10, (12.88), 11.00". The results an
    // average drops are in brackets (of equal ones, the earliest), +2 shows as
    // "11.10+", a DNF as "DNF". A single ("Best") is "Best: 9.23". The key is a
    // figure's name in the statistics catalogue, which gives its window and
    // trim; empty for another name or a window that does not fit it.
    static QString copy_text(const QString& key, std::span<const SolveData> window);
};
