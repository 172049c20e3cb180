#pragma once

#include "stats/stats_calculator.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

// Best-window scans over a column of final times that is still being read: the
// reader hands over pieces as they come and the scans run on threads of their
// own, so a full-history run costs about one read instead of a read plus six scans.
class StreamedScans
{
public:
    struct Request
    {
        int n;
        bool average;
    };

    // abort is polled between pieces; `threads` share the requests by expected cost.
    StreamedScans(const std::vector<Request>& requests, std::function<bool()> abort, int threads = 2);
    // Stops and joins the threads if finish() was never reached (a failed read).
    ~StreamedScans();
    StreamedScans(const StreamedScans&) = delete;
    StreamedScans& operator=(const StreamedScans&) = delete;

    // Values oldest first, DNF_MS for a DNF; copied, so the caller's buffer may move.
    void feed(std::span<const int64_t> finals);
    // Waits for every scan; results in request order, or null when aborted.
    std::optional<std::vector<StatsCalculator::SlidingBest>> finish();

private:
    using Piece = std::shared_ptr<const std::vector<int64_t>>;

    void work(std::vector<size_t> mine);
    // The piece at `index`, waiting for it; null once the feed is closed before it.
    Piece piece(size_t index);
    void close();

    std::vector<StatsCalculator::SlidingScan> scans_;
    std::function<bool()> abort_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Piece> pieces_;
    bool closed_ = false;
    bool aborted_ = false;
    std::vector<std::thread> threads_;
};
