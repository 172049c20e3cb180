#pragma once

#include "puzzle/rigid_piece.h"

// A Square-1 of 18 rigid pieces: for i = 0..3 a top edge and a top corner, the
// same for the bottom layer, then the right and the left middle half.
// Notation: "(t,b)" turns the top by t and the bottom by b steps of 30 degrees,
// "/" and "/'" slice the right half, "x", "y", "z" (with 2 or ') turn the whole
// puzzle by 180 degrees.
class Square1Model : public RigidPuzzleModel
{
public:
    static constexpr int PIECE_COUNT = 18;
    static constexpr int FIRST_BOTTOM_PIECE = 8;
    static constexpr int FIRST_MIDDLE_PIECE = 16;
    static constexpr double LAYER_HEIGHT = 2.0 / 3.0;

    struct PieceState
    {
        Vec3 center{0.0, 0.0, 0.0};
        QString layer;       // "top", "btm" or "mid"
        double angle = 0.0;  // of the centre in the x-z plane, 0 to 360
        double width = 0.0;  // 30 for an edge, 60 for a corner, 0 for a middle piece
    };

    Square1Model();

    QString puzzle_type() const override { return QStringLiteral("square1"); }
    void reset() override;
    bool is_move_valid(const QString& move) const override;
    // Free of side effects for every move; the completion applies the move once.
    std::optional<MoveAnimation>
    get_move_animation(const QString& move,
                       const std::optional<QString>& notation = std::nullopt) override;
    bool apply_move(const QString& move,
                    const std::optional<QString>& notation = std::nullopt) override;
    void apply_scramble(const QString& text) override;
    bool is_solved() const override;

    bool is_slice_valid() const;
    PieceState get_current_state(int index) const;
};
