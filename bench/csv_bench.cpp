// CSV export and import of the timer database: time and memory on a million solves.
// The 10,000-row variants are a quick check that the benchmark runs.
#include "storage/database_manager.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

namespace {

constexpr int64_t MILLION = 1'000'000;
constexpr int64_t QUICK = 10'000;
constexpr int64_t FILL_BATCH = 100'000;

std::vector<SolveData> make_batch(int64_t first, int64_t count, std::mt19937& rng)
{
    static const char* const MOVES[] = {"R", "R'", "R2", "L", "L'", "L2", "U", "U'", "U2",
                                        "D", "D'", "D2", "F", "F'", "F2", "B", "B'", "B2"};
    static const int SIZES[] = {3, 3, 3, 3, 2, 4, 5, -1, -2, -3};
    std::normal_distribution<double> time(12000.0, 2000.0);
    std::uniform_int_distribution<int> move(0, 17);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<SolveData> rows(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        SolveData& s = rows[static_cast<size_t>(i)];
        s.timestamp = 1.6e9 + static_cast<double>(first + i) * 60.0 + 0.25;
        s.time_ms = std::max<int64_t>(3000, static_cast<int64_t>(time(rng)));
        const int p = percent(rng);
        s.penalty = p == 0 ? Penalty::DNF : (p < 4 ? Penalty::PLUS_2 : Penalty::NONE);
        QStringList scramble;
        for (int m = 0; m < 20; ++m)
            scramble << QString::fromLatin1(MOVES[move(rng)]);
        s.scramble = scramble.join(QLatin1Char(' '));
        s.session_name = QStringLiteral("Session %1").arg((first + i) % 10);
        s.cube_size = SIZES[(first + i) % 10];
    }
    return rows;
}

// kB of a field of /proc/self/status ("VmHWM", "VmRSS").
int64_t status_kb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Starts the peak anew, so it tells the operation's own peak, not the set-up's.
void reset_peak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A filled database and its export, made once per size.
struct History
{
    QTemporaryDir dir;
    QString database;
    QString csv;

    explicit History(int64_t count)
    {
        database = dir.filePath(QStringLiteral("timer_solves.db"));
        csv = dir.filePath(QStringLiteral("history.csv"));
        DatabaseManager db(database, QStringLiteral("timer"));
        std::mt19937 rng(11);
        for (int64_t first = 0; first < count; first += FILL_BATCH)
            db.bulk_insert_solves(make_batch(first, std::min(FILL_BATCH, count - first), rng));
        db.export_to_csv(csv);
    }
};

History& history(int64_t count)
{
    static std::map<int64_t, std::unique_ptr<History>> histories;
    auto& slot = histories[count];
    if (!slot)
        slot = std::make_unique<History>(count);
    return *slot;
}

void report_memory(benchmark::State& state, int64_t rss_before_kb)
{
    state.counters["peak_MB"] = static_cast<double>(status_kb("VmHWM")) / 1024.0;
    state.counters["rss_growth_MB"] =
        static_cast<double>(status_kb("VmRSS") - rss_before_kb) / 1024.0;
}

void BM_ExportCsv(benchmark::State& state)
{
    const int64_t count = state.range(0);
    History& h = history(count);
    DatabaseManager db(h.database, QStringLiteral("timer"));
    QTemporaryDir out;
    int64_t rss_before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(out.filePath(QStringLiteral("export.csv")));
        reset_peak();
        rss_before = status_kb("VmRSS");
        state.ResumeTiming();
        if (!db.export_to_csv(out.filePath(QStringLiteral("export.csv"))))
            state.SkipWithError("export failed");
    }
    report_memory(state, rss_before);
    state.counters["file_MB"] =
        static_cast<double>(QFile(out.filePath(QStringLiteral("export.csv"))).size()) / 1024.0 /
        1024.0;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ExportCsv)->Arg(MILLION)->Arg(QUICK)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportCsv(benchmark::State& state)
{
    const int64_t count = state.range(0);
    History& h = history(count);
    int64_t rss_before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto db = std::make_unique<DatabaseManager>(dir.filePath(QStringLiteral("imported.db")),
                                                    QStringLiteral("timer"));
        reset_peak();
        rss_before = status_kb("VmRSS");
        state.ResumeTiming();
        const CsvImportResult result = db->import_from_csv(h.csv, QStringLiteral("Imported"));
        state.PauseTiming();
        report_memory(state, rss_before);
        if (result.stored != count)
            state.SkipWithError("import stored the wrong number of solves");
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ImportCsv)->Arg(MILLION)->Arg(QUICK)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
