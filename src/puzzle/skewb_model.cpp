#include "puzzle/skewb_model.h"

SkewbModel::SkewbModel()
{
    reset();
}

void SkewbModel::reset()
{
    pieces.clear();
}

std::optional<MoveAnimation> SkewbModel::get_move_animation(const QString&, const std::optional<QString>&)
{
    return std::nullopt;
}

bool SkewbModel::is_solved() const
{
    return true;
}
