#include "puzzle/pyraminx_model.h"

PyraminxModel::PyraminxModel()
{
    reset();
}

void PyraminxModel::reset()
{
    pieces.clear();
}

std::optional<MoveAnimation> PyraminxModel::get_move_animation(const QString&, const std::optional<QString>&)
{
    return std::nullopt;
}

bool PyraminxModel::is_solved() const
{
    return true;
}
