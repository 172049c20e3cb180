/*
 * Runs the rotation self-test worker without a dialog and checks its move lists, counts, error
 * texts and early stop. Each run goes through the fixture's run(), which collects the log and the
 * final result on the worker's thread and returns once that thread has ended; the tests read the
 * results after that. Broken turns and the early stop are set up on the worker before run(). The
 * broken turns apply wrong moves to the real cube model, so the checks themselves must notice the
 * damage.
 */
#include "puzzle/nxn_cube_model.h"
#include "support/kestrune_test.h"
#include "tools/rotation_debug_worker.h"

#include <QSignalSpy>

namespace {

// The collected fields are not reset between runs, so a test should call run() once.
class RotationDebugTest : public KestruneTest
{
protected:
    // Runs the worker to its end and keeps its log.
    void run(RotationDebugWorker& worker)
    {
        // Direct connections make these lambdas run on the worker's thread. The test thread blocks
        // in wait() without an event loop, so queued calls would not arrive in time. The fields
        // are read after wait() has returned, when the worker no longer writes to them.
        QObject::connect(&worker, &RotationDebugWorker::log_message, &worker,
                         [this](const QString& line) { log << line; }, Qt::DirectConnection);
        QObject::connect(&worker, &RotationDebugWorker::test_finished, &worker,
                         [this](bool ok, const QString& summary) {
                             success = ok;
                             this->summary = summary;
                             ++finished;
                         },
                         Qt::DirectConnection);
        worker.start();
        ASSERT_TRUE(worker.wait(120000));
    }

    QStringList log;
    bool success = false;
    QString summary;
    int finished = 0;
};

TEST_F(RotationDebugTest, MoveListsPerSize)
{
    const std::map<int, int> counts = {{2, 27}, {3, 72}, {4, 99}, {5, 153}, {6, 189}, {7, 225}};
    for (const auto& [size, count] : counts)
        EXPECT_EQ(RotationDebugWorker::moves_for_size(size).size(), count) << size;
    // The offsets pin the order of the groups: face turns from 0, wide turns from 18, lower-case
    // turns from 36, slices from 54 and a cube rotation at the end.
    const QStringList three = RotationDebugWorker::moves_for_size(3);
    EXPECT_EQ(three.mid(0, 4), (QStringList{"R", "R'", "R2", "L"}));
    EXPECT_EQ(three.mid(18, 2), (QStringList{"Rw", "Rw'"}));
    EXPECT_EQ(three.mid(36, 2), (QStringList{"r", "r'"}));
    EXPECT_EQ(three.mid(54, 3), (QStringList{"M", "M'", "M2"}));
    EXPECT_EQ(three.last(), "z2");
    EXPECT_TRUE(RotationDebugWorker::moves_for_size(5).contains("4Rw2"));
}

TEST_F(RotationDebugTest, TheModelPassesEveryCheckOnEverySize)
{
    RotationDebugWorker worker({2, 3, 4, 5, 6, 7});
    QSignalSpy progress(&worker, &RotationDebugWorker::progress_updated);
    run(worker);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(success);
    // Three checks for each move: 27 + 72 + 99 + 153 + 189 + 225 = 765 moves, times 3 is 2295.
    EXPECT_EQ(summary, "Passed: 2295, Failed: 0");
    EXPECT_EQ(worker.total_tests(), 2295);
    EXPECT_EQ(worker.passed(), 2295);
    EXPECT_EQ(progress.count(), 2295);
    EXPECT_TRUE(log.contains("📦 Testing 7x7x7 Cube"));
    EXPECT_TRUE(log.contains("   Generated 225 moves to test"));
    EXPECT_TRUE(log.contains("   ✅ Passed: 2295"));
    EXPECT_EQ(log.first(), QString(60, '='));
}

TEST_F(RotationDebugTest, BrokenTurnsAreReportedWithTheirTexts)
{
    RotationDebugWorker worker({3});
    worker.set_turn_function([](NxNCubeModel& cube, const QString& move) {
        if (move == "R'") {
            cube.apply_move("R");  // wrong direction
        } else if (move == "U") {
            cube.apply_move("U");
            cube.apply_move("D");  // turns a layer it must not
        } else {
            cube.apply_move(move);
        }
    });
    run(worker);
    EXPECT_FALSE(success);
    // With R' turning the same way as R, the pair adds up to a half turn.
    EXPECT_TRUE(worker.errors().contains("[3x3] Invertibility FAIL: R' + R != solved"))
        << worker.errors().join('\n').toStdString();
    // The extra D turn moves the bottom rows of the four side faces. At nine stickers a face these
    // are 15-17, 24-26, 33-35 and 42-44; the text stops after ten indices, at 42.
    EXPECT_TRUE(worker.errors().contains(
        "[3x3] Independence FAIL: U - Unexpected sticker changes at indices: "
        "[15, 16, 17, 24, 25, 26, 33, 34, 35, 42]"))
        << worker.errors().join('\n').toStdString();
    EXPECT_TRUE(worker.errors().contains("[3x3] Invertibility FAIL: U + U' != solved"));
    EXPECT_EQ(worker.failed(), worker.errors().size());
    EXPECT_EQ(summary, QStringLiteral("Passed: %1, Failed: %2").arg(worker.passed()).arg(worker.failed()));
    EXPECT_TRUE(log.contains("      ❌ [3x3] Invertibility FAIL: R' + R != solved"));
    EXPECT_TRUE(log.contains("❌ Failed Tests Details:"));
}

TEST_F(RotationDebugTest, LongErrorListsAreCutAtFifty)
{
    RotationDebugWorker worker({2});
    // Every move becomes R, so a move followed by its inverse is a half turn and all 27
    // invertibility checks fail. Wrong layers add enough failures to pass fifty.
    worker.set_turn_function([](NxNCubeModel& cube, const QString&) { cube.apply_move("R"); });
    run(worker);
    const int shown = static_cast<int>(std::count_if(log.begin(), log.end(), [](const QString& l) {
        return l.startsWith("   • ");
    }));
    EXPECT_EQ(shown, 50);
    EXPECT_GT(worker.failed(), 50);
    EXPECT_TRUE(log.contains(QStringLiteral("   ... and %1 more errors").arg(worker.failed() - 50)));
}

TEST_F(RotationDebugTest, StoppingLeavesTheRestUncounted)
{
    RotationDebugWorker worker({2, 3, 4});
    QObject::connect(&worker, &RotationDebugWorker::progress_updated, &worker,
                     [&worker](int done, int) {
                         // The 2x2x2 takes 81 checks, so report 91 is the tenth on the 3x3x3. The
                         // direct connection calls abort() on the worker's thread during the
                         // report, before another check can start.
                         if (done == 27 * 3 + 10)  // inside the 3x3x3
                             worker.abort();
                     },
                     Qt::DirectConnection);
    run(worker);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(success);  // nothing failed
    EXPECT_EQ(worker.total_tests(), 3 * (27 + 72 + 99));
    EXPECT_EQ(worker.passed(), 27 * 3 + 10);
    EXPECT_TRUE(log.contains("⚠️ Test aborted by user"));
    EXPECT_FALSE(log.contains("📦 Testing 4x4x4 Cube"));
}

}  // namespace
