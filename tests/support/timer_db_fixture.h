#pragma once

#include "storage/database_manager.h"
#include "support/kestrune_test.h"

#include <memory>
#include <vector>

// A real timer database file in the test's own directory.
class TimerDbTest : public KestruneTest
{
protected:
    void SetUp() override
    {
        KestruneTest::SetUp();
        db = std::make_unique<DatabaseManager>(DatabaseManager::TIMER_FILE, QStringLiteral("timer"));
    }
    void TearDown() override
    {
        db.reset();
        KestruneTest::TearDown();
    }

    int64_t add(int64_t time_ms, Penalty penalty = Penalty::NONE,
                const QString& session = QStringLiteral("Main"), int cube_size = 3,
                double timestamp = 1700000000.0)
    {
        SolveData solve;
        solve.timestamp = timestamp;
        solve.time_ms = time_ms;
        solve.scramble = QStringLiteral("R U R' U'");
        solve.penalty = penalty;
        solve.session_name = session;
        solve.cube_size = cube_size;
        return db->add_solve(solve);
    }

    static std::vector<int64_t> ids_of(const std::vector<SolveData>& solves)
    {
        std::vector<int64_t> ids;
        for (const SolveData& s : solves)
            ids.push_back(s.id.value_or(-1));
        return ids;
    }

    static std::vector<int64_t> times_of(const std::vector<SolveData>& solves)
    {
        std::vector<int64_t> times;
        for (const SolveData& s : solves)
            times.push_back(s.time_ms);
        return times;
    }

    std::vector<int64_t> all_ids() { return ids_of(db->get_all_solves()); }

    std::unique_ptr<DatabaseManager> db;
};
