// A process storing solves is killed with SIGKILL at random moments: every
// solve it was told had been stored is there after reopening, and the file is
// whole.
#include "support/timer_db_fixture.h"

#include <QProcess>
#include <QTest>

#include <random>

namespace {

using DurabilityTest = KestruneTest;

TEST_F(DurabilityTest, AcknowledgedSolvesSurviveSigkill)
{
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> delay_ms(20, 250);
    QMap<int64_t, int64_t> acknowledged;  // id -> time
    long long next = 1;
    for (int kill = 0; kill < 8; ++kill) {
        QProcess writer;
        writer.start(QStringLiteral(DURABILITY_WRITER), {path(DatabaseManager::TIMER_FILE), QString::number(next)});
        ASSERT_TRUE(writer.waitForStarted(5000));
        QTest::qWait(delay_ms(rng));
        writer.kill();  // SIGKILL
        writer.waitForFinished(5000);
        for (const QByteArray& line : writer.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 2)
                continue;  // the line being written when the kill came
            acknowledged.insert(parts[0].toLongLong(), parts[1].toLongLong());
            next = std::max(next, parts[1].toLongLong() + 1);
        }
    }
    ASSERT_GT(acknowledged.size(), 50) << "the writer barely ran";

    DatabaseManager db(DatabaseManager::TIMER_FILE, QStringLiteral("timer"));
    SqliteStatement check(db.connection(), QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), "ok");
    QMap<int64_t, int64_t> stored;
    for (const SolveData& s : db.get_all_solves())
        stored.insert(*s.id, s.time_ms);
    for (auto it = acknowledged.begin(); it != acknowledged.end(); ++it)
        ASSERT_EQ(stored.value(it.key(), -1), it.value()) << "solve " << it.key() << " was lost";
}

}  // namespace
