#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

class DatabaseManager;

// What to generate: the dialog's fields, checked.
struct BenchmarkSpec
{
    enum class Target { TIMER, GRAPHIC };

    Target target = Target::TIMER;
    QString source = QStringLiteral("solo");  // graphic target only
    int64_t count = 1000;
    double start_ts = 0.0;  // Unix seconds
    double end_ts = 0.0;
    double mean_s = 15.0;
    double min_s = 10.0;
    double max_s = 20.0;
    double stddev_s = 2.0;
    double ok_rate = 97.0;  // percent
    double plus2_rate = 2.0;
    QString session = QStringLiteral("Benchmark");  // timer target only
    int cube_size = 3;
    bool scrambles = true;
};

// One generated solve before its scramble is drawn.
struct BenchmarkRecord
{
    double timestamp = 0.0;
    int32_t time_ms = 0;
    int8_t penalty = 0;  // timer coding: 0 none, 1 +2, 2 DNF
};

// Generates synthetic solves and writes them on its own thread through its own
// connection, so the window stays responsive on a million records.
class BenchmarkGenerator : public QThread
{
    Q_OBJECT

public:
    static constexpr int64_t BATCH = 1000;
    static constexpr int64_t PROGRESS_STEP = 100;

    // `db` is a connection of its own (open_worker_connection) that the thread
    // takes over; the seed makes a run repeatable.
    BenchmarkGenerator(BenchmarkSpec spec, std::unique_ptr<DatabaseManager> db, uint64_t seed,
                       QObject* parent = nullptr);
    ~BenchmarkGenerator() override;

    // Draws every record; `on_progress` hears the count every PROGRESS_STEP records.
    static std::vector<BenchmarkRecord> draw_records(const BenchmarkSpec& spec, std::mt19937_64& random,
                                                     const std::function<void(int64_t)>& on_progress = {});
    // Stored in date order, ids ascend with time.
    static void sort_by_date(std::vector<BenchmarkRecord>& records);

    void cancel() { cancelled_ = true; }
    int64_t stored() const { return stored_; }

signals:
    void progress(int percent);
    void status(const QString& text);
    // `stored` is what the database took; fewer than asked when batches failed.
    void done(int64_t stored, int64_t requested);

protected:
    void run() override;

private:
    void store(const std::vector<BenchmarkRecord>& records);
    int64_t store_batch(const std::vector<BenchmarkRecord>& records, size_t from, size_t to,
                        const std::vector<QString>& scrambles);
    std::vector<QString> scrambles_for(size_t count) const;
    void report_progress(int percent);

    BenchmarkSpec spec_;
    std::unique_ptr<DatabaseManager> db_;
    uint64_t seed_;
    std::atomic<bool> cancelled_{false};
    int64_t stored_ = 0;
    int last_percent_ = -1;
};
