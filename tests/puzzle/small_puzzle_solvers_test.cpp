/*
 * Checks the 2x2x2, pyraminx and skewb solvers against separate models of the same puzzles, so a
 * move letter must mean the same to both. A table of cases pairs the static functions of a solver
 * with a model behind a common interface, and the scramble and uniformity tests loop over it. A
 * solver draws a state with a scramble for it, the scramble text is turned on the model, and the
 * solver's answer to that text must bring the model back to solved. The distance tables have tests
 * of their own, which call prepare first.
 */
#include "puzzle/nxn_cube_model.h"
#include "puzzle/pyraminx_model.h"
#include "puzzle/skewb_model.h"
#include "puzzle/small_puzzle_solvers.h"
#include "support/kestrune_test.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <functional>
#include <numeric>

namespace {

using SmallPuzzleSolverTables = KestruneTest;
using SmallPuzzleSolverScrambles = KestruneTest;
using SmallPuzzleSolverUniformity = KestruneTest;

constexpr int SCRAMBLES = 100;
// With 10000 draws the rarest cell, a colour of probability 3/21, still expects about 1429 hits,
// plenty for the chi-square approximation.
constexpr int DRAWS = 10000;
// The greatest distance from solved, tips not counted. A histogram indexed from 0 up to it has 12
// entries.
constexpr int MAX_DEPTH = 11;
constexpr int TIP_COUNT = 4;

// Splits on runs of blanks and drops empty parts, so an empty text gives an empty list and is_tip
// can read the first character of a token unchecked.
QStringList tokens(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.split(blanks, Qt::SkipEmptyParts);
}

// A model of each puzzle behind one face, so that one table drives the checks.
class Puzzle
{
public:
    // Puzzles are owned through unique_ptr to this base, so deletion needs the virtual destructor.
    virtual ~Puzzle() = default;
    virtual void reset() = 0;
    virtual void apply(const QString& moves) = 0;
    virtual bool solved() const = 0;
    // The cell of the feature whose spread the uniformity test measures.
    virtual int feature() const = 0;
};

// The colours are letters, so a sticker tells its face.
QMap<QString, QString> letter_colors()
{
    QMap<QString, QString> colors;
    for (const QString& face : NxNCubeModel::FACE_ORDER)
        colors.insert(face, face);
    return colors;
}

class TwoByTwo : public Puzzle
{
public:
    void reset() override { model_.reset(letter_colors()); }
    void apply(const QString& moves) override { model_.apply_scramble(moves); }
    bool solved() const override { return model_.is_solved(); }
    // The colour on U of the UFR slot: a corner of its seven (DBL never moves),
    // in one of three twists.
    int feature() const override
    {
        // The colour is a face letter, so its position in FACE_ORDER numbers the cell: in the
        // order U L F R B D an F sticker gives 2. A colour not in the list gives -1, which
        // feature_counts reports.
        const QString color = model_.get_sticker(QLatin1Char('U'), 1, 1);
        return static_cast<int>(NxNCubeModel::FACE_ORDER.indexOf(color));
    }

private:
    NxNCubeModel model_{2, letter_colors()};
};

class Pyraminx : public Puzzle
{
public:
    // Records the tip centres while the model is still as built; read after a turn they would no
    // longer mark the solved directions that feature compares with.
    Pyraminx()
    {
        for (size_t i = 0; i < model_.piece_info.size(); ++i) {
            const QString& id = model_.piece_info[i].id;
            if (id == QLatin1String("center_U"))
                center_ = i;
            for (const char* tip : {"tip_L", "tip_R", "tip_B"}) {
                if (id == QLatin1String(tip))
                    tips_.push_back(model_.pieces[i].current_center());
            }
        }
    }
    void reset() override { model_.reset(); }
    void apply(const QString& moves) override { model_.apply_scramble(moves); }
    bool solved() const override { return model_.is_solved(); }
    // The twist of the U centre: the solved tip its turned L direction is nearest.
    int feature() const override
    {
        // Only the rotation of the centre enters, so turned tips do not affect the cell. Choosing
        // the largest dot product tolerates rounding, where a test for equality would not.
        const Vec3 turned = geometry::apply_matrix(tips_[0], model_.pieces[center_].rotation);
        int best = 0;
        for (int i = 1; i < static_cast<int>(tips_.size()); ++i) {
            if (geometry::dot(turned, tips_[static_cast<size_t>(i)]) >
                geometry::dot(turned, tips_[static_cast<size_t>(best)]))
                best = i;
        }
        return best;
    }

private:
    PyraminxModel model_;
    size_t center_ = 0;
    std::vector<Vec3> tips_;
};

class Skewb : public Puzzle
{
public:
    void reset() override { model_.reset(); }
    void apply(const QString& moves) override { model_.apply_scramble(moves); }
    bool solved() const override { return model_.is_solved(); }
    // Which of the six centres sits on top.
    int feature() const override
    {
        // The centres are the first CENTER_COUNT pieces, so the index is the cell number. If none
        // is above 0.5 on the y axis the result is -1, which counts as a failure in
        // feature_counts.
        for (int i = 0; i < SkewbModel::CENTER_COUNT; ++i) {
            if (model_.pieces[static_cast<size_t>(i)].current_center()[1] > 0.5)
                return i;
        }
        return -1;
    }

private:
    SkewbModel model_;
};

struct Case
{
    const char* name;
    std::function<std::unique_ptr<Puzzle>()> make;
    std::function<SmallPuzzleDraw(std::mt19937_64&)> draw;
    // Like solve, gives nullopt when the text holds a token the puzzle does not know.
    std::function<std::optional<std::uint32_t>(const QString&)> state_after;
    std::function<std::optional<QString>(const QString&)> solve;
    std::function<int(std::uint32_t)> distance;
    int min_moves;
    QStringList moves; // the solver's own, for random sequences
    bool tips;
    // One entry for each value of feature, in that order and summing to 1; its size also sets the
    // number of counters.
    std::vector<double> expected; // the feature's probabilities
    double bound;                 // chi-square at p = 0.001 for cells - 1 degrees of freedom
};

std::vector<Case> cases()
{
    const QStringList tip_moves = {QStringLiteral("u"),  QStringLiteral("u'"), QStringLiteral("l"),
                                   QStringLiteral("l'"), QStringLiteral("r"),  QStringLiteral("r'"),
                                   QStringLiteral("b"),  QStringLiteral("b'")};
    const QStringList layer_moves = {
        QStringLiteral("U"), QStringLiteral("U'"), QStringLiteral("L"), QStringLiteral("L'"),
        QStringLiteral("R"), QStringLiteral("R'"), QStringLiteral("B"), QStringLiteral("B'")};
    // Faces U L F R B D: U, F and R show on four of the seven moving corners,
    // L, B and D on three.
    const std::vector<double> cube_colors = {4 / 21.0, 3 / 21.0, 4 / 21.0,
                                             4 / 21.0, 3 / 21.0, 3 / 21.0};
    // Seven corners in three twists make 21 equally likely cases for the UFR slot. L shows on UFL,
    // UBL and DFL, as DBL stays put, hence 3/21, while U has four corners and 4/21. Six cells
    // leave 5 degrees of freedom and the bound 20.515; the three pyraminx cells leave 2 and
    // 13.816.
    return {
        {"2x2x2", [] { return std::make_unique<TwoByTwo>(); }, &TwoByTwoSolver::draw,
         &TwoByTwoSolver::state_after, &TwoByTwoSolver::solve, &TwoByTwoSolver::distance,
         TwoByTwoSolver::MIN_SCRAMBLE_MOVES, tokens(QStringLiteral("R R2 R' U U2 U' F F2 F'")),
         false, cube_colors, 20.515},
        {"pyraminx", [] { return std::make_unique<Pyraminx>(); }, &PyraminxSolver::draw,
         &PyraminxSolver::state_after, &PyraminxSolver::solve, &PyraminxSolver::distance,
         PyraminxSolver::MIN_SCRAMBLE_MOVES, layer_moves + tip_moves, true,
         std::vector<double>(3, 1 / 3.0), 13.816},
        {"skewb", [] { return std::make_unique<Skewb>(); }, &SkewbSolver::draw,
         &SkewbSolver::state_after, &SkewbSolver::solve, &SkewbSolver::distance,
         SkewbSolver::MIN_SCRAMBLE_MOVES, layer_moves, false, std::vector<double>(6, 1 / 6.0),
         20.515},
    };
}

// Picks are independent, so neighbours may cancel, as in R R', and the state can be nearer to
// solved than the length suggests. The list must not be empty, because the range of the
// distribution is inclusive and ends at size - 1.
QString random_moves(const QStringList& moves, int length, std::mt19937_64& rng)
{
    std::uniform_int_distribution<qsizetype> pick(0, moves.size() - 1);
    QStringList sequence;
    for (int i = 0; i < length; ++i)
        sequence << moves[pick(rng)];
    return sequence.join(QLatin1Char(' '));
}

bool is_tip(const QString& token)
{
    return token[0].isLower();
}

// Pearson's sum of squared deviations over the expected counts. Counts 40, 30, 30 with thirds
// expected give e = 33.3 and (44.4 + 11.1 + 11.1) / 33.3 = 2.0. Both vectors must have the same
// length, and no expected probability may be zero.
double chi_square(const std::vector<int>& counts, const std::vector<double>& expected)
{
    const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
    double sum = 0.0;
    for (size_t i = 0; i < counts.size(); ++i) {
        const double e = total * expected[i];
        sum += (counts[i] - e) * (counts[i] - e) / e;
    }
    return sum;
}

// The feature's counts over draws of scrambles from `scramble`.
std::vector<int> feature_counts(const Case& c, const std::function<QString()>& scramble)
{
    const std::unique_ptr<Puzzle> puzzle = c.make();
    std::vector<int> counts(c.expected.size(), 0);
    for (int i = 0; i < DRAWS; ++i) {
        puzzle->reset();
        puzzle->apply(scramble());
        const int cell = puzzle->feature();
        // An ASSERT would not compile in a function that returns a value, so the check is an
        // EXPECT and the guard below keeps a negative cell from indexing the vector.
        EXPECT_GE(cell, 0);
        if (cell >= 0)
            ++counts[static_cast<size_t>(cell)];
    }
    return counts;
}

} // namespace

TEST_F(SmallPuzzleSolverTables, TwoByTwoHasTheKnownDistancesInTheHalfTurnMetric)
{
    TwoByTwoSolver::prepare();
    EXPECT_TRUE(TwoByTwoSolver::prepared());
    // Entry d counts the states d moves from solved. The nine at distance 1 are three faces times
    // three turns, and the sum is 3674160 = 7! * 3^6, the arrangements and twists with one corner
    // fixed.
    const std::vector<std::uint64_t> expected = {1,     9,      54,     321,     1847,   9992,
                                                 50136, 227536, 870072, 1887748, 623800, 2644};
    EXPECT_EQ(TwoByTwoSolver::distance_histogram(), expected);
}

TEST_F(SmallPuzzleSolverTables, EveryStateIsReachedAndNoneIsFartherThanEleven)
{
    struct Table
    {
        const char* name;
        std::vector<std::uint64_t> histogram;
        std::uint64_t states;
        std::uint64_t moves;
        bool prepared;
    };
    // The tables must be ready before the rows below read their histograms.
    PyraminxSolver::prepare();
    SkewbSolver::prepare();
    const Table tables[] = {
        {"pyraminx", PyraminxSolver::distance_histogram(), PyraminxSolver::STATE_COUNT, 8,
         PyraminxSolver::prepared()},
        {"skewb", SkewbSolver::distance_histogram(), SkewbSolver::STATE_COUNT, 8,
         SkewbSolver::prepared()},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        EXPECT_TRUE(t.prepared);
        EXPECT_EQ(std::accumulate(t.histogram.begin(), t.histogram.end(), std::uint64_t{0}),
                  t.states);
        // An ASSERT, since the lines below index up to MAX_DEPTH.
        ASSERT_EQ(t.histogram.size(), static_cast<size_t>(MAX_DEPTH + 1));
        EXPECT_EQ(t.histogram[0], 1u);
        EXPECT_EQ(t.histogram[1], t.moves); // no two moves do the same
        EXPECT_GT(t.histogram[MAX_DEPTH], 0u);
    }
}

TEST_F(SmallPuzzleSolverScrambles, ScrambleReachesTheDrawnStateOptimallyAndTheModelAgrees)
{
    std::mt19937_64 rng(20261217);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Puzzle> puzzle = c.make();
        for (int i = 0; i < SCRAMBLES; ++i) {
            const SmallPuzzleDraw draw = c.draw(rng);
            SCOPED_TRACE(draw.scramble.toStdString());
            // The solver reads its own text back and must arrive at the state it drew.
            EXPECT_EQ(c.state_after(draw.scramble), draw.state);

            const QStringList all = tokens(draw.scramble);
            QStringList core;
            int tips = 0;
            for (const QString& token : all) {
                if (is_tip(token)) {
                    ++tips;
                } else {
                    EXPECT_EQ(tips, 0) << "tips come last";
                    core << token;
                }
                EXPECT_TRUE(c.moves.contains(token)) << token.toStdString();
            }
            EXPECT_LE(tips, c.tips ? TIP_COUNT : 0);
            // The scramble is as short as the state allows.
            EXPECT_EQ(core.size(), c.distance(draw.state));
            EXPECT_GE(core.size(), c.min_moves);
            EXPECT_LE(core.size(), MAX_DEPTH);

            puzzle->reset();
            puzzle->apply(draw.scramble);
            EXPECT_FALSE(puzzle->solved());
            // The solver gets the text and not the drawn state, so its reading of moves is tested
            // too.
            const std::optional<QString> solution = c.solve(draw.scramble);
            ASSERT_TRUE(solution);
            puzzle->apply(*solution);
            EXPECT_TRUE(puzzle->solved()) << solution->toStdString();
        }
    }
}

// Sequences not written by the solver: its solution must undo them on the
// model, so each letter means there what it means here.
TEST_F(SmallPuzzleSolverScrambles, SolutionOfAnyMoveSequenceSolvesTheModel)
{
    std::mt19937_64 rng(7);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Puzzle> puzzle = c.make();
        for (int i = 0; i < SCRAMBLES; ++i) {
            // Lengths cycle through 1 to 25, each used four times in the 100 rounds.
            const QString sequence = random_moves(c.moves, 1 + i % 25, rng);
            SCOPED_TRACE(sequence.toStdString());
            const std::optional<QString> solution = c.solve(sequence);
            ASSERT_TRUE(solution);
            int core = 0;
            for (const QString& token : tokens(*solution))
                core += is_tip(token) ? 0 : 1;
            EXPECT_LE(core, MAX_DEPTH);
            // An optimal answer cannot be longer than undoing the sequence move by move.
            EXPECT_LE(core, tokens(sequence).size());

            puzzle->reset();
            puzzle->apply(sequence);
            puzzle->apply(*solution);
            EXPECT_TRUE(puzzle->solved()) << solution->toStdString();
        }
    }
}

TEST_F(SmallPuzzleSolverScrambles, SolvedNeedsNothingAndForeignTokensAreRefused)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // An empty text gives an empty solution, which is a value and differs from nullopt.
        EXPECT_EQ(c.solve(QString()), QString());
        EXPECT_EQ(c.state_after(QString()), std::uint32_t{0});
        // One foreign token refuses the whole text, even after a valid R.
        EXPECT_EQ(c.solve(QStringLiteral("R x")), std::nullopt);
        EXPECT_EQ(c.state_after(QStringLiteral("D")), std::nullopt);
    }
}

TEST_F(SmallPuzzleSolverUniformity, FeatureOfDrawnStatesIsEvenlySpreadAndShortScramblesAreNot)
{
    std::mt19937_64 rng(424242);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<int> drawn = feature_counts(c, [&] { return c.draw(rng).scramble; });
        EXPECT_LT(chi_square(drawn, c.expected), c.bound);
        // Four random moves leave the puzzle near solved: the test must see it.
        const std::vector<int> biased =
            feature_counts(c, [&] { return random_moves(c.moves, 4, rng); });
        // The same bound must reject these counts, which proves that the check above can fail at
        // all.
        EXPECT_GT(chi_square(biased, c.expected), c.bound);
    }
}
