#include "puzzle/nxn_cube_model.h"
#include "puzzle/scramble_manager.h"
#include "support/kestrune_test.h"

#include <QSet>
#include <QTest>

namespace {

// Receives the worker's signals the way the owners do: queued to this thread.
// (QSignalSpy records on the emitting thread and can miss a signal that arrives
// before its wait() starts.)
class Received : public QObject
{
public:
    explicit Received(ScrambleManager& manager)
    {
        connect(&manager, &ScrambleManager::scramble_ready, this,
                [this](const QString& scramble, const QString& key, const QStringList& stickers) {
                    ready.append({scramble, key, stickers});
                });
        connect(&manager, &ScrambleManager::error_occurred, this,
                [this](const QString& message) { errors.append(message); });
    }

    struct Result
    {
        QString scramble;
        QString key;
        QStringList stickers;
    };

    bool wait_for_ready(int count) { return QTest::qWaitFor([&] { return ready.size() >= count; }, 5000); }
    bool wait_for_error(int count) { return QTest::qWaitFor([&] { return errors.size() >= count; }, 5000); }

    QList<Result> ready;
    QStringList errors;
};

using ScrambleManagerTest = KestruneTest;

TEST_F(ScrambleManagerTest, LatestRequestWinsAndStateMatchesTheScramble)
{
    ScrambleManager manager;
    Received received(manager);
    manager.request(4);
    manager.request(5);  // before the worker wakes: replaces the 4
    manager.start();
    ASSERT_TRUE(received.wait_for_ready(1));
    QTest::qWait(100);  // a second result would have arrived by now
    ASSERT_EQ(received.ready.size(), 1);
    const auto& result = received.ready.front();
    EXPECT_EQ(result.key, "scramble_type_rnd");
    EXPECT_EQ(result.scramble.split(' ').size(), 60);
    ASSERT_EQ(result.stickers.size(), 6 * 25);
    NxNCubeModel cube(5);
    cube.apply_scramble(result.scramble);
    EXPECT_EQ(cube.state, result.stickers);

    // The loop goes on serving requests.
    manager.request(2);
    ASSERT_TRUE(received.wait_for_ready(2));
    EXPECT_EQ(received.ready.at(1).stickers.size(), 24);
    manager.stop();
    EXPECT_TRUE(manager.isFinished());
}

// The worker colours its states with what it was given; it never reads the
// settings object, which the GUI thread may be rewriting meanwhile.
TEST_F(ScrambleManagerTest, StatesTakeTheColoursTheWorkerWasGiven)
{
    const QMap<QString, QString> palette = {{"U", "#010101"}, {"L", "#020202"}, {"F", "#030303"},
                                            {"R", "#040404"}, {"B", "#050505"}, {"D", "#060606"}};
    ScrambleManager manager;
    Received received(manager);
    manager.set_colors(palette);
    manager.start();
    manager.request(3);
    ASSERT_TRUE(received.wait_for_ready(1));
    manager.stop();
    NxNCubeModel expected(3, palette);
    expected.apply_scramble(received.ready.front().scramble);
    EXPECT_EQ(received.ready.front().stickers, expected.state);
    EXPECT_EQ(QSet<QString>(expected.state.begin(), expected.state.end()).size(), 6);
}

TEST_F(ScrambleManagerTest, BadSizeComesBackAsAnError)
{
    ScrambleManager manager;
    Received received(manager);
    manager.start();
    manager.request(9);
    ASSERT_TRUE(received.wait_for_error(1));
    EXPECT_EQ(received.errors.front(), "Cube size must be between 2 and 7, got 9");
    manager.request(3);
    ASSERT_TRUE(received.wait_for_ready(1));
    EXPECT_EQ(received.ready.front().stickers.size(), 54);
}

TEST_F(ScrambleManagerTest, StopEndsASleepingWorker)
{
    ScrambleManager manager;
    manager.start();
    QTest::qWait(20);
    manager.stop();
    EXPECT_TRUE(manager.isFinished());
    manager.stop();  // twice is harmless
}

}  // namespace
