#pragma once

#include "puzzle/rigid_piece.h"

// (being written)
class PyraminxModel : public RigidPuzzleModel
{
public:
    PyraminxModel();

    QString puzzle_type() const override { return QStringLiteral("pyraminx"); }
    void reset() override;
    std::optional<MoveAnimation> get_move_animation(const QString& move,
                                                    const std::optional<QString>& notation = std::nullopt) override;
    bool is_solved() const override;
};
