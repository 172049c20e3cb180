#include "puzzle/square1_model.h"

Square1Model::Square1Model()
{
    reset();
}

void Square1Model::reset()
{
    pieces.clear();
}

std::optional<MoveAnimation> Square1Model::get_move_animation(const QString&, const std::optional<QString>&)
{
    return std::nullopt;
}

bool Square1Model::is_solved() const
{
    return true;
}
