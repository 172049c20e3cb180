#include "support/timer_db_fixture.h"

#include <sqlite3.h>

namespace {

using DatabaseOpenTest = KestruneTest;

// Builds a file the way an older version left it.
void make_old_file(const QString& path, const char* sql)
{
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    sqlite_exec(raw, sql);
    sqlite3_close(raw);
}

TEST_F(DatabaseOpenTest, OlderTimerFileIsMigrated)
{
    make_old_file(path(DatabaseManager::TIMER_FILE),
                  "CREATE TABLE solves (id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp REAL NOT NULL,"
                  " time_ms INTEGER NOT NULL, penalty INTEGER DEFAULT 0, scramble TEXT,"
                  " session_name TEXT DEFAULT 'Main');"
                  "INSERT INTO solves (timestamp, time_ms, scramble) VALUES (1.0, 1500, 'R');"
                  "INSERT INTO solves (timestamp, time_ms, scramble) VALUES (2.0, 2500, 'U');"
                  "CREATE TABLE stats_cache (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                  " session_name TEXT NOT NULL, cube_size INTEGER NOT NULL, stat_key TEXT NOT NULL,"
                  " stat_value INTEGER, last_solve_id INTEGER NOT NULL, updated_at REAL NOT NULL,"
                  " UNIQUE(session_name, cube_size, stat_key));"
                  "INSERT INTO stats_cache (session_name, cube_size, stat_key, stat_value,"
                  " last_solve_id, updated_at) VALUES ('', 0, 'best_mo3', 1900, 2, 1.0);");

    DatabaseManager db(DatabaseManager::TIMER_FILE, "timer");
    const auto solves = db.get_all_solves();
    ASSERT_EQ(solves.size(), 2u);
    EXPECT_EQ(solves[0].cube_size, 3);
    EXPECT_EQ(solves[1].time_ms, 2500);
    EXPECT_EQ(db.get_total_count("", 3), 2);
    EXPECT_EQ(db.get_cached_stat("", 0, "best_mo3"), (CachedStat{1900, 2, std::nullopt}));
    db.save_cached_stat("", 0, "best_mo3", 1800, 3, 2);
    EXPECT_EQ(db.get_cached_stat_start_id("", 0, "best_mo3"), 2);
}

TEST_F(DatabaseOpenTest, FileThatIsNotADatabaseIsAClearError)
{
    write_file(DatabaseManager::TIMER_FILE, QByteArray(4096, 'x'));
    try {
        DatabaseManager db(DatabaseManager::TIMER_FILE, "timer");
        FAIL() << "opened a file that is not a database";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains("not a database")) << e.what();
    }
    // The file is left as it was.
    EXPECT_EQ(read_file(DatabaseManager::TIMER_FILE), QByteArray(4096, 'x'));
}

TEST_F(DatabaseOpenTest, KindsChooseFilesAndTables)
{
    struct Case
    {
        QString kind;
        QString file;
        bool has_solves;
    };
    for (const Case& c : {Case{"timer", "timer_solves.db", true},
                          Case{"replay", "replay_data.db", false},
                          Case{"all", "timer_solves.db", true}}) {
        SCOPED_TRACE(c.kind.toStdString());
        QFile::remove(path(c.file));
        DatabaseManager db(std::nullopt, c.kind);
        EXPECT_EQ(db.file_name(), c.file);
        EXPECT_TRUE(QFile::exists(path(c.file)));
        bool has_solves = true;
        try {
            db.get_solve_count();
        } catch (const DatabaseError&) {
            has_solves = false;
        }
        EXPECT_EQ(has_solves, c.has_solves);
    }
    EXPECT_THROW(DatabaseManager(std::nullopt, "bogus"), DatabaseError);
}

TEST_F(DatabaseOpenTest, ConnectionUsesWriteAheadLogAndSurvivesReopen)
{
    DatabaseManager db(QStringLiteral("custom.db"), "timer");
    {
        SqliteStatement mode(db.connection(), "PRAGMA journal_mode");
        ASSERT_TRUE(mode.step());
        EXPECT_EQ(mode.text(0), "wal");
    }
    SolveData solve;
    solve.time_ms = 1234;
    db.add_solve(solve);
    db.close();
    EXPECT_FALSE(db.is_open());
    db._connect();
    EXPECT_EQ(db.get_solve_count(), 1);
}

}  // namespace
