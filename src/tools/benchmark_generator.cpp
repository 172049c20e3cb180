/*
 * Fills a solve database with synthetic data from a worker thread. run() draws every record into
 * memory, sorts the records by timestamp and stores them in batches of BATCH. Drawing takes the
 * first half of the progress scale and storing the second. The seed fixes timestamps, times and
 * penalties, but it is not passed to ScrambleGenerator. cancel() only sets a flag, which the store
 * loop reads between batches.
 */
#include "tools/benchmark_generator.h"

#include "domain/solve_data.h"
#include "puzzle/scramble_generator.h"
#include "storage/database_manager.h"

#include <algorithm>
#include <cmath>
#include <future>

BenchmarkGenerator::BenchmarkGenerator(BenchmarkSpec spec, std::unique_ptr<DatabaseManager> db, uint64_t seed,
                                       QObject* parent)
    : QThread(parent)
    , spec_(std::move(spec))
    , db_(std::move(db))
    , seed_(seed)
{
}

// The thread and its scramble task use the members, so they must have finished before those are
// destroyed. A cancel during drawing still waits for the draw and the sort, because only the store
// loop looks at the flag.
BenchmarkGenerator::~BenchmarkGenerator()
{
    cancel();
    wait();
}

// Each record takes its timestamp, time and penalty from the same random stream in that order.
// Reordering the draws changes what a given seed produces. The spec must have start_ts <= end_ts,
// min_s <= max_s and a positive stddev_s, as the distributions and std::clamp require.
std::vector<BenchmarkRecord> BenchmarkGenerator::draw_records(const BenchmarkSpec& spec, std::mt19937_64& random,
                                                              const std::function<void(int64_t)>& on_progress)
{
    std::uniform_real_distribution<double> when(spec.start_ts, spec.end_ts);
    std::normal_distribution<double> time(spec.mean_s, spec.stddev_s);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<BenchmarkRecord> records;
    // A negative count would turn into a huge size_t, so it is raised to 0 first.
    records.reserve(static_cast<size_t>(std::max<int64_t>(spec.count, 0)));
    for (int64_t i = 0; i < spec.count; ++i) {
        BenchmarkRecord record;
        record.timestamp = when(random);
        // Outliers land on the bounds and are not redrawn: with limits 10 and 20, a draw of 21.3
        // becomes 20.0.
        const double seconds = std::clamp(time(random), spec.min_s, spec.max_s);
        record.time_ms = static_cast<int32_t>(seconds * 1000.0);  // truncated
        const double r = unit(random) * 100.0;
        // DNF has no rate of its own and gets the remainder. With rates 97 and 2, r = 96.9 gives
        // 0, 98.5 gives 1 and 99.5 gives 2.
        record.penalty = r < spec.ok_rate ? 0 : (r < spec.ok_rate + spec.plus2_rate ? 1 : 2);
        records.push_back(record);
        if (on_progress && (i + 1) % PROGRESS_STEP == 0)
            on_progress(i + 1);
    }
    return records;
}

void BenchmarkGenerator::sort_by_date(std::vector<BenchmarkRecord>& records)
{
    // Records with equal timestamps keep the order in which they were drawn.
    std::stable_sort(records.begin(), records.end(),
                     [](const BenchmarkRecord& a, const BenchmarkRecord& b) { return a.timestamp < b.timestamp; });
}

void BenchmarkGenerator::report_progress(int percent)
{
    // A million records would otherwise queue ten thousand identical updates.
    if (percent == last_percent_)
        return;
    last_percent_ = percent;
    emit progress(percent);
}

void BenchmarkGenerator::run()
{
    emit status(QStringLiteral("Generating..."));
    std::mt19937_64 random(seed_);
    const double count = static_cast<double>(std::max<int64_t>(spec_.count, 1));
    std::vector<BenchmarkRecord> records = draw_records(spec_, random, [this, count](int64_t done) {
        report_progress(static_cast<int>(static_cast<double>(done) / count * 50.0));
    });
    emit status(QStringLiteral("Sorting by date..."));
    sort_by_date(records);
    emit status(QStringLiteral("Storing..."));
    store(records);
    report_progress(100);
    // Also emitted after a cancel, with stored_ holding what was written up to then.
    emit done(stored_, spec_.count);
}

std::vector<QString> BenchmarkGenerator::scrambles_for(size_t count) const
{
    // With scrambles switched off the result still has count entries, all empty, because
    // store_batch indexes it for every record.
    std::vector<QString> scrambles(count);
    if (!spec_.scrambles)
        return scrambles;
    const int length = ScrambleGenerator::WCA_SCRAMBLE_LENGTHS.value(spec_.cube_size, 21);
    for (QString& scramble : scrambles)
        scramble = ScrambleGenerator::generate_random_moves(length, spec_.cube_size);
    return scrambles;
}

void BenchmarkGenerator::store(const std::vector<BenchmarkRecord>& records)
{
    const size_t total = records.size();
    auto batch_end = [total](size_t from) { return std::min(total, from + static_cast<size_t>(BATCH)); };
    // The next batch's scrambles are drawn on the other core while this one is written.
    std::future<std::vector<QString>> next;
    if (total > 0)
        next = std::async(std::launch::async, [this, n = batch_end(0)] { return scrambles_for(n); });
    // For 2500 records the batches are 0-1000, 1000-2000 and 2000-2500.
    for (size_t from = 0; from < total && !cancelled_; from = batch_end(from)) {
        const size_t to = batch_end(from);
        // get() blocks until the scrambles are ready and leaves the future empty, so it can take
        // the next task.
        const std::vector<QString> scrambles = next.get();
        if (to < total)
            next = std::async(std::launch::async, [this, n = batch_end(to) - to] { return scrambles_for(n); });
        stored_ += store_batch(records, from, to, scrambles);
        // With 2500 records the first batch gives 1001 / 2500 * 50 = 20, shown as 70. The last one
        // overshoots, hence the cap at 100.
        const double done = static_cast<double>(from) + static_cast<double>(BATCH) + 1.0;
        report_progress(std::min(100, 50 + static_cast<int>(done / static_cast<double>(total) * 50.0)));
    }
    // A cancelled loop can leave a task running that still reads this object. After a normal end
    // the future is empty.
    if (next.valid())
        next.wait();
}

int64_t BenchmarkGenerator::store_batch(const std::vector<BenchmarkRecord>& records, size_t from, size_t to,
                                        const std::vector<QString>& scrambles)
{
    if (spec_.target == BenchmarkSpec::Target::GRAPHIC) {
        std::vector<GraphicSolve> batch;
        batch.reserve(to - from);
        for (size_t i = from; i < to; ++i) {
            GraphicSolve solve;
            solve.timestamp = records[i].timestamp;
            solve.time_ms = records[i].time_ms;
            // The graphic table has its own penalty constants, so the timer coding is mapped here,
            // while the timer branch below casts it directly.
            solve.penalty = records[i].penalty == 0   ? GRAPHIC_PENALTY_NONE
                            : records[i].penalty == 1 ? GRAPHIC_PENALTY_PLUS_2
                                                      : GRAPHIC_PENALTY_DNF;
            // scrambles covers just this batch, so its index starts at 0 while i runs over all
            // records.
            solve.scramble = scrambles[i - from];
            solve.session_name = DatabaseManager::BENCHMARK_SESSION;
            solve.cube_size = spec_.cube_size;
            solve.source = spec_.source;
            batch.push_back(std::move(solve));
        }
        return db_->graphic_solves().bulk_insert(batch);
    }
    std::vector<SolveData> batch;
    batch.reserve(to - from);
    for (size_t i = from; i < to; ++i) {
        SolveData solve;
        solve.timestamp = records[i].timestamp;
        solve.time_ms = records[i].time_ms;
        solve.penalty = static_cast<Penalty>(records[i].penalty);
        solve.scramble = scrambles[i - from];
        solve.session_name = spec_.session;
        solve.cube_size = spec_.cube_size;
        batch.push_back(std::move(solve));
    }
    return db_->bulk_insert_solves(batch);
}
