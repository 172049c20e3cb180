#include "stats/stats_calculator.h"

#include "domain/stats_records.h"
#include "stats/stat_catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

QString StatsCalculator::format_time(std::optional<int64_t> ms)
{
    if (!ms)
        return QStringLiteral("DNF");
    const double s = static_cast<double>(*ms) / 1000.0;
    char buf[64];
    if (s >= 60.0) {
        const double minutes = std::floor(s / 60.0);
        double rest = std::fmod(s, 60.0);
        if (rest < 0)
            rest += 60.0;
        std::snprintf(buf, sizeof buf, "%.0f:%05.2f", minutes, rest);
    } else {
        std::snprintf(buf, sizeof buf, "%.2f", s);
    }
    return QString::fromLatin1(buf);
}

QString StatsCalculator::result_text(const SolveData& solve)
{
    switch (solve.penalty) {
    case Penalty::DNF: return QStringLiteral("DNF(%1)").arg(format_time(clamp_record_ms(solve.time_ms)));
    case Penalty::PLUS_2: return format_time(solve.final_time_ms()) + QLatin1Char('+');
    case Penalty::NONE: break;
    }
    return format_time(solve.final_time_ms());
}

namespace {

QString no_data()
{
    return QStringLiteral("-");
}

std::vector<int64_t> valid_values(const std::vector<SolveData>& solves)
{
    std::vector<int64_t> values;
    values.reserve(solves.size());
    for (const SolveData& solve : solves) {
        if (const auto ms = solve.final_time_ms())
            values.push_back(*ms);
    }
    return values;
}

// Sums stay exact in integer milliseconds and the one division happens in double the
// same way everywhere, so the full scans and the sliding scans see identical values
// and equal windows compare equal.
double mean_of(int64_t sum, size_t count)
{
    return static_cast<double>(sum) / static_cast<double>(count);
}

int64_t truncate_ms(double ms)
{
    // Kept within what the cast can hold, whatever the times were.
    if (!std::isfinite(ms))
        return 0;
    return static_cast<int64_t>(std::trunc(std::clamp(ms, -9.0e18, 9.0e18)));
}

QString format_truncated(double ms)
{
    return StatsCalculator::format_time(truncate_ms(ms));
}

bool is_window_size(int n, size_t count)
{
    return n >= 1 && count >= static_cast<size_t>(n);
}

std::optional<double> plain_mean(std::span<const SolveData> window)
{
    int64_t sum = 0;
    for (const SolveData& solve : window) {
        const auto ms = solve.final_time_ms();
        if (!ms)
            return std::nullopt;
        sum += *ms;
    }
    return mean_of(sum, window.size());
}

// The window of an average kept sorted, with the sum of its kept slice (sorted
// positions [lo, hi)) maintained as values cross the slice boundaries, so a step
// never re-adds the slice. DNFs are +infinity and would always sit after every time,
// so only their count is kept; kept_sum_ covers the finite part of the slice.
class SortedWindow
{
public:
    SortedWindow(std::span<const int64_t> first, size_t lo, size_t hi)
        : lo_(lo)
        , hi_(hi)
    {
        times_.reserve(first.size());
        for (const int64_t ms : first) {
            if (ms != DNF_MS)
                times_.push_back(ms);
            else
                ++dnfs_;
        }
        std::sort(times_.begin(), times_.end());
        for (size_t i = lo_; i < std::min(hi_, times_.size()); ++i)
            kept_sum_ += times_[i];
    }

    size_t dnfs() const { return dnfs_; }
    int64_t kept_sum() const { return kept_sum_; }

    // Final times, DNF_MS for a DNF.
    void replace(int64_t out, int64_t in)
    {
        if (out == in)
            return;
        if (out == DNF_MS) {
            --dnfs_;
            insert(in);
        } else if (in == DNF_MS) {
            remove(out);
            ++dnfs_;
        } else {
            swap_time(out, in);
        }
    }

private:
    // Change of the kept sum when the element at p leaves a sorted run of `size`
    // times read through at(): everything after p moves one place down.
    template <class At> int64_t removal_delta(At at, size_t size, size_t p) const
    {
        if (p >= hi_)
            return 0;
        int64_t delta = 0;
        if (p < lo_) {
            if (lo_ < size)
                delta -= at(lo_);
        } else {
            delta -= at(p);
        }
        if (hi_ < size)
            delta += at(hi_);
        return delta;
    }

    // Change of the kept sum when x enters at p: everything from p on moves one up.
    template <class At> int64_t insertion_delta(At at, size_t size, size_t p, int64_t x) const
    {
        if (p >= hi_)
            return 0;
        int64_t delta = 0;
        if (p < lo_) {
            if (lo_ <= size)
                delta += at(lo_ - 1);
        } else {
            delta += x;
        }
        if (hi_ <= size)
            delta -= at(hi_ - 1);
        return delta;
    }

    // Binary search without branches on the data (the comparisons of a sliding
    // window are coin flips to a branch predictor): the first position whose
    // value v fails before(v, x); less gives lower_bound, less_equal upper_bound.
    template <class Before> size_t first_not_before(int64_t x, Before before) const
    {
        const int64_t* base = times_.data();
        size_t length = times_.size();
        if (length == 0)
            return 0;
        while (length > 1) {
            const size_t half = length / 2;
            base += static_cast<size_t>(before(base[half - 1], x)) * half;
            length -= half;
        }
        return static_cast<size_t>(base - times_.data()) + (before(*base, x) ? 1 : 0);
    }

    size_t position_of(int64_t x) const
    {
        return first_not_before(x, std::less<>{});
    }

    void insert(int64_t x)
    {
        const size_t p = first_not_before(x, std::less_equal<>{});
        const auto it = times_.begin() + static_cast<std::ptrdiff_t>(p);
        kept_sum_ += insertion_delta([this](size_t i) { return times_[i]; }, times_.size(), p, x);
        times_.insert(it, x);
    }

    void remove(int64_t x)
    {
        const size_t p = position_of(x);
        kept_sum_ += removal_delta([this](size_t i) { return times_[i]; }, times_.size(), p);
        times_.erase(times_.begin() + static_cast<std::ptrdiff_t>(p));
    }

    // A removal followed by an insertion, done as one shift of the elements between
    // the two positions instead of two shifts of the whole tail.
    void swap_time(int64_t out, int64_t in)
    {
        const size_t size = times_.size();
        const size_t p = position_of(out);
        kept_sum_ += removal_delta([this](size_t i) { return times_[i]; }, size, p);

        // Where `in` goes once p is gone: one place lower when p sat before it.
        const size_t upper = first_not_before(in, std::less_equal<>{});
        const size_t q = upper > p ? upper - 1 : upper;
        const auto without_p = [this, p](size_t i) { return i < p ? times_[i] : times_[i + 1]; };
        kept_sum_ += insertion_delta(without_p, size - 1, q, in);

        const auto base = times_.begin();
        const auto at = [base](size_t i) { return base + static_cast<std::ptrdiff_t>(i); };
        if (q >= p)
            std::move(at(p + 1), at(q + 1), at(p));
        else
            std::move_backward(at(q), at(p), at(p + 1));
        times_[q] = in;
    }

    size_t lo_;
    size_t hi_;
    std::vector<int64_t> times_; // the finite values, ascending
    size_t dnfs_ = 0;
    int64_t kept_sum_ = 0; // times_[lo_, min(hi_, size))
};

// Keeps the strictly smallest value, so the oldest of equal windows stays.
struct BestWindow
{
    std::optional<double> value;
    int64_t start = 0;

    void offer(std::optional<double> candidate, size_t index)
    {
        if (candidate && (!value || *candidate < *value)) {
            value = candidate;
            start = static_cast<int64_t>(index);
        }
    }

    StatsCalculator::SlidingBest result() const
    {
        if (!value)
            return {};
        return {truncate_ms(*value), start};
    }
};

// Queue of a sliding window's (index, value) pairs whose front holds the extreme
// value (`Before` says which of two values is kept ahead); DNFs never enter.
template <class Before> class ExtremeQueue
{
public:
    explicit ExtremeQueue(size_t window)
    {
        size_t capacity = 1;
        while (capacity < window + 1)
            capacity *= 2;
        slots_.resize(capacity);
        mask_ = capacity - 1;
    }

    void push(size_t index, int64_t value)
    {
        while (head_ != tail_ && !Before{}(slots_[(tail_ - 1) & mask_].second, value))
            --tail_;
        slots_[tail_++ & mask_] = {index, value};
    }

    void drop_before(size_t start)
    {
        while (head_ != tail_ && slots_[head_ & mask_].first < start)
            ++head_;
    }

    int64_t front() const { return slots_[head_ & mask_].second; }

private:
    std::vector<std::pair<size_t, int64_t>> slots_;
    size_t mask_ = 0;
    size_t head_ = 0;
    size_t tail_ = 0;
};

} // namespace

QString StatsCalculator::calculate_mean(const std::vector<SolveData>& solves)
{
    const auto values = valid_values(solves);
    if (values.empty())
        return no_data();
    int64_t sum = 0;
    for (const int64_t v : values)
        sum += v;
    return format_truncated(mean_of(sum, values.size()));
}

QString StatsCalculator::calculate_median(const std::vector<SolveData>& solves)
{
    // The same median as the worker's, DNFs ranked slowest.
    auto values = valid_values(solves);
    std::sort(values.begin(), values.end());
    const std::optional<int64_t> median =
        median_of(static_cast<int64_t>(solves.size()), static_cast<int64_t>(values.size()),
                  [&values](int64_t k) { return values[static_cast<size_t>(k)]; });
    if (!median)
        return no_data();
    return *median == DNF_MS ? QStringLiteral("DNF") : format_time(*median);
}

QString StatsCalculator::calculate_std_dev(const std::vector<SolveData>& solves)
{
    const auto values = valid_values(solves);
    if (values.size() < 2)
        return no_data();
    const auto count = static_cast<double>(values.size());
    double sum = 0.0;
    for (const int64_t v : values)
        sum += static_cast<double>(v) / 1000.0;
    const double mean = sum / count;
    double squares = 0.0;
    for (const int64_t v : values) {
        const double d = static_cast<double>(v) / 1000.0 - mean;
        squares += d * d;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", std::sqrt(squares / count));
    return QString::fromLatin1(buf);
}

QString StatsCalculator::get_best(const std::vector<SolveData>& solves)
{
    const auto values = valid_values(solves);
    if (values.empty())
        return no_data();
    return format_time(*std::min_element(values.begin(), values.end()));
}

QString StatsCalculator::get_worst(const std::vector<SolveData>& solves)
{
    const auto values = valid_values(solves);
    if (values.empty())
        return solves.empty() ? no_data() : QStringLiteral("DNF");
    return format_time(*std::max_element(values.begin(), values.end()));
}

QString StatsCalculator::calculate_mo(const std::vector<SolveData>& solves, int n)
{
    if (!is_window_size(n, solves.size()))
        return no_data();
    const auto mean = plain_mean(std::span<const SolveData>(solves).last(static_cast<size_t>(n)));
    return mean ? format_truncated(*mean) : QStringLiteral("DNF");
}

QString StatsCalculator::calculate_ao(const std::vector<SolveData>& solves, int n)
{
    if (!is_window_size(n, solves.size()))
        return no_data();
    return _calculate_ao_subset(std::span<const SolveData>(solves).last(static_cast<size_t>(n)), n);
}

QString StatsCalculator::calculate_best_mo(const std::vector<SolveData>& solves, int n)
{
    if (!is_window_size(n, solves.size()))
        return no_data();
    const std::span<const SolveData> all(solves);
    const auto size = static_cast<size_t>(n);
    BestWindow best;
    for (size_t start = 0; start + size <= all.size(); ++start)
        best.offer(plain_mean(all.subspan(start, size)), start);
    return best.value ? format_truncated(*best.value) : no_data();
}

QString StatsCalculator::calculate_best_ao(const std::vector<SolveData>& solves, int n)
{
    if (!is_window_size(n, solves.size()))
        return no_data();
    const std::span<const SolveData> all(solves);
    const auto size = static_cast<size_t>(n);
    const int trim = trim_count(n);
    BestWindow best;
    for (size_t start = 0; start + size <= all.size(); ++start)
        best.offer(_calculate_ao_val(all.subspan(start, size), n, trim), start);
    return best.value ? format_truncated(*best.value) : no_data();
}

std::vector<int64_t> StatsCalculator::final_times(const std::vector<SolveData>& solves)
{
    std::vector<int64_t> finals;
    finals.reserve(solves.size());
    for (const SolveData& solve : solves)
        finals.push_back(solve.final_time_ms().value_or(DNF_MS));
    return finals;
}

StatsCalculator::SlidingBest
StatsCalculator::calculate_best_ao_sliding(const std::vector<SolveData>& solves, int n,
                                           std::function<bool()> abort)
{
    return calculate_best_ao_sliding(std::span<const int64_t>(final_times(solves)), n, std::move(abort));
}

StatsCalculator::SlidingBest
StatsCalculator::calculate_best_mo_sliding(const std::vector<SolveData>& solves, int n,
                                           std::function<bool()> abort)
{
    return calculate_best_mo_sliding(std::span<const int64_t>(final_times(solves)), n, std::move(abort));
}

// Three ways to keep a window's figure as it slides: a plain sum for means; for an
// average dropping one result at each end, the sum less the fastest and slowest
// time (or the one DNF) from two extreme queues, O(1) a step; otherwise a sorted
// window with a running kept sum.
struct StatsCalculator::SlidingScan::Impl
{
    enum class Kind { Mean, TrimOne, Sorted };

    size_t n;
    size_t trim;
    Kind kind;
    std::vector<int64_t> ring;  // the window's values; `slot` holds the oldest once full
    size_t slot = 0;
    size_t pushed = 0;
    int64_t sum = 0;  // of the times in the window (Mean, TrimOne)
    size_t dnfs = 0;
    std::optional<ExtremeQueue<std::less<>>> fastest;
    std::optional<ExtremeQueue<std::greater<>>> slowest;
    std::optional<SortedWindow> sorted;
    BestWindow best;
    bool never = false;  // no window of this kind can be formed

    Impl(int size, bool average)
        : n(static_cast<size_t>(std::max(size, 1)))
        , trim(average ? static_cast<size_t>(trim_count(size)) : 0)
        , kind(trim == 0 ? Kind::Mean : trim == 1 ? Kind::TrimOne : Kind::Sorted)
        , ring(n)
        , never(size < 1 || n <= 2 * trim)
    {
        if (kind == Kind::TrimOne) {
            fastest.emplace(n);
            slowest.emplace(n);
        }
    }

    void enter(size_t index, int64_t value)
    {
        if (value == DNF_MS) {
            ++dnfs;
            return;
        }
        sum += value;
        if (kind == Kind::TrimOne) {
            fastest->push(index, value);
            slowest->push(index, value);
        }
    }

    void leave(int64_t value)
    {
        if (value == DNF_MS)
            --dnfs;
        else
            sum -= value;
    }

    void evaluate(size_t start)
    {
        switch (kind) {
        case Kind::Mean:
            if (dnfs == 0)
                best.offer(mean_of(sum, n), start);
            break;
        case Kind::TrimOne:
            if (dnfs <= 1) {
                fastest->drop_before(start);
                slowest->drop_before(start);
                const int64_t kept = sum - fastest->front() - (dnfs == 0 ? slowest->front() : 0);
                best.offer(mean_of(kept, n - 2), start);
            }
            break;
        case Kind::Sorted:
            // With at most `trim` DNFs every kept position holds a time.
            if (sorted->dnfs() <= trim)
                best.offer(mean_of(sorted->kept_sum(), n - 2 * trim), start);
            break;
        }
    }

    void push(int64_t value)
    {
        const size_t index = pushed++;
        if (index < n) {
            ring[index] = value;
            if (kind != Kind::Sorted)
                enter(index, value);
            if (index + 1 == n) {
                if (kind == Kind::Sorted)
                    sorted.emplace(ring, trim, n - trim);
                evaluate(0);
            }
            return;
        }
        const int64_t out = ring[slot];
        ring[slot] = value;
        slot = slot + 1 == n ? 0 : slot + 1;
        if (kind == Kind::Sorted) {
            sorted->replace(out, value);
        } else {
            leave(out);
            enter(index, value);
        }
        evaluate(index + 1 - n);
    }
};

StatsCalculator::SlidingScan::SlidingScan(int n, bool average)
    : impl_(std::make_unique<Impl>(n, average))
{
}

StatsCalculator::SlidingScan::~SlidingScan() = default;
StatsCalculator::SlidingScan::SlidingScan(SlidingScan&&) noexcept = default;
StatsCalculator::SlidingScan& StatsCalculator::SlidingScan::operator=(SlidingScan&&) noexcept = default;

void StatsCalculator::SlidingScan::push(std::span<const int64_t> finals)
{
    if (impl_->never)
        return;
    for (const int64_t value : finals)
        impl_->push(value);
}

StatsCalculator::SlidingBest StatsCalculator::SlidingScan::result() const
{
    return impl_->best.result();
}

namespace {

// Feeds a whole column, polling abort at every window start that is a multiple of 100.
StatsCalculator::SlidingBest scan_column(std::span<const int64_t> finals, int n, bool average,
                                         const std::function<bool()>& abort)
{
    if (!is_window_size(n, finals.size()))
        return {};
    StatsCalculator::SlidingScan scan(n, average);
    const auto size = static_cast<size_t>(n);
    size_t fed = size;  // values fed so far: the window starting at fed - size is done
    scan.push(finals.first(size));
    for (size_t poll = 100; poll + size <= finals.size(); poll += 100) {
        scan.push(finals.subspan(fed, poll + size - 1 - fed));
        fed = poll + size - 1;
        if (abort && abort())
            return {};
    }
    scan.push(finals.subspan(fed));
    return scan.result();
}

} // namespace

StatsCalculator::SlidingBest
StatsCalculator::calculate_best_ao_sliding(std::span<const int64_t> finals, int n,
                                           std::function<bool()> abort)
{
    return scan_column(finals, n, true, abort);
}

StatsCalculator::SlidingBest
StatsCalculator::calculate_best_mo_sliding(std::span<const int64_t> finals, int n,
                                           std::function<bool()> abort)
{
    return scan_column(finals, n, false, abort);
}

QString StatsCalculator::copy_text(const QString& key, std::span<const SolveData> window)
{
    auto entry = [](const SolveData& solve) {
        const std::optional<int64_t> final_ms = solve.final_time_ms();
        if (!final_ms)
            return QStringLiteral("DNF");
        return format_time(final_ms) + (solve.penalty == Penalty::PLUS_2 ? QStringLiteral("+") : QString());
    };
    const std::optional<stat_catalogue::Named> named = stat_catalogue::find(key);
    if (!named)
        return {};
    const stat_catalogue::Stat& stat = *named->stat;
    if (stat.single()) {
        if (window.size() != 1)
            return {};
        return QStringLiteral("%1: %2").arg(key, entry(window.front()));
    }
    const int n = stat.n;
    if (!stat.windowed() || window.size() != static_cast<size_t>(n))
        return {};
    const QString figure = stat.average()
                               ? _calculate_ao_subset(window, n)
                               : calculate_mo(std::vector<SolveData>(window.begin(), window.end()), n);
    std::vector<bool> dropped(window.size(), false);
    if (stat.average()) {
        // DNF sorts after every time; among equal results the earliest is the one dropped.
        auto order = [&](bool worst_first) {
            std::vector<size_t> indices(window.size());
            for (size_t i = 0; i < indices.size(); ++i)
                indices[i] = i;
            std::stable_sort(indices.begin(), indices.end(), [&](size_t a, size_t b) {
                const int64_t fa = window[a].final_time_ms().value_or(DNF_MS);
                const int64_t fb = window[b].final_time_ms().value_or(DNF_MS);
                return worst_first ? fa > fb : fa < fb;
            });
            return indices;
        };
        const int trim = stat.trim();
        for (const bool worst_first : {false, true}) {
            int taken = 0;
            for (size_t i : order(worst_first)) {
                if (taken == trim)
                    break;
                if (!dropped[i]) {
                    dropped[i] = true;
                    ++taken;
                }
            }
        }
    }
    QStringList times;
    for (size_t i = 0; i < window.size(); ++i)
        times << (dropped[i] ? QStringLiteral("(%1)").arg(entry(window[i])) : entry(window[i]));
    return QStringLiteral("%1: %2 = %3").arg(key, figure, times.join(QStringLiteral(", ")));
}

std::optional<double> StatsCalculator::window_value(std::span<const int64_t> finals, int n, bool average)
{
    const size_t trim = average ? static_cast<size_t>(trim_count(n)) : 0;
    if (n < 1 || finals.size() != static_cast<size_t>(n) || finals.size() <= 2 * trim)
        return std::nullopt;
    std::vector<int64_t> times;
    times.reserve(finals.size());
    for (const int64_t ms : finals) {
        if (ms != DNF_MS)
            times.push_back(ms);
    }
    if (finals.size() - times.size() > trim)
        return std::nullopt;
    // With at most `trim` DNFs every kept position holds a time.
    std::sort(times.begin(), times.end());
    int64_t kept = 0;
    for (size_t i = trim; i < finals.size() - trim; ++i)
        kept += times[i];
    return mean_of(kept, finals.size() - 2 * trim);
}

int64_t StatsCalculator::truncated_ms(double ms)
{
    return truncate_ms(ms);
}

int StatsCalculator::trim_count(int n)
{
    if (n < 5)
        return 0;
    if (n < 24)
        return 1;
    return n / 20;
}

QString StatsCalculator::_calculate_ao_subset(std::span<const SolveData> window, int n)
{
    const auto value = _calculate_ao_val(window, n, trim_count(n));
    return value ? format_truncated(*value) : QStringLiteral("DNF");
}

std::optional<double> StatsCalculator::_calculate_ao_val(std::span<const SolveData> window, int n,
                                                         int trim)
{
    if (n < 1 || trim < 0 || window.size() != static_cast<size_t>(n))
        return std::nullopt;
    std::vector<int64_t> times;
    times.reserve(window.size());
    size_t dnfs = 0;
    for (const SolveData& solve : window) {
        if (const auto ms = solve.final_time_ms())
            times.push_back(*ms);
        else
            ++dnfs;
    }
    const auto cut = static_cast<size_t>(trim);
    if (dnfs > cut || window.size() <= 2 * cut)
        return std::nullopt;
    // DNFs count as +infinity and sort last; with at most `trim` of them the kept
    // slice [trim, n - trim) holds times only.
    std::sort(times.begin(), times.end());
    int64_t sum = 0;
    for (size_t i = cut; i < window.size() - cut; ++i)
        sum += times[i];
    return mean_of(sum, window.size() - 2 * cut);
}
