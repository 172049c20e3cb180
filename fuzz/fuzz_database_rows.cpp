// Rows another tool may have written into the timer database: any 64-bit
// time, penalty and size, any real as a date, any text. Every read and every
// statistic over them must stay defined.
#include "stats/stats_calculator.h"
#include "storage/database_manager.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

template <typename T>
T take(const uint8_t*& data, size_t& size)
{
    T value{};
    const size_t n = std::min(size, sizeof(T));
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static DatabaseManager db(dir.filePath(QStringLiteral("fuzz.db")), QStringLiteral("timer"));
    sqlite3* raw = db.connection();
    sqlite3_exec(raw, "DELETE FROM solves", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(raw,
                       "INSERT INTO solves (timestamp, time_ms, penalty, scramble, session_name, cube_size) "
                       "VALUES (?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (int row = 0; row < 64 && size > 0; ++row) {
        const double timestamp = take<double>(data, size);
        const int64_t time_ms = take<int64_t>(data, size);
        const int64_t penalty = take<int8_t>(data, size);
        const int64_t cube_size = take<int8_t>(data, size);
        const uint8_t text_length = std::min<uint8_t>(take<uint8_t>(data, size), static_cast<uint8_t>(size));
        sqlite3_bind_double(insert, 1, timestamp);
        sqlite3_bind_int64(insert, 2, time_ms);
        sqlite3_bind_int64(insert, 3, penalty);
        sqlite3_bind_text(insert, 4, reinterpret_cast<const char*>(data), text_length, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, "Main", -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 6, cube_size);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        data += text_length;
        size -= text_length;
    }
    sqlite3_finalize(insert);

    (void)db.get_basic_stats_sql();
    const std::vector<SolveData> solves = db.get_all_solves();
    for (const SolveData& s : solves)
        (void)s.display_text();
    (void)StatsCalculator::calculate_mean(solves);
    (void)StatsCalculator::calculate_median(solves);
    (void)StatsCalculator::calculate_std_dev(solves);
    for (int n : {3, 5, 12})
        (void)StatsCalculator::calculate_best_ao(solves, n), (void)StatsCalculator::calculate_best_mo(solves, n);
    return 0;
}
