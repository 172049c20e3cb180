#pragma once

#include "puzzle/rigid_piece.h"

// (being written)
class SkewbModel : public RigidPuzzleModel
{
public:
    SkewbModel();

    QString puzzle_type() const override { return QStringLiteral("skewb"); }
    void reset() override;
    std::optional<MoveAnimation> get_move_animation(const QString& move,
                                                    const std::optional<QString>& notation = std::nullopt) override;
    bool is_solved() const override;
};
