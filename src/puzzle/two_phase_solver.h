#pragma once

#include "puzzle/scramble_sources.h"

#include <QString>

#include <array>
#include <cstdint>
#include <random>

// Our own two-phase 3x3x3 solver (coordinate cube, move and pruning tables).
// Phase 1 brings the cube into the group <U, D, R2, L2, F2, B2>, phase 2
// solves it there; longer phase-1 solutions are tried until the total is short.
class NativeTwoPhaseSolver : public TwoPhaseSolver
{
public:
    // The longest solution we aim for; random states reach it almost at once.
    static constexpr int TARGET_LENGTH = 21;
    // How many search nodes the state and its inverse may take, in budgets
    // doubling from 800,000, to find a solution of TARGET_LENGTH; after that
    // the first solution found, however long. Counted in nodes, not time, so
    // a state gets the same answer on any machine under any load.
    static constexpr long MAX_NODE_BUDGET = 800'000L << 10;

    // The cube as pieces. Corners URF UFL ULB UBR DFR DLF DBL DRB, edges UR UF
    // UL UB DR DF DL DB FR FL BL BR; cp[i] is the corner sitting at slot i and
    // co[i] its twist there (0 = its U/D sticker on the U/D face, 1 clockwise,
    // 2 anticlockwise); ep/eo likewise for edges.
    struct Pieces
    {
        std::array<int, 8> cp{0, 1, 2, 3, 4, 5, 6, 7};
        std::array<int, 8> co{};
        std::array<int, 12> ep{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        std::array<int, 12> eo{};
        bool operator==(const Pieces&) const = default;
    };

    NativeTwoPhaseSolver();
    ~NativeTwoPhaseSolver() override;
    // 54 facelet letters (faces U R F D L B) in, a solving sequence in outer-face notation out.
    // Throws std::runtime_error for a string that is no reachable cube.
    QString solve(const QString& facelets) override;

    // Builds the move and pruning tables now (they are built on first use
    // otherwise); safe from any thread.
    static void prepare();
    static bool prepared();

    // Facelets to pieces and back. pieces_of validates: std::runtime_error
    // for wrong letters or counts, a twisted corner, a flipped edge, a parity.
    static Pieces pieces_of(const QString& facelets);
    static QString facelets_of(const Pieces& pieces);

    // A uniformly random reachable state that is at least two moves from solved.
    static Pieces random_state(std::mt19937_64& rng);
    // A random-state scramble: the inverse of a solution of random_state().
    static QString random_state_scramble(std::mt19937_64& rng, QString* facelets_out = nullptr);
};
