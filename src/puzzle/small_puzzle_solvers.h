#pragma once

// Optimal solvers for the puzzles whose whole state space fits in a table:
// 2x2x2, the Pyraminx core and the Skewb. Each builds, on first use, the
// distance to solved of every reachable state by a breadth-first search, then
// draws a uniformly random state and writes the inverse of an optimal solution
// as its scramble. Beside each distance table, move tables for the two parts
// of the state (a few hundred KiB at most). Built in about 0.3 s each with
// optimisation.
#include <QString>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

// One drawn state: its index in the solver's table and the scramble that reaches it.
struct SmallPuzzleDraw
{
    std::uint32_t state = 0;
    QString scramble;
};

// 2x2x2 with the DBL corner held still, moves R U F (quarter and half turns),
// as NxNCubeModel reads them. Table: 3,674,160 states, one byte each (3.5 MiB).
class TwoByTwoSolver
{
public:
    static constexpr std::uint32_t STATE_COUNT = 3674160;
    // Fewer moves than this and the state is redrawn, as the WCA's scrambler
    // does: a near-solved cube is no fair scramble.
    static constexpr int MIN_SCRAMBLE_MOVES = 4;

    // Builds the table (thread-safe; later calls return at once).
    static void prepare();
    static bool prepared();

    static QString random_state_scramble(std::mt19937_64& rng);
    static SmallPuzzleDraw draw(std::mt19937_64& rng);
    // The state the moves lead to from solved; nothing for a token that is no
    // move of this solver (rotations and wide moves included).
    static std::optional<std::uint32_t> state_after(const QString& moves);
    // An optimal solution of that state, space-separated ("" when solved).
    static std::optional<QString> solve(const QString& moves);
    static int distance(std::uint32_t state);
    // Count of states at each distance, index = distance.
    static std::vector<std::uint64_t> distance_histogram();
};

// The Pyraminx core (six edges, four axial centres; 933,120 states, one byte
// each, 0.9 MiB), moves U L R B with primes as PyraminxModel reads them; the
// tips u l r b are drawn on their own and written at the end.
class PyraminxSolver
{
public:
    static constexpr std::uint32_t STATE_COUNT = 933120;
    // The core alone: the tips, a glance's work, do not count. Same minimum as
    // the WCA's scrambler.
    static constexpr int MIN_SCRAMBLE_MOVES = 6;

    static void prepare();
    static bool prepared();

    static QString random_state_scramble(std::mt19937_64& rng);
    // `state` is the core's; the scramble carries the tips as well.
    static SmallPuzzleDraw draw(std::mt19937_64& rng);
    // Tip tokens are accepted and leave the core alone.
    static std::optional<std::uint32_t> state_after(const QString& moves);
    // Core moves first, then whatever turns each tip back.
    static std::optional<QString> solve(const QString& moves);
    static int distance(std::uint32_t state);
    static std::vector<std::uint64_t> distance_histogram();
};

// The Skewb in the WCA notation (R U L B turn the half around that corner, the
// corner opposite B stays still), as SkewbModel reads it. 3,149,280 states,
// one byte each (3.0 MiB).
class SkewbSolver
{
public:
    static constexpr std::uint32_t STATE_COUNT = 3149280;
    // Same minimum as the WCA's scrambler: shorter ones are nearly solved.
    static constexpr int MIN_SCRAMBLE_MOVES = 7;

    static void prepare();
    static bool prepared();

    static QString random_state_scramble(std::mt19937_64& rng);
    static SmallPuzzleDraw draw(std::mt19937_64& rng);
    static std::optional<std::uint32_t> state_after(const QString& moves);
    static std::optional<QString> solve(const QString& moves);
    static int distance(std::uint32_t state);
    static std::vector<std::uint64_t> distance_histogram();
};
