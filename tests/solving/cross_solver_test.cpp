/*
 * Checks the cross solver from the sticker model up: the breadth-first table of cross states, the
 * hints searched from it, and the thread that builds and caches the table. Tests of the search
 * share one table and one engine, built on first use; a test that damages a table works on a copy.
 * Hints are replayed on the sticker model and judged by its stickers, so the table does not vouch
 * for itself. Scrambles come from fixed seeds and repeat from run to run. The builder tests need
 * the Qt event loop, because the thread's signals arrive through it.
 */
#include "solving/cross_hint_cube_model.h"
#include "solving/cross_solver_engine.h"
#include "solving/cross_table_builder.h"

#include "puzzle/cube_model.h"
#include "support/kestrune_test.h"

#include <QFile>
#include <QCoreApplication>

#include <zlib.h>

#include <array>
#include <atomic>
#include <random>

namespace {

// One table for the whole suite: building it is the slow part of a test.
const CrossTables& built_tables()
{
    // The lambda runs on the first call; later calls return the same object. Its flag stays false,
    // so nothing cuts the build short.
    static const CrossTables tables = [] {
        std::atomic<bool> aborted{false};
        return *CrossTableBuilder::build_tables(aborted);
    }();
    return tables;
}

const CrossSolverEngine& engine()
{
    static const CrossSolverEngine solver(built_tables());
    return solver;
}

QStringList random_scramble(std::mt19937& rng, int length)
{
    QStringList moves;
    int last = -1;
    while (moves.size() < length) {
        // The output of mt19937 is fixed by the standard and a plain remainder keeps it so; a
        // library distribution could give another scramble for the same seed.
        const int m = static_cast<int>(rng() % CrossSolverEngine::MOVE_COUNT);
        // Three turns in a row share a group: 4 / 3 and 5 / 3 are both 1, so 5 right after 4 is
        // drawn again. The list grows on accepted draws alone and still reaches its full length.
        if (m / 3 == last)
            continue;
        last = m / 3;
        moves << QString::fromLatin1(CrossSolverEngine::MOVES_STR[static_cast<size_t>(m)]);
    }
    return moves;
}

CrossHintCubeModel scrambled(const QStringList& moves)
{
    CrossHintCubeModel model;
    for (const QString& move : moves)
        EXPECT_TRUE(model.apply_move(move)) << move.toStdString();
    return model;
}

// The cross read straight off the stickers: the four D edges show the D
// centre's colour below and their side centre's colour beside.
bool down_cross_solved(const CrossHintCubeModel& m)
{
    // A face has nine stickers, centre at offset 4. D starts at 45, so its edges are 46, 48, 50
    // and 52; on a side face the sticker beside D is three after the centre, as 25 after 22.
    // Comparing with centres keeps this true after whole-cube rotations.
    const int d = m.get_color(49);
    return m.get_color(46) == d && m.get_color(48) == d && m.get_color(50) == d && m.get_color(52) == d
        && m.get_color(25) == m.get_color(22) && m.get_color(34) == m.get_color(31)
        && m.get_color(43) == m.get_color(40) && m.get_color(16) == m.get_color(13);
}

int y_turns(const QString& y_setup)
{
    return y_setup == "y" ? 1 : y_setup == "y'" ? 3 : y_setup == "y2" ? 2 : 0;
}

}  // namespace

TEST(CrossHintCubeModel, TurnsLikeTheColourStringCube)
{
    std::mt19937 rng(7);
    // The random part draws from MOVES_STR alone; the appended moves bring in rotations, a wide
    // turn and slices, which move the centres too.
    const QStringList moves = random_scramble(rng, 40) + QStringList{"x", "Rw'", "M2", "y'", "S", "z2", "E'"};
    CubeModel reference;
    CrossHintCubeModel model;
    for (const QString& move : moves) {
        reference.apply_move(move);
        model.apply_move(move);
    }
    const auto colours = CubeModel::get_colors();
    for (int i = 0; i < CrossHintCubeModel::STICKERS; ++i)
        ASSERT_EQ(colours.value(CubeModel::FACE_ORDER[model.get_color(i)]), reference.state[i]) << "sticker " << i;

    CrossHintCubeModel untouched = model.clone();
    // A refused move must leave the stickers as they were, for an unknown name and for an empty
    // one.
    EXPECT_FALSE(untouched.apply_move("Q"));
    EXPECT_FALSE(untouched.apply_move(""));
    EXPECT_EQ(untouched.stickers(), model.stickers());
}

TEST(CrossSignature, FollowsTheModelThroughEveryTurn)
{
    EXPECT_EQ(CrossSolverEngine::get_signature(CrossHintCubeModel()), CrossSolverEngine::SOLVED_SIGNATURE);
    std::mt19937 rng(11);
    CrossHintCubeModel model;
    CrossSignature signature = CrossSolverEngine::SOLVED_SIGNATURE;
    for (int step = 0; step < 300; ++step) {
        const int m = static_cast<int>(rng() % CrossSolverEngine::MOVE_COUNT);
        model.apply_move(QString::fromLatin1(CrossSolverEngine::MOVES_STR[static_cast<size_t>(m)]));
        signature = CrossSolverEngine::apply_to_signature(signature, m);
        // get_signature returns an optional, and an empty one differs from any value, so a cube
        // without a signature fails here too.
        ASSERT_EQ(CrossSolverEngine::get_signature(model), signature) << "step " << step;
    }
}

TEST(CrossTable, HasTheKnownDistanceHistogramAndPassesItsOwnChecks)
{
    const CrossTables& tables = built_tables();
    ASSERT_EQ(tables.signatures.size(), size_t(CrossSolverEngine::STATE_COUNT));
    std::array<int, 9> histogram{};
    for (uint8_t d : tables.distances) {
        // This guards the next line: a distance of 9 would write past the nine counters.
        ASSERT_LE(d, 8);
        ++histogram[d];
    }
    // The counts add up to 190080 states: 12 * 11 * 10 * 9 places for four edges times 2^4 flips.
    // Fifteen of the eighteen turns leave the solved cross; the three U turns do not touch it.
    EXPECT_EQ(histogram, (std::array<int, 9>{1, 15, 158, 1394, 9809, 46381, 97254, 34966, 102}));
    EXPECT_EQ(tables.signatures[0], CrossSolverEngine::SOLVED_SIGNATURE);
    // Breadth-first numbering: distances never fall along the state numbers.
    EXPECT_TRUE(std::is_sorted(tables.distances.begin(), tables.distances.end()));
    EXPECT_TRUE(CrossSolverEngine::tables_are_consistent(tables));
}

TEST(CrossTable, ConsistencyCheckRejectsTablesThatWouldMisleadTheSearch)
{
    struct Case
    {
        const char* name;
        std::function<void(CrossTables&)> damage;
    };
    // Several of these pass a plain range check and need a real comparison. Swapping two
    // successors of state 500 keeps both valid; state 150000 truly lies at distance 6, as states
    // 57758 to 155011 do; state 3 is one turn from solved.
    const std::vector<Case> cases = {
        {"successor out of range", [](CrossTables& t) { t.successors[1234] = CrossSolverEngine::STATE_COUNT + 5; }},
        {"negative successor", [](CrossTables& t) { t.successors[77] = -1; }},
        {"successor to the wrong state", [](CrossTables& t) { std::swap(t.successors[18 * 500], t.successors[18 * 500 + 1]); }},
        {"distance too small", [](CrossTables& t) { t.distances[150000] = 2; }},
        {"distance too large", [](CrossTables& t) { t.distances.back() = 9; }},
        {"second solved state", [](CrossTables& t) { t.distances[3] = 0; }},
        {"repeated signature", [](CrossTables& t) { t.signatures[10] = t.signatures[11]; }},
        {"invalid signature", [](CrossTables& t) { t.signatures[10][0] = 12; }},
        {"short table", [](CrossTables& t) { t.distances.pop_back(); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the damage from adding up and leaves the shared table
        // whole.
        CrossTables tables = built_tables();
        c.damage(tables);
        EXPECT_FALSE(CrossSolverEngine::tables_are_consistent(tables)) << c.name;
    }
}

TEST(CrossScore, MatchesTheWorkedExamples)
{
    struct Case
    {
        QString moves;
        int score;
    };
    // Lower is better, since the solver keeps the smallest score. The pairs show why rotation
    // matters: F2 D B scores 63, but turned by y it is L2 D R at 27; L' U' L drops from 6 to -10
    // as R' U' R.
    const std::vector<Case> cases = {
        {"R U R'", -10}, {"F2 D B", 63}, {"L2 D R", 27}, {"L' U' L", 6}, {"R' U' R", -10},
        // Half turns make no trigger; an R-U pair still eases.
        {"R U2 R", 33 - 18 - 10},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrossSolverEngine::score_moves(c.moves.split(' ', Qt::SkipEmptyParts)), c.score) << c.moves.toStdString();
    // One y turn carries the front face to the left, so F becomes L and B becomes R, while U and D
    // and the turn amounts stay. Three turns are the inverse: F becomes R and R becomes B.
    EXPECT_EQ(CrossSolverEngine::rotate_y({"F2", "D", "B"}, 1), (QStringList{"L2", "D", "R"}));
    EXPECT_EQ(CrossSolverEngine::rotate_y({"L'", "U'", "L"}, 2), (QStringList{"R'", "U'", "R"}));
    EXPECT_EQ(CrossSolverEngine::rotate_y({"R", "F'", "U2"}, 3), (QStringList{"B", "R'", "U2"}));
}

TEST(CrossNormalForm, ListsCommutingOppositeTurnsOnce)
{
    // Opposite faces share no piece, so their order does not matter and both lists must give one
    // form. Adjacent faces do share pieces, so their order has to survive.
    EXPECT_EQ(CrossSolverEngine::normal_form({"U", "D"}), CrossSolverEngine::normal_form({"D", "U"}));
    EXPECT_EQ(CrossSolverEngine::normal_form({"F", "R'", "L2", "B"}), CrossSolverEngine::normal_form({"F", "L2", "R'", "B"}));
    EXPECT_NE(CrossSolverEngine::normal_form({"R", "U"}), CrossSolverEngine::normal_form({"U", "R"}));
    EXPECT_NE(CrossSolverEngine::normal_form({"F", "R"}), CrossSolverEngine::normal_form({"R", "F"}));
}

TEST(CrossSolver, SolvedAndOneMoveCubes)
{
    // Five hints with one extra move are asked for, yet a solved cross gives the marker alone, not
    // detours that leave it and return.
    const auto solved = engine().solve_all_colors(CrossHintCubeModel(), 5, 1);
    ASSERT_EQ(solved.size(), 6u);
    ASSERT_EQ(solved[0].solutions.size(), 1);
    EXPECT_EQ(solved[0].solutions[0].solution, "(Already Solved)");
    EXPECT_EQ(solved[0].solutions[0].score, 0);
    EXPECT_EQ(solved[0].solutions[0].converted_solution, "");
    EXPECT_EQ(solved[0].solutions[0].y_setup, "");

    const auto after_r = engine().solve_all_colors(scrambled({"R"}), 5, 0);
    ASSERT_FALSE(after_r[0].solutions.isEmpty());
    EXPECT_EQ(after_r[0].solutions[0].solution, "R'");
    EXPECT_EQ(after_r[0].solutions[0].move_count, 1);

    const QStringList labels = {"Yellow (Down)", "White (Up)", "Green (Front)", "Blue (Back)", "Red (Right)", "Orange (Left)"};
    // Each setup brings the named face down: x' tips the front down, x the back, z the right and
    // z' the left. The results come in this fixed order.
    const QStringList setups = {"", "x2", "x'", "x", "z", "z'"};
    const QStringList hexes = {"#FFFF00", "#FFFFFF", "#00FF00", "#0000FF", "#FF0000", "#FFA500"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(after_r[static_cast<size_t>(i)].color, labels[i]);
        EXPECT_EQ(after_r[static_cast<size_t>(i)].setup, setups[i]);
        EXPECT_EQ(after_r[static_cast<size_t>(i)].color_hex, hexes[i]);
    }
}

TEST(CrossSolver, EveryHintSolvesItsCrossWithinTheDepthAndIsRankedAndClean)
{
    std::mt19937 rng(2026);
    for (int round = 0; round < 40; ++round) {
        const QStringList scramble = random_scramble(rng, 25);
        const int hints = 1 + round % 6;
        const int extra = round % 3;
        const CrossHintCubeModel model = scrambled(scramble);
        const auto results = engine().solve_all_colors(model, hints, extra);
        for (const CrossColorResult& colour : results) {
            CrossHintCubeModel set_up = model.clone();
            if (!colour.setup.isEmpty())
                set_up.apply_move(colour.setup);
            const int needed = engine().distance(engine().state_of(*CrossSolverEngine::get_signature(set_up)));
            ASSERT_FALSE(colour.solutions.isEmpty()) << scramble.join(" ").toStdString() << " / " << colour.color.toStdString() << " hints " << hints << " extra " << extra << " d " << needed;
            ASSERT_LE(colour.solutions.size(), hints);
            QSet<QString> normal_forms;
            for (qsizetype i = 0; i < colour.solutions.size(); ++i) {
                const CrossSolution& hint = colour.solutions[i];
                const QStringList moves = hint.solution.split(' ');
                const std::string where = scramble.join(' ').toStdString() + " / " + colour.color.toStdString() + " / "
                    + hint.solution.toStdString();
                EXPECT_GE(moves.size(), needed) << where;
                EXPECT_LE(moves.size(), needed + extra) << where;
                EXPECT_EQ(hint.move_count, moves.size()) << where;
                EXPECT_EQ(hint.setup, colour.setup);

                // As found, and as turned after its y rotation, it solves the cross.
                CrossHintCubeModel found = set_up.clone();
                // found takes the hint as searched; rotated first turns the cube by y_setup and
                // then takes converted_solution. Both must end with the same cross solved.
                CrossHintCubeModel rotated = set_up.clone();
                if (!hint.y_setup.isEmpty())
                    rotated.apply_move(hint.y_setup);
                for (qsizetype k = 0; k < moves.size(); ++k) {
                    const CrossSignature before = *CrossSolverEngine::get_signature(found);
                    found.apply_move(moves[k]);
                    // A turn that moves none of the four cross edges could be dropped, so the
                    // signature has to change at each step.
                    EXPECT_NE(*CrossSolverEngine::get_signature(found), before) << "wasted turn in " << where;
                    if (k > 0) {
                        const QChar a = moves[k - 1].at(0);
                        const QChar b = moves[k].at(0);
                        EXPECT_NE(a, b) << where;
                        // Of two opposite turns in a row just one order may appear: U D passes, D
                        // U does not. This stops one solution from being listed twice.
                        EXPECT_FALSE((a == 'D' && b == 'U') || (a == 'R' && b == 'L') || (a == 'B' && b == 'F')) << where;
                    }
                }
                for (const QString& move : hint.converted_solution.split(' '))
                    rotated.apply_move(move);
                EXPECT_TRUE(down_cross_solved(found)) << where;
                EXPECT_TRUE(down_cross_solved(rotated)) << where;

                // The rotation kept is the first of the lowest scores.
                EXPECT_EQ(hint.converted_solution, CrossSolverEngine::rotate_y(moves, y_turns(hint.y_setup)).join(' '));
                int best = CrossSolverEngine::score_moves(moves);
                for (int turns : {1, 3, 2})
                    best = std::min(best, CrossSolverEngine::score_moves(CrossSolverEngine::rotate_y(moves, turns)));
                EXPECT_EQ(hint.score, best) << where;
                // The order 0, 1, 3, 2 decides ties: each rotation tried before the kept one must
                // score strictly higher. If y and y2 alone tied for lowest, y would have to be
                // kept.
                for (int turns : {0, 1, 3, 2}) {
                    if (turns == y_turns(hint.y_setup))
                        break;
                    EXPECT_GT(CrossSolverEngine::score_moves(CrossSolverEngine::rotate_y(moves, turns)), hint.score) << where;
                }

                normal_forms.insert(CrossSolverEngine::normal_form(moves));
                EXPECT_EQ(normal_forms.size(), i + 1) << "duplicate " << where;
                if (i > 0) {
                    const CrossSolution& before = colour.solutions[i - 1];
                    EXPECT_LE(std::pair(before.score, before.move_count), std::pair(hint.score, hint.move_count)) << where;
                }
            }
        }
    }
}

TEST(CrossSolver, TheDeepestStatesNeedEightMoves)
{
    const CrossTables& tables = built_tables();
    const int deepest = CrossSolverEngine::STATE_COUNT - 1;
    ASSERT_EQ(tables.distances[deepest], 8);
    // Walk down the distances to the solved cross, then undo that walk.
    QStringList solve;
    // From a state at distance d some turn leads to d - 1, so each pass takes the first one that
    // comes closer and the walk ends at 0 after eight turns.
    for (int state = deepest; tables.distances[static_cast<size_t>(state)] > 0;) {
        for (int m = 0; m < CrossSolverEngine::MOVE_COUNT; ++m) {
            // Successors lie in one flat array, 18 to a state: state 500, turn 1 is entry 9001.
            const int next = tables.successors[static_cast<size_t>(state) * 18 + static_cast<size_t>(m)];
            if (tables.distances[static_cast<size_t>(next)] < tables.distances[static_cast<size_t>(state)]) {
                solve << QString::fromLatin1(CrossSolverEngine::MOVES_STR[static_cast<size_t>(m)]);
                state = next;
                break;
            }
        }
    }
    ASSERT_EQ(solve.size(), 8);
    // Undoing the walk from a solved cube lands on the deepest state, this time as stickers on a
    // model.
    const QStringList scramble = CubeModel::get_reverse_scramble(solve.join(' ')).split(' ');
    const auto results = engine().solve_all_colors(scrambled(scramble), 5, 0);
    ASSERT_FALSE(results[0].solutions.isEmpty());
    for (const CrossSolution& hint : results[0].solutions)
        EXPECT_EQ(hint.move_count, 8) << hint.solution.toStdString();
}

TEST(CrossSolver, SlicesThatMoveTheCentresStillGiveWorkingHints)
{
    // The cross edges are named by the centres where they are now.
    CrossHintCubeModel sliced = scrambled({"M", "E", "S"});
    const auto results = engine().solve_all_colors(sliced, 3, 1);
    EXPECT_EQ(results.size(), 6u);
    for (const CrossColorResult& colour : results) {
        EXPECT_FALSE(colour.solutions.isEmpty()) << colour.color.toStdString();
        for (const CrossSolution& hint : colour.solutions) {
            CrossHintCubeModel check = sliced.clone();
            if (!colour.setup.isEmpty())
                check.apply_move(colour.setup);
            // The marker is not a list of turns; when it is given, the cross must already be
            // solved after the setup.
            if (!hint.is_solved_marker()) {
                for (const QString& move : hint.solution.split(' '))
                    check.apply_move(move);
            }
            EXPECT_TRUE(down_cross_solved(check)) << colour.color.toStdString();
        }
    }
}

namespace {

QByteArray gunzip_file(const QString& path)
{
    QByteArray out;
    gzFile file = gzopen(QFile::encodeName(path).constData(), "rb");
    char chunk[1 << 16];
    int got = 0;
    while ((got = gzread(file, chunk, sizeof chunk)) > 0)
        out.append(chunk, got);
    gzclose(file);
    return out;
}

void gzip_file(const QString& path, const QByteArray& content)
{
    // Level 1 compresses fastest, which counts because each patched case packs the whole table
    // again.
    gzFile file = gzopen(QFile::encodeName(path).constData(), "wb1");
    gzwrite(file, content.constData(), static_cast<unsigned>(content.size()));
    gzclose(file);
}

struct BuilderRun
{
    QList<QPair<int, QString>> progress;
    CrossEngineHandle engine;
    bool done = false;
};

// Runs one builder to its end and collects what it reports. Slots are connected before the start
// so that no signal is missed, and the abort comes before it so that the thread sees the flag from
// the outset.
BuilderRun run_builder(const QString& path, bool abort_first = false)
{
    BuilderRun result;
    CrossTableBuilder builder(path);
    QObject::connect(&builder, &CrossTableBuilder::progress, &builder,
                     [&](int percent, const QString& text) { result.progress.append({percent, text}); });
    QObject::connect(&builder, &CrossTableBuilder::done, &builder, [&](CrossEngineHandle engine) {
        result.done = true;
        result.engine = std::move(engine);
    });
    if (abort_first)
        builder.abort();
    builder.start();
    // This blocks without running the event loop, so signals wait in the queue of the thread that
    // made the builder. They must be delivered while the builder and result still exist.
    EXPECT_TRUE(builder.wait(30000));
    // The thread's queued signals are delivered here.
    QCoreApplication::processEvents();
    return result;
}

}  // namespace

class CrossTableCache : public KestruneTest
{
};

TEST_F(CrossTableCache, RoundTripsAndRejectsDamagedTruncatedOrForeignFiles)
{
    const QString file = path("cross.gz");
    ASSERT_TRUE(CrossTableBuilder::write_cache(file, built_tables()));
    const std::optional<CrossTables> read = CrossTableBuilder::read_cache(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->signatures, built_tables().signatures);
    EXPECT_EQ(read->successors, built_tables().successors);
    EXPECT_EQ(read->distances, built_tables().distances);
    const QByteArray good = read_file("cross.gz");
    const QByteArray content = gunzip_file(file);

    struct Case
    {
        const char* name;
        std::function<void()> make;
    };
    auto patched = [&](qsizetype at, QByteArray bytes) {
        // at and bytes are copied because the parameters are gone when the case runs; content and
        // file are referenced and outlive the cases. Packing again gives a valid checksum, so the
        // reader has to notice the change in the content itself.
        return [&, at, bytes] {
            QByteArray changed = content;
            changed.replace(at, bytes.size(), bytes);
            gzip_file(file, changed);
        };
    };
    // Sixteen header bytes come first, then 8 bytes of signature per state, then 18 successors of
    // 4 bytes each, then one distance byte. For 190080 states the successors start at 1520656 and
    // the distances at 15206416.
    const qsizetype successors_at = 16 + 8 * qsizetype(CrossSolverEngine::STATE_COUNT);
    const qsizetype distances_at = successors_at + 4 * 18 * qsizetype(CrossSolverEngine::STATE_COUNT);
    // The first cases break the gzip wrapping, the later ones repack altered content. Cutting four
    // bytes removes the second half of the gzip trailer though all data is there. Entry 100
    // belongs to state 5, turn 10; state 5000 lies at distance 4 and is given 1.
    const std::vector<Case> cases = {
        {"empty", [&] { write_file("cross.gz", {}); }},
        {"truncated", [&] { write_file("cross.gz", good.left(good.size() / 2)); }},
        {"cut before the trailer", [&] { write_file("cross.gz", good.left(good.size() - 4)); }},
        {"flipped byte", [&] {
             QByteArray bad = good;
             bad[bad.size() / 2] = char(bad[bad.size() / 2] ^ 0x55);
             write_file("cross.gz", bad);
         }},
        {"not gzip", [&] { write_file("cross.gz", content); }},
        {"other version", patched(4, QByteArray("\x0a\x00\x00\x00", 4))},
        {"other size", patched(8, QByteArray("\x7f\xe6\x02\x00", 4))},
        {"successor beyond the table", patched(successors_at + 4 * 100, QByteArray("\xff\xff\xff\x7f", 4))},
        {"wrong distance", patched(distances_at + 5000, QByteArray("\x01", 1))},
        {"extra bytes", [&] { gzip_file(file, content + QByteArray(64, '\0')); }},
        {"short content", [&] { gzip_file(file, content.left(content.size() - 100)); }},
    };
    for (const Case& c : cases) {
        c.make();
        EXPECT_FALSE(CrossTableBuilder::read_cache(file)) << c.name;
    }
}

TEST_F(CrossTableCache, BuilderBuildsWritesThenLoadsAndRebuildsADamagedFile)
{
    const QString file = path("cross_table_v11.bin.gz");
    const BuilderRun first = run_builder(file);
    ASSERT_TRUE(first.done);
    ASSERT_TRUE(first.engine);
    ASSERT_FALSE(first.progress.isEmpty());
    EXPECT_EQ(first.progress.first(), qMakePair(0, CrossTableBuilder::BUILDING_TEXT));
    // One opening report, then one per 10000 states: 1 + 190080 / 10000 = 20. The percentages come
    // out rounded down, as 190000 of 190080 is 99.96 and shows as 99.
    EXPECT_EQ(first.progress.size(), 1 + CrossSolverEngine::STATE_COUNT / 10000);
    EXPECT_EQ(first.progress[1], qMakePair(5, QStringLiteral("Mapping 10000...")));
    EXPECT_EQ(first.progress.last(), qMakePair(99, QStringLiteral("Mapping 190000...")));
    EXPECT_TRUE(CrossTableBuilder::read_cache(file));

    const BuilderRun second = run_builder(file);
    ASSERT_TRUE(second.done);
    EXPECT_EQ(second.progress, (QList<QPair<int, QString>>{{10, CrossTableBuilder::LOADING_TEXT}}));
    EXPECT_EQ(second.engine->tables().successors, first.engine->tables().successors);

    write_file("cross_table_v11.bin.gz", read_file("cross_table_v11.bin.gz").left(5000));
    CapturedStdout out;
    const BuilderRun third = run_builder(file);
    ASSERT_TRUE(third.done);
    ASSERT_GE(third.progress.size(), 2);
    EXPECT_EQ(third.progress[0].second, CrossTableBuilder::LOADING_TEXT);
    EXPECT_EQ(third.progress[1].second, CrossTableBuilder::BUILDING_TEXT);
    EXPECT_TRUE(out.text().contains("building it again"));
    EXPECT_TRUE(CrossTableBuilder::read_cache(file)) << "the damaged file is rewritten";
}

TEST_F(CrossTableCache, AnUnwritableCacheStillDeliversTheEngineAndAbortDeliversNothing)
{
    // A plain file stands where the folder should be, so the cache path cannot be created.
    write_file("not_a_folder", "x");
    CapturedStdout out;
    const BuilderRun unwritable = run_builder(path("not_a_folder/cross.gz"));
    EXPECT_TRUE(unwritable.done);
    ASSERT_TRUE(unwritable.engine);
    EXPECT_EQ(unwritable.engine->tables().distances.size(), size_t(CrossSolverEngine::STATE_COUNT));
    EXPECT_TRUE(out.text().contains("could not be written"));

    const BuilderRun aborted = run_builder(path("cross.gz"), true);
    EXPECT_FALSE(aborted.done);
    EXPECT_FALSE(QFile::exists(path("cross.gz")));

    // An abort in the middle of the breadth-first search ends it.
    std::atomic<bool> flag{false};
    int reports = 0;
    // The callback raises the flag during its third report; the count staying at 3 shows that the
    // search stops before a fourth, and the empty result that no partial table gets out.
    EXPECT_FALSE(CrossTableBuilder::build_tables(flag, [&](int, const QString&) {
        if (++reports == 3)
            flag = true;
    }));
    EXPECT_EQ(reports, 3);
}
