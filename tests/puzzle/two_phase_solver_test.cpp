#include "domain/cube_colors.h"
#include "puzzle/nxn_cube_model.h"
#include "puzzle/scramble_generator.h"
#include "puzzle/two_phase_solver.h"
#include "support/kestrune_test.h"

#include <array>
#include <functional>
#include <random>
#include <vector>

namespace {

using TwoPhaseSolverTest = KestruneTest;
using Pieces = NativeTwoPhaseSolver::Pieces;

const QString SOLVED = QStringLiteral("UUUUUUUUURRRRRRRRRFFFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB");

NxNCubeModel solved_model()
{
    return NxNCubeModel(3, STANDARD_CUBE_COLORS);
}

qsizetype move_count(const QString& moves)
{
    return NxNCubeModel::split_scramble(moves).size();
}

// Two turns of one face in a row waste a move.
bool turns_a_face_twice(const QString& moves)
{
    const QStringList tokens = moves.split(QLatin1Char(' '));
    for (qsizetype i = 1; i < tokens.size(); ++i)
        if (tokens.at(i).at(0) == tokens.at(i - 1).at(0))
            return true;
    return false;
}

QString swapped(QString s, const std::vector<std::pair<int, int>>& pairs)
{
    for (const auto& [a, b] : pairs)
        std::swap(s[a], s[b]);
    return s;
}

TEST_F(TwoPhaseSolverTest, EveryFaceTurnIsUndoneOnTheModel)
{
    // Ties our turn directions and sticker layout to the model's.
    for (const QString face : {"U", "R", "F", "D", "L", "B"}) {
        for (const QString suffix : {"", "2", "'"}) {
            NxNCubeModel cube = solved_model();
            cube.apply_scramble("D2 " + face + suffix);
            const QString solution =
                NativeTwoPhaseSolver().solve(ScrambleGenerator::two_phase_facelets(cube));
            cube.apply_scramble(solution);
            EXPECT_TRUE(cube.is_solved())
                << (face + suffix).toStdString() << " / " << solution.toStdString();
        }
    }
}

TEST_F(TwoPhaseSolverTest, SolvedCubeNeedsNoMoves)
{
    EXPECT_EQ(NativeTwoPhaseSolver().solve(SOLVED), QString());
}

TEST_F(TwoPhaseSolverTest, RandomStatesMatchTheModelAndAreSolvedShort)
{
    std::mt19937_64 rng(20261217);
    NativeTwoPhaseSolver solver;
    for (int k = 0; k < 200; ++k) {
        QString facelets;
        const QString scramble = NativeTwoPhaseSolver::random_state_scramble(rng, &facelets);
        ASSERT_EQ(scramble, scramble.simplified()) << scramble.toStdString(); // single spaces
        EXPECT_LE(move_count(scramble), NativeTwoPhaseSolver::TARGET_LENGTH)
            << scramble.toStdString();
        EXPECT_GE(move_count(scramble), 2) << scramble.toStdString();

        NxNCubeModel cube = solved_model();
        cube.apply_scramble(scramble);
        ASSERT_EQ(ScrambleGenerator::two_phase_facelets(cube), facelets) << scramble.toStdString();

        const QString solution = solver.solve(facelets);
        // Bounded by search nodes, not time: the same answer however loaded the machine.
        if (k < 20) {
            EXPECT_EQ(solver.solve(facelets), solution);
        }
        EXPECT_LE(move_count(solution), NativeTwoPhaseSolver::TARGET_LENGTH)
            << solution.toStdString();
        EXPECT_FALSE(turns_a_face_twice(scramble)) << scramble.toStdString();
        EXPECT_FALSE(turns_a_face_twice(solution)) << solution.toStdString();
        cube.apply_scramble(solution);
        EXPECT_TRUE(cube.is_solved()) << scramble.toStdString() << " / " << solution.toStdString();
    }
    EXPECT_TRUE(NativeTwoPhaseSolver::prepared());
}

TEST_F(TwoPhaseSolverTest, FaceletsAndPiecesRoundTrip)
{
    std::mt19937_64 rng(7);
    for (int k = 0; k < 100; ++k) {
        const Pieces state = NativeTwoPhaseSolver::random_state(rng);
        EXPECT_EQ(NativeTwoPhaseSolver::pieces_of(NativeTwoPhaseSolver::facelets_of(state)), state);
    }
    EXPECT_EQ(NativeTwoPhaseSolver::facelets_of(Pieces{}), SOLVED);
}

TEST_F(TwoPhaseSolverTest, ImpossibleCubesAreRefused)
{
    // Facelets: URF corner 8 9 20, UFL 6 18 38, UR edge 5 10, UB 1 46, UF edge 7 19.
    struct Case
    {
        const char* name;
        QString facelets;
        const char* message;
    };
    QString letter_off = SOLVED;
    letter_off[0] = QLatin1Char('R');
    QString stranger = SOLVED;
    stranger[0] = QLatin1Char('X');
    const std::vector<Case> cases = {
        {"too short", SOLVED.left(53), "54 letters"},
        {"too long", SOLVED + "U", "54 letters"},
        {"unknown letter", stranger, "only hold the letters"},
        {"letter count off", letter_off, "9 times"},
        {"centre moved", swapped(SOLVED, {{4, 13}}), "centre"},
        {"twisted corner", swapped(swapped(SOLVED, {{8, 9}}), {{8, 20}}), "twisted corner"},
        {"flipped edge", swapped(SOLVED, {{5, 10}}), "flipped edge"},
        {"two edges swapped", swapped(SOLVED, {{5, 7}, {10, 19}}), "parity"},
        // URF then reads U L F: a mirror-image corner no cube has.
        {"impossible corner", swapped(SOLVED, {{9, 38}}), "impossible corner"},
        {"impossible edge", swapped(SOLVED, {{10, 1}}), "impossible edge"}, // UR reads U U
    };
    for (const Case& c : cases) {
        try {
            NativeTwoPhaseSolver().solve(c.facelets);
            ADD_FAILURE() << c.name;
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.message)))
                << c.name << ": " << e.what();
        }
    }
}

// ---- uniformity of the drawn states ----

bool odd_corners(const Pieces& p)
{
    int inversions = 0;
    for (int i = 0; i < 8; ++i)
        for (int j = i + 1; j < 8; ++j)
            inversions += p.cp[j] < p.cp[i];
    return inversions % 2;
}

int slot_of_first_corner(const Pieces& p)
{
    for (int i = 0; i < 8; ++i)
        if (p.cp[i] == 0)
            return i;
    return -1;
}

struct Statistic
{
    const char* name;
    int cells;
    double critical; // chi-square at p = 0.001 for cells - 1 degrees of freedom
    std::function<int(const Pieces&)> cell;
};

const std::vector<Statistic>& statistics()
{
    static const std::vector<Statistic> all = {
        {"twist of the first corner", 3, 13.816, [](const Pieces& p) { return p.co[0]; }},
        {"flip of the first edge", 2, 10.828, [](const Pieces& p) { return p.eo[0]; }},
        {"permutation parity", 2, 10.828, [](const Pieces& p) { return int(odd_corners(p)); }},
        {"slot of the first corner", 8, 24.322, slot_of_first_corner},
    };
    return all;
}

double chi_square(const std::vector<Pieces>& draws, const Statistic& s)
{
    std::vector<int> counts(s.cells, 0);
    for (const Pieces& p : draws)
        ++counts.at(s.cell(p));
    const double expected = double(draws.size()) / s.cells;
    double sum = 0;
    for (int c : counts)
        sum += (c - expected) * (c - expected) / expected;
    return sum;
}

std::vector<Pieces> draws(int count)
{
    std::mt19937_64 rng(424242);
    std::vector<Pieces> all;
    for (int k = 0; k < count; ++k)
        all.push_back(NativeTwoPhaseSolver::random_state(rng));
    return all;
}

TEST_F(TwoPhaseSolverTest, RandomStatesAreUniform)
{
    const std::vector<Pieces> all = draws(10000);
    for (const Statistic& s : statistics())
        EXPECT_LT(chi_square(all, s), s.critical) << s.name;
}

TEST_F(TwoPhaseSolverTest, UniformityCheckCatchesABiasedDraw)
{
    std::vector<Pieces> biased = draws(10000);
    for (Pieces& p : biased) {
        // First corner never twisted; the last takes up the difference.
        p.co[7] = (p.co[7] + p.co[0]) % 3;
        p.co[0] = 0;
    }
    EXPECT_GT(chi_square(biased, statistics().at(0)), statistics().at(0).critical);
}

} // namespace
