#pragma once

#include "puzzle/rigid_piece.h"

// The Skewb as 14 rigid pieces: the centres U, D, F, B, R, L, then the eight
// corners with x varying slowest and z fastest. Corner turns read the WCA
// notation or Sarah's; x, y and z turn the whole puzzle.
class SkewbModel : public RigidPuzzleModel
{
public:
    static constexpr int CENTER_COUNT = 6;
    static constexpr int CORNER_COUNT = 8;

    SkewbModel();

    QString puzzle_type() const override { return QStringLiteral("skewb"); }
    void reset() override;
    // A notation passed here wins over the model's own, so moves recorded in
    // one notation replay the same after the user switches to the other.
    std::optional<MoveAnimation>
    get_move_animation(const QString& move,
                       const std::optional<QString>& notation = std::nullopt) override;
    // Scrambles are always written in the WCA notation.
    void apply_scramble(const QString& text) override;
    bool is_solved() const override;

    // "wca" (the default) or "sarah": how moves without a notation of their own are read.
    const QString& notation_mode() const { return notation_mode_; }
    void set_notation_mode(const QString& mode) { notation_mode_ = mode; }

private:
    QString notation_mode_ = QStringLiteral("wca");
};
