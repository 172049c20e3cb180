// The random-state generator for real: Node with the scrambler's packages.
#include "puzzle/node_scrambler.h"
#include "puzzle/nxn_cube_model.h"
#include "puzzle/scramble_generator.h"
#include "puzzle/scramble_manager.h"
#include "support/kestrune_test.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace {

// Fixture for tests that run a real Node process. ScrambleGenerator keeps its components in static
// state, so what plug() installs there outlives the call and has to be taken out again.
class NodeScramblerTest : public KestruneTest
{
protected:
    void TearDown() override
    {
        ScrambleGenerator::set_components(nullptr, nullptr);
        KestruneTest::TearDown();
    }

    // The script of the source tree on the Node of PATH.
    static NodeScrambler::Options found()
    {
        const auto options = NodeScrambler::locate(QCoreApplication::applicationDirPath());
        // ADD_FAILURE marks the test failed but lets it run on, since an ASSERT cannot be used in
        // a function that returns a value. The caller then gets default options.
        if (!options)
            ADD_FAILURE() << "node or the scrambler's packages are missing (make test installs them)";
        return options.value_or(NodeScrambler::Options{});
    }

    std::shared_ptr<NodeScrambler> plug(const NodeScrambler::Options& options)
    {
        auto generator = std::make_shared<NodeScrambler>(options);
        generator->start();
        // Waits before installing, so that the start-up of Node is over when a test makes its
        // first request.
        EXPECT_TRUE(generator->wait_ready(30000));
        ScrambleGenerator::set_components(nullptr, generator);
        return generator;
    }

    // A stand-in script in the test's directory.
    NodeScrambler::Options fake(const QByteArray& source, int timeout_ms = 20000)
    {
        write_file("fake.mjs", source);
        // Only the script and the time limit are replaced; the other options stay as located.
        NodeScrambler::Options options = found();
        options.script = path("fake.mjs");
        options.answer_timeout_ms = timeout_ms;
        return options;
    }
};

TEST_F(NodeScramblerTest, EveryPuzzleGetsARandomStateScrambleOfItsKind)
{
    const auto generator = plug(found());
    // The special puzzles are waited for by name, so the requests for them further down find a
    // scramble already buffered.
    for (const QString puzzle : {"square1", "skewb", "pyraminx"})
        ASSERT_TRUE(QTest::qWaitFor([&] { return generator->buffered(puzzle) > 0; }, 30000)) << puzzle.toStdString();

    for (int size = 2; size <= 7; ++size) {
        SCOPED_TRACE(size);
        const auto [scramble, key] = ScrambleGenerator::generate_with_type(std::nullopt, size);
        EXPECT_EQ(key, QStringLiteral("scramble_type_random_state_%1").arg(QString::number(size).repeated(3)));
        const QStringList tokens = scramble.split(' ');
        // A random 2x2x2 state can have a short solution, hence the lower floor of 4 tokens.
        EXPECT_GE(tokens.size(), size == 2 ? 4 : 15);
        // Every token is a move the model turns; none is dropped as unknown.
        for (const QString& token : tokens)
            EXPECT_TRUE(NxNCubeModel::parse_move(token).is_move()) << token.toStdString();
        NxNCubeModel cube(size);
        cube.apply_scramble(scramble);
        EXPECT_FALSE(cube.is_solved());
    }

    struct Special
    {
        QString puzzle;
        QString token;  // what every token must look like
    };
    // A square1 token is a pair such as (3,-1) or a lone slash. The pair holds no space, so
    // split(' ') keeps it whole.
    const std::vector<Special> specials = {
        {"square1", R"(\(-?\d,-?\d\)|/)"},
        {"skewb", "[ULRB]'?"},
        {"pyraminx", "[ULRBulrb]'?"},
    };
    for (const Special& s : specials) {
        SCOPED_TRACE(s.puzzle.toStdString());
        // The puzzle name takes precedence over the size 3 passed beside it: the key carries the
        // name and no size.
        const auto [scramble, key] = ScrambleGenerator::generate_with_type(std::nullopt, 3, s.puzzle);
        EXPECT_EQ(key, "scramble_type_" + s.puzzle);
        // The parentheses make ^ and $ bind the whole alternation. Without them the square1
        // pattern would accept any token that starts with a pair or ends with a slash.
        const QRegularExpression token(QStringLiteral("^(%1)$").arg(s.token));
        const QStringList tokens = scramble.split(' ');
        EXPECT_GE(tokens.size(), 5);
        for (const QString& t : tokens)
            EXPECT_TRUE(token.match(t).hasMatch()) << t.toStdString() << " in " << scramble.toStdString();
    }
}

TEST_F(NodeScramblerTest, ScrambleManagerCarriesTheStateOfARandomStateScramble)
{
    plug(found());
    ScrambleManager manager;
    manager.start();
    QObject receiver;
    QString text;
    QString key;
    QStringList stickers;
    // The queued connection runs the lambda in the thread of the receiver, while qWaitFor
    // processes events, and not in the worker. That is why text, key and stickers need no lock.
    QObject::connect(&manager, &ScrambleManager::scramble_ready, &receiver,
                     [&](const QString& t, const QString& k, const QStringList& s) {
                         text = t;
                         key = k;
                         stickers = s;
                     }, Qt::QueuedConnection);
    manager.request(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, 30000));
    manager.stop();
    EXPECT_EQ(key, "scramble_type_random_state_333");
    // The expected stickers are worked out independently, by applying the received text to a
    // solved cube; 54 is six faces of nine.
    NxNCubeModel cube(3);
    cube.apply_scramble(text);
    EXPECT_EQ(stickers, cube.state);
    EXPECT_EQ(stickers.size(), 54);
}

TEST_F(NodeScramblerTest, KilledScriptFallsBackThenRestartsAfterTheInterval)
{
    // Long enough that even a slow machine kills the script well inside it.
    NodeScrambler::Options options = found();
    options.restart_interval_ms = 10000;
    // Started before the process is, so it never reads less than the time since that start. While
    // it is below the interval, the interval has not run out for the process either.
    QElapsedTimer since_start;
    since_start.start();
    const auto generator = plug(options);
    EXPECT_EQ(ScrambleGenerator::generate_with_type(std::nullopt, 2).second, "scramble_type_random_state_222");
    const qint64 pid = generator->process_id();
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return generator->process_id() == 0; }, 5000));

    {
        // Started less than the interval ago: no new process yet, random moves at once.
        CapturedStdout out;
        const auto [scramble, key] = ScrambleGenerator::generate_with_type(std::nullopt, 3);
        EXPECT_EQ(key, "scramble_type_rnd");
        EXPECT_EQ(scramble.split(' ').size(), 21);
        EXPECT_TRUE(out.text().startsWith("Random-state scramble failed for 3x3x3: the scrambler"));
        EXPECT_EQ(generator->process_id(), 0);
    }
    // Confirms that the block above ran within the interval, and keeps the wait below positive:
    // with 3000 ms gone it lasts 10000 + 200 - 3000 = 7200 ms.
    ASSERT_LT(since_start.elapsed(), options.restart_interval_ms);
    QTest::qWait(static_cast<int>(options.restart_interval_ms + 200 - since_start.elapsed()));
    EXPECT_EQ(ScrambleGenerator::generate_with_type(std::nullopt, 2).second, "scramble_type_random_state_222");
    EXPECT_GT(generator->process_id(), 0);
    EXPECT_NE(generator->process_id(), pid);
}

TEST_F(NodeScramblerTest, GarbageSilenceAndEarlyExitAreFailuresWithAFallback)
{
    struct Case
    {
        const char* name;
        QByteArray script;
        QString error;
    };
    // Opens the line handler without closing it, so each script below must end with the closing
    // brackets. An answer repeats the id of its request.
    const QByteArray reader = "import { createInterface } from 'node:readline';\n"
                              "createInterface({ input: process.stdin }).on('line', (line) => {\n"
                              "  const { id } = JSON.parse(line);\n";
    // The first script prints a line that is not JSON before its answer. The expected error is
    // about the missing scramble, so the noise has to be skipped and not reported. In the second
    // script two spaces count as empty.
    const std::vector<Case> cases = {
        {"noise and an answer without a scramble",
         reader + "  console.log('not json'); console.log(JSON.stringify({ id, nonsense: 1 }));\n});\n",
         "the scrambler gave an answer without a scramble"},
        {"an empty scramble", reader + "  console.log(JSON.stringify({ id, scramble: '  ' }));\n});\n",
         "the scrambler gave an empty scramble"},
        {"silence", reader + "});\n", "no answer within 0.5 s"},
        {"exit", reader + "  process.exit(3);\n});\n", "the scrambler exited with code 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One generator per case, gone before the next case overwrites fake.mjs. Unlike plug(),
        // nothing calls start() here, so the script has to come up without it. The 500 ms limit
        // appears as 0.5 s in the expected text.
        NodeScrambler generator(fake(c.script, 500));
        try {
            generator.generate("333");
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.error);
        }
    }
    // Through the generator: the console line and random moves, never an empty scramble.
    ScrambleGenerator::set_components(nullptr, std::make_shared<NodeScrambler>(fake(reader + "});\n", 300)));
    CapturedStdout out;
    const auto [scramble, key] = ScrambleGenerator::generate_with_type(std::nullopt, 4);
    EXPECT_EQ(key, "scramble_type_rnd");
    EXPECT_EQ(scramble.split(' ').size(), 40);
    EXPECT_EQ(out.text(), "Random-state scramble failed for 4x4x4: no answer within 0.3 s\n");
}

TEST_F(NodeScramblerTest, StoppingAWorkerAbandonsTheRequestItWaitsFor)
{
    // A script that never answers: the worker would wait out the whole bound.
    const QByteArray silent = "import { createInterface } from 'node:readline';\n"
                              "createInterface({ input: process.stdin }).on('line', () => {});\n";
    // The 20 s limit is far beyond the pause below, so the request is still open when the worker
    // is told to stop.
    ScrambleGenerator::set_components(nullptr, std::make_shared<NodeScrambler>(fake(silent, 20000)));
    ScrambleManager manager;
    QObject receiver;
    int results = 0;
    int errors = 0;
    QObject::connect(&manager, &ScrambleManager::scramble_ready, &receiver, [&] { ++results; }, Qt::QueuedConnection);
    QObject::connect(&manager, &ScrambleManager::error_occurred, &receiver, [&] { ++errors; }, Qt::QueuedConnection);
    manager.start();
    CapturedStdout out;
    manager.request(4);
    QTest::qWait(300);  // the worker is now waiting for the script
    QElapsedTimer stopping;
    stopping.start();
    manager.stop();
    EXPECT_TRUE(manager.isFinished());
    EXPECT_LT(stopping.elapsed(), ScrambleManager::STOP_WAIT_MS);
    // Runs the event loop once more: a result or error queued just before the stop would only now
    // reach the counters.
    QTest::qWait(50);
    // Nobody wants a scramble any more: no fallback, no result, no error line.
    EXPECT_EQ(results, 0);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(out.text(), "");
}

}  // namespace
