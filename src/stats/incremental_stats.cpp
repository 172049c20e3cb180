#include "stats/incremental_stats.h"

#include "stats/stats_calculator.h"
#include "storage/database_manager.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t FORMAT = 1;

// Unsigned LEB128; signed values zigzag first, so small deltas stay one or two bytes.
class Writer
{
public:
    void put(uint64_t v)
    {
        while (v >= 0x80) {
            bytes_.append(static_cast<char>((v & 0x7F) | 0x80));
            v >>= 7;
        }
        bytes_.append(static_cast<char>(v));
    }
    void put_signed(int64_t v) { put((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
    void put_optional(const std::optional<int64_t>& v)
    {
        put(v ? 1 : 0);
        if (v)
            put_signed(*v);
    }
    void put_double(double v)
    {
        uint64_t bits = 0;
        static_assert(sizeof bits == sizeof v);
        std::memcpy(&bits, &v, sizeof v);
        for (int i = 0; i < 8; ++i)
            bytes_.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    QByteArray take() { return std::move(bytes_); }

private:
    QByteArray bytes_;
};

class Reader
{
public:
    explicit Reader(const QByteArray& bytes)
        : bytes_(bytes)
    {
    }
    bool ok() const { return ok_; }
    bool at_end() const { return at_ == bytes_.size(); }
    uint64_t get()
    {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at_ >= bytes_.size()) {
                ok_ = false;
                return 0;
            }
            const auto byte = static_cast<uint8_t>(bytes_[at_++]);
            v |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return v;
        }
        ok_ = false;
        return 0;
    }
    int64_t get_signed()
    {
        const uint64_t v = get();
        return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
    }
    std::optional<int64_t> get_optional()
    {
        if (get() == 0)
            return std::nullopt;
        return get_signed();
    }
    double get_double()
    {
        if (bytes_.size() - at_ < 8) {
            ok_ = false;
            return 0;
        }
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[at_++])) << (8 * i);
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

private:
    const QByteArray& bytes_;
    qsizetype at_ = 0;
    bool ok_ = true;
};

}  // namespace

IncrementalStats::IncrementalStats(std::vector<Window> windows)
    : windows_(std::move(windows)),
      bests_(windows_.size())
{
}

IncrementalStats IncrementalStats::from_history(std::vector<Window> windows, const FullScan& scan,
                                                const std::vector<std::optional<int64_t>>& best_positions)
{
    IncrementalStats state(std::move(windows));
    const BasicStats& stats = scan.stats;
    state.total_ = stats.total;
    state.dnf_count_ = stats.dnf_count;
    state.max_id_ = stats.max_id;
    state.best_ = stats.best;
    state.best_id_ = stats.best_id;
    state.worst_ = stats.worst;
    state.worst_id_ = stats.worst_id;
    std::vector<int64_t> sorted = scan.counted;
    std::sort(sorted.begin(), sorted.end());
    state.counted_ = static_cast<int64_t>(sorted.size());
    for (const int64_t ms : sorted) {
        state.sum_ += ms;
        state.sum_of_squares_ += static_cast<Int128>(ms) * ms;
        if (state.counts_.empty() || state.counts_.back().first != ms)
            state.counts_.emplace_back(ms, 1);
        else
            ++state.counts_.back().second;
    }
    const size_t keep = std::min(TAIL, scan.ids.size());
    state.tail_ids_.assign(scan.ids.end() - static_cast<std::ptrdiff_t>(keep), scan.ids.end());
    state.tail_finals_.assign(scan.finals.end() - static_cast<std::ptrdiff_t>(keep), scan.finals.end());
    for (size_t k = 0; k < state.windows_.size() && k < best_positions.size(); ++k) {
        const std::optional<int64_t> start = best_positions[k];
        const auto n = static_cast<size_t>(state.windows_[k].n);
        if (!start || *start < 0 || static_cast<size_t>(*start) + n > scan.finals.size())
            continue;
        const auto position = static_cast<size_t>(*start);
        state.bests_[k] = {StatsCalculator::window_value(std::span(scan.finals).subspan(position, n),
                                                         state.windows_[k].n, state.windows_[k].average),
                           *start, scan.ids[position]};
    }
    return state;
}

void IncrementalStats::count(int64_t final_ms, int64_t id)
{
    ++counted_;
    sum_ += final_ms;
    sum_of_squares_ += static_cast<Int128>(final_ms) * final_ms;
    const auto at = std::lower_bound(counts_.begin(), counts_.end(), final_ms,
                                     [](const auto& entry, int64_t ms) { return entry.first < ms; });
    if (at != counts_.end() && at->first == final_ms)
        ++at->second;
    else
        counts_.insert(at, {final_ms, 1});
    // Of equal times the lowest id stands, as in the full pass.
    if (!best_ || final_ms < *best_ || (final_ms == *best_ && id < *best_id_)) {
        best_ = final_ms;
        best_id_ = id;
    }
    if (!worst_ || final_ms > *worst_ || (final_ms == *worst_ && id < *worst_id_)) {
        worst_ = final_ms;
        worst_id_ = id;
    }
}

void IncrementalStats::push_tail(int64_t id, int64_t final_or_dnf)
{
    tail_ids_.push_back(id);
    tail_finals_.push_back(final_or_dnf);
    if (tail_ids_.size() > TAIL) {
        const auto extra = static_cast<std::ptrdiff_t>(tail_ids_.size() - TAIL);
        tail_ids_.erase(tail_ids_.begin(), tail_ids_.begin() + extra);
        tail_finals_.erase(tail_finals_.begin(), tail_finals_.begin() + extra);
    }
}

void IncrementalStats::append(const SolveRowFinal& row)
{
    // The same readings as the full pass (aggregates) and the full scan (windows).
    ++total_;
    max_id_ = std::max(max_id_, row.id);
    if (row.penalty) {
        if (const std::optional<int64_t> final_ms = final_time_of(row.time_ms, penalty_from_stored(*row.penalty)))
            count(*final_ms, row.id);
        else
            ++dnf_count_;
    }
    const int64_t listed = final_time_of(row.time_ms, penalty_from_stored(row.penalty.value_or(0))).value_or(DNF_MS);
    const int64_t position = total_ - 1;
    for (size_t k = 0; k < windows_.size(); ++k) {
        const auto n = static_cast<size_t>(windows_[k].n);
        if (n == 0 || n - 1 > tail_finals_.size())
            continue;
        std::vector<int64_t> window(tail_finals_.end() - static_cast<std::ptrdiff_t>(n - 1), tail_finals_.end());
        window.push_back(listed);
        const std::optional<double> value = StatsCalculator::window_value(window, windows_[k].n, windows_[k].average);
        Best& best = bests_[k];
        if (value && (!best.value || *value < *best.value)) {
            const int64_t start_id = n == 1 ? row.id : *(tail_ids_.end() - static_cast<std::ptrdiff_t>(n - 1));
            best = {value, position - static_cast<int64_t>(n) + 1, start_id};
        }
    }
    push_tail(row.id, listed);
}

BasicStats IncrementalStats::basic() const
{
    BasicStats stats;
    stats.total = total_;
    stats.dnf_count = dnf_count_;
    stats.max_id = max_id_;
    stats.best = best_;
    stats.best_id = best_id_;
    stats.worst = worst_;
    stats.worst_id = worst_id_;
    stats.median = median_of(total_, counted_, [this](int64_t position) {
        for (const auto& [ms, times] : counts_) {
            if (position < times)
                return ms;
            position -= times;
        }
        return int64_t{0};  // not reached: position < counted_
    });
    if (counted_ == 0)
        return stats;
    stats.mean = static_cast<double>(sum_) / static_cast<double>(counted_);
    stats.stddev = population_stddev(total_, counted_, sum_, sum_of_squares_);
    return stats;
}

QByteArray IncrementalStats::encode() const
{
    Writer out;
    out.put(FORMAT);
    out.put(windows_.size());
    for (const Window& w : windows_) {
        out.put(static_cast<uint64_t>(w.n));
        out.put(w.average ? 1 : 0);
    }
    for (const int64_t v : {total_, dnf_count_, max_id_, counted_, sum_})
        out.put_signed(v);
    out.put(static_cast<uint64_t>(sum_of_squares_ >> 64));
    out.put(static_cast<uint64_t>(sum_of_squares_));
    for (const auto& v : {best_, best_id_, worst_, worst_id_})
        out.put_optional(v);
    out.put(counts_.size());
    int64_t previous = 0;
    for (const auto& [ms, times] : counts_) {
        out.put_signed(ms - previous);
        out.put(static_cast<uint64_t>(times));
        previous = ms;
    }
    out.put(tail_ids_.size());
    previous = 0;
    for (size_t i = 0; i < tail_ids_.size(); ++i) {
        out.put_signed(tail_ids_[i] - previous);
        previous = tail_ids_[i];
        out.put_signed(tail_finals_[i] == DNF_MS ? -1 : tail_finals_[i]);
        out.put(tail_finals_[i] == DNF_MS ? 1 : 0);
    }
    for (const Best& best : bests_) {
        out.put(best.value ? 1 : 0);
        if (best.value) {
            out.put_double(*best.value);
            out.put_signed(best.start_position);
            out.put_signed(best.start_id);
        }
    }
    return out.take();
}

std::optional<IncrementalStats> IncrementalStats::decode(const QByteArray& bytes, std::vector<Window> windows)
{
    Reader in(bytes);
    if (in.get() != FORMAT || in.get() != windows.size())
        return std::nullopt;
    for (const Window& w : windows) {
        if (in.get() != static_cast<uint64_t>(w.n) || in.get() != (w.average ? 1u : 0u))
            return std::nullopt;
    }
    IncrementalStats state(std::move(windows));
    for (int64_t* v : {&state.total_, &state.dnf_count_, &state.max_id_, &state.counted_, &state.sum_})
        *v = in.get_signed();
    const uint64_t high = in.get();
    const uint64_t low = in.get();
    state.sum_of_squares_ = (static_cast<Int128>(high) << 64) | static_cast<Int128>(low);
    for (std::optional<int64_t>* v : {&state.best_, &state.best_id_, &state.worst_, &state.worst_id_})
        *v = in.get_optional();
    const uint64_t distinct = in.get();
    if (!in.ok() || distinct > static_cast<uint64_t>(bytes.size()))
        return std::nullopt;
    state.counts_.reserve(distinct);
    int64_t previous = 0;
    int64_t counted = 0;
    for (uint64_t i = 0; i < distinct && in.ok(); ++i) {
        previous += in.get_signed();
        const auto times = static_cast<int64_t>(in.get());
        if (times <= 0 || (!state.counts_.empty() && previous <= state.counts_.back().first))
            return std::nullopt;
        state.counts_.emplace_back(previous, times);
        counted += times;
    }
    const uint64_t tail = in.get();
    if (!in.ok() || tail > TAIL)
        return std::nullopt;
    previous = 0;
    for (uint64_t i = 0; i < tail && in.ok(); ++i) {
        previous += in.get_signed();
        state.tail_ids_.push_back(previous);
        const int64_t final_ms = in.get_signed();
        state.tail_finals_.push_back(in.get() ? DNF_MS : final_ms);
    }
    for (Best& best : state.bests_) {
        if (in.get() == 1) {
            best.value = in.get_double();
            best.start_position = in.get_signed();
            best.start_id = in.get_signed();
        }
    }
    // Anything that does not add up is no state of ours.
    if (!in.ok() || !in.at_end() || counted != state.counted_ || state.total_ < state.counted_ + state.dnf_count_
        || static_cast<int64_t>(state.tail_ids_.size()) > state.total_)
        return std::nullopt;
    return state;
}
