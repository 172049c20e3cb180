#pragma once

#include "puzzle/rigid_piece.h"

#include <QString>

#include <vector>

// What a piece is, beside its geometry: "tip_U", "edge_B_L", "center_R", ...
// and its kind ("tip", "edge" or "center").
struct PyraminxPieceInfo
{
    QString id;
    QString type;
};

// A Pyraminx of edge length 3 as fourteen rigid pieces: four tips, four axial
// centres and six edges. Moves: U L R B (two layers), u l r b (tips), [u] [l]
// [r] [b] (the whole puzzle), each with an optional prime.
class PyraminxModel : public RigidPuzzleModel
{
public:
    static constexpr double EDGE_LENGTH = 3.0;
    static constexpr double TURN_DEGREES = 120.0;

    PyraminxModel();

    QString puzzle_type() const override { return QStringLiteral("pyraminx"); }
    // The solved puzzle with the colours of this moment.
    void reset() override;
    // The notation mode is accepted and ignored: the Pyraminx has one notation.
    std::optional<MoveAnimation>
    get_move_animation(const QString& move,
                       const std::optional<QString>& notation = std::nullopt) override;
    bool is_solved() const override;

    std::vector<PyraminxPieceInfo> piece_info; // one per piece, in piece order
};
