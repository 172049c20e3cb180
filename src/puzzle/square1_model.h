#pragma once

#include "puzzle/rigid_piece.h"

// (being written)
class Square1Model : public RigidPuzzleModel
{
public:
    Square1Model();

    QString puzzle_type() const override { return QStringLiteral("square1"); }
    void reset() override;
    std::optional<MoveAnimation> get_move_animation(const QString& move,
                                                    const std::optional<QString>& notation = std::nullopt) override;
    bool is_solved() const override;
};
