/*
 * Runs several best-window scans on worker threads while their input is still arriving. feed()
 * appends a copied piece to a shared list, and each worker walks that list from the start with its
 * own index, pushing the pieces into the scans it was given. The mutex guards the list and the two
 * flags; a scan needs no lock, because one worker owns it until finish() has joined the threads.
 */
#include "stats/streamed_scans.h"

#include <algorithm>
#include <numeric>

namespace {

// Rough cost per value on one core, from the benchmarks: a mean is a sum, an
// average dropping one result at each end two queues, the rest a sorted window
// whose shifts grow with n.
double cost_of(const StreamedScans::Request& request)
{
    if (!request.average || StatsCalculator::trim_count(request.n) == 0)
        return 1.0;
    if (StatsCalculator::trim_count(request.n) == 1)
        return 20.0;
    return 45.0 + request.n / 10.0;
}

}  // namespace

StreamedScans::StreamedScans(const std::vector<Request>& requests, std::function<bool()> abort,
                             int threads)
    : abort_(std::move(abort))
{
    // All scans exist before a thread starts, as a later emplace_back could move them under a
    // running worker.
    for (const Request& request : requests)
        scans_.emplace_back(request.n, request.average);

    // Costliest first, each to the least loaded thread.
    std::vector<size_t> order(requests.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return cost_of(requests[a]) > cost_of(requests[b]);
    });
    const auto count = static_cast<size_t>(std::clamp(threads, 1, std::max(1, static_cast<int>(requests.size()))));
    std::vector<std::vector<size_t>> shares(count);
    std::vector<double> loads(count, 0.0);
    // Averages of 1000, 100 and 12 and a mean of 3 cost 145, 55, 20 and 1; on two threads the
    // first takes 145 and the second the other three, 76 in all.
    for (const size_t i : order) {
        const auto least = static_cast<size_t>(std::min_element(loads.begin(), loads.end()) - loads.begin());
        shares[least].push_back(i);
        loads[least] += cost_of(requests[i]);
    }
    for (auto& share : shares) {
        if (!share.empty())
            threads_.emplace_back(&StreamedScans::work, this, std::move(share));
    }
}

StreamedScans::~StreamedScans()
{
    close();
    // Destroying a joinable thread would end the program; after finish() the list is empty and
    // nothing is left to join.
    for (std::thread& thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
}

void StreamedScans::feed(std::span<const int64_t> finals)
{
    if (finals.empty())
        return;
    auto piece = std::make_shared<const std::vector<int64_t>>(finals.begin(), finals.end());
    {
        std::lock_guard lock(mutex_);
        pieces_.push_back(std::move(piece));
    }
    arrived_.notify_all();
}

void StreamedScans::close()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    arrived_.notify_all();
}

std::optional<std::vector<StatsCalculator::SlidingBest>> StreamedScans::finish()
{
    close();
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
    {
        std::lock_guard lock(mutex_);
        if (aborted_)
            return std::nullopt;
    }
    std::vector<StatsCalculator::SlidingBest> results;
    results.reserve(scans_.size());
    for (const auto& scan : scans_)
        results.push_back(scan.result());
    return results;
}

StreamedScans::Piece StreamedScans::piece(size_t index)
{
    std::unique_lock lock(mutex_);
    // A piece already fed wins over the closed flag, so workers drain the list before they get
    // null.
    arrived_.wait(lock, [&] { return index < pieces_.size() || closed_; });
    return index < pieces_.size() ? pieces_[index] : nullptr;
}

void StreamedScans::work(std::vector<size_t> mine)
{
    for (size_t index = 0;; ++index) {
        const Piece next = piece(index);
        if (!next)
            return;
        // Workers call abort outside the lock and possibly at the same time, so it has to allow
        // that.
        if (abort_ && abort_()) {
            std::lock_guard lock(mutex_);
            aborted_ = true;
            return;
        }
        for (const size_t i : mine)
            scans_[i].push(*next);
    }
}
