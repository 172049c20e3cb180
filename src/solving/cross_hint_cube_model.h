#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The 3x3x3 with colour numbers for stickers (U 0, L 1, F 2, R 3, B 4, D 5 when
// solved), on the shared sticker layout: the cross solver's model.
class CrossHintCubeModel
{
public:
    static constexpr int STICKERS = 54;

    CrossHintCubeModel() { reset(); }

    void reset();
    int get_color(int index) const { return stickers_[static_cast<size_t>(index)]; }
    CrossHintCubeModel clone() const { return *this; }

    static QString normalize_move(const QString& token);
    // Face and slice turns, wide turns and rotations; false (and no change) for
    // a token that is no move.
    bool apply_move(const QString& token);

    const std::array<uint8_t, STICKERS>& stickers() const { return stickers_; }

private:
    std::array<uint8_t, STICKERS> stickers_{};
};
