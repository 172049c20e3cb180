#pragma once

#include "solving/cross_hint_cube_model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Where the four cross edges are: byte 2k the place (0-11) of edge k (D with
// F, R, B, L), byte 2k+1 its flip.
using CrossSignature = std::array<uint8_t, 8>;

// The complete distance table of the cross states, by state number (the
// solved cross is 0, the rest in breadth-first order).
struct CrossTables
{
    std::vector<CrossSignature> signatures;  // state number -> signature
    std::vector<int32_t> successors;  // state x 18 + move -> state
    std::vector<uint8_t> distances;  // state -> fewest face turns to the cross
};

struct CrossSolution
{
    QString setup;  // the rotation that brings the colour to D
    QString solution;  // the moves as found, or "(Already Solved)"
    QString converted_solution;  // after the chosen y rotation
    int score = 0;
    QString y_setup;  // "", "y", "y'" or "y2"
    int move_count = 0;

    bool is_solved_marker() const { return solution == ALREADY_SOLVED; }
    static inline const QString ALREADY_SOLVED = QStringLiteral("(Already Solved)");
};

struct CrossColorResult
{
    QString color;  // its label
    QString color_hex;
    QString setup;
    QList<CrossSolution> solutions;  // ranked
};

// Searches the table depth-first for short crosses of every colour and ranks
// them by how comfortably they are turned. Immutable once built.
class CrossSolverEngine
{
public:
    static constexpr int STATE_COUNT = 190080;
    static constexpr int MOVE_COUNT = 18;
    static constexpr int MAX_DISTANCE = 8;
    // U U' U2 D D' D2 L L' L2 R R' R2 F F' F2 B B' B2; move m turns face m / 3.
    static const std::array<const char*, MOVE_COUNT> MOVES_STR;
    static constexpr CrossSignature SOLVED_SIGNATURE = {8, 0, 9, 0, 10, 0, 11, 0};

    struct ColorSetup
    {
        const char* label;
        const char* setup;
        const char* hex;
    };
    static const std::array<ColorSetup, 6> COLOR_SETUPS;

    // The tables must be complete and consistent (see tables_are_consistent).
    explicit CrossSolverEngine(CrossTables tables);

    // Empty when a cross edge is missing (no 3x3x3 colouring).
    static std::optional<CrossSignature> get_signature(const CrossHintCubeModel& model);
    // Where a signature sits in a dense index (12^4 x 16 codes); -1 when it is
    // no signature of four distinct places.
    static int signature_code(const CrossSignature& signature);
    static constexpr int SIGNATURE_CODES = 12 * 12 * 12 * 12 * 16;
    // The signature after move m, computed from the sticker layout.
    static CrossSignature apply_to_signature(const CrossSignature& signature, int move);

    // Sizes, signatures, every successor against the turn it stands for, and
    // every distance against its neighbours: what a table read from disk must
    // pass before a search may index it.
    static bool tables_are_consistent(const CrossTables& tables);

    std::vector<CrossColorResult> solve_all_colors(const CrossHintCubeModel& model, int hints_per_color = 5,
                                                   int extra_depth = 1) const;
    // One colour row's search on a model already set up (its colour on D).
    QList<CrossSolution> solve_down_cross(const CrossHintCubeModel& set_up, const QString& setup,
                                          int hints, int extra_depth) const;

    // Penalty of a move list: lower turns more comfortably.
    static int score_moves(const QStringList& moves);
    // R -> F -> L -> B -> R, `turns` times; U and D stay.
    static QStringList rotate_y(const QStringList& moves, int turns);
    // Runs of moves on opposite faces sorted by text: equal for orders that commute.
    static QString normal_form(const QStringList& moves);

    int state_of(const CrossSignature& signature) const;
    int distance(int state) const { return tables_.distances[static_cast<size_t>(state)]; }
    const CrossTables& tables() const { return tables_; }

private:
    CrossTables tables_;
    std::vector<int32_t> state_by_code_;
};

using CrossEngineHandle = std::shared_ptr<const CrossSolverEngine>;
