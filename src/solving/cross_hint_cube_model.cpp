/*
 * Holds a 3x3x3 as 54 face numbers and turns it by move tokens; CubeModel settles how a token is
 * spelled and cube3::quarter_turn moves the stickers.
 */
#include "solving/cross_hint_cube_model.h"

#include "puzzle/cube_3x3_turns.h"
#include "puzzle/cube_model.h"

void CrossHintCubeModel::reset()
{
    // Nine consecutive indices share a face, so sticker 13 gets 13 / 9 = 1.
    for (int i = 0; i < STICKERS; ++i)
        stickers_[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 9);
}

QString CrossHintCubeModel::normalize_move(const QString& token)
{
    return CubeModel::normalize_move(token);
}

bool CrossHintCubeModel::apply_move(const QString& token)
{
    const QString move = normalize_move(token);
    if (move.isEmpty() || move.at(0).unicode() > 0x7f)
        return false;
    // R' is three quarter turns, R2 two.
    const int turns = move.endsWith(QLatin1Char('\'')) ? 3 : move.endsWith(QLatin1Char('2')) ? 2 : 1;
    const char base = static_cast<char>(move.at(0).unicode());
    // Test on a copy first so an unknown letter changes nothing.
    std::array<uint8_t, STICKERS> turned = stickers_;
    for (int i = 0; i < turns; ++i) {
        if (!cube3::quarter_turn(turned.data(), base))
            return false;
    }
    stickers_ = turned;
    return true;
}
