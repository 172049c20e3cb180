#include "stats/streamed_scans.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

namespace {

// Coarse times so that equal windows are common, with DNFs.
std::vector<int64_t> column(size_t length, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int64_t> time(0, 6);
    std::bernoulli_distribution dnf(0.03);
    std::vector<int64_t> finals;
    for (size_t i = 0; i < length; ++i)
        finals.push_back(dnf(rng) ? DNF_MS : 9000 + 500 * time(rng));
    return finals;
}

const std::vector<StreamedScans::Request> REQUESTS = {
    {3, false}, {5, true}, {12, true}, {50, true}, {100, true}, {1000, true}, {30000, true},
};

void feed_in_pieces(StreamedScans& scans, const std::vector<int64_t>& finals, size_t piece)
{
    for (size_t at = 0; at < finals.size(); at += piece)
        scans.feed(std::span<const int64_t>(finals).subspan(at, std::min(piece, finals.size() - at)));
}

TEST(StreamedScansTest, SameBestWindowsAsOneScanOfTheWholeColumn)
{
    const auto finals = column(20000, 7);
    std::vector<StatsCalculator::SlidingBest> expected;
    for (const auto& request : REQUESTS) {
        expected.push_back(request.average
                               ? StatsCalculator::calculate_best_ao_sliding(finals, request.n)
                               : StatsCalculator::calculate_best_mo_sliding(finals, request.n));
    }
    ASSERT_TRUE(expected[5].first.has_value());
    ASSERT_FALSE(expected[6].first.has_value());  // longer than the column
    for (const size_t piece : {size_t{1}, size_t{999}, size_t{20000}}) {
        for (const int threads : {1, 2, 4}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece) + ", threads " + std::to_string(threads));
            StreamedScans scans(REQUESTS, {}, threads);
            feed_in_pieces(scans, finals, piece);
            const auto found = scans.finish();
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, expected);
        }
    }
}

TEST(StreamedScansTest, AbortLeavesNoResultAndAnUnfinishedFeedStopsCleanly)
{
    const auto finals = column(5000, 11);
    std::atomic<bool> stop = false;
    {
        StreamedScans scans(REQUESTS, [&] { return stop.load(); });
        feed_in_pieces(scans, finals, 100);
        stop = true;
        feed_in_pieces(scans, finals, 100);
        EXPECT_FALSE(scans.finish().has_value());
    }
    // A read that fails half-way never reaches finish(): the scans must still end.
    stop = false;
    StreamedScans unfinished(REQUESTS, [&] { return stop.load(); });
    feed_in_pieces(unfinished, finals, 100);
}

}  // namespace
