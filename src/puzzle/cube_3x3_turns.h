#pragma once

#include <array>
#include <utility>

// The 54-sticker layout of the 3x3x3 (faces U L F R B D, nine stickers each,
// row-major) and the sticker cycles of every quarter turn. Stored replays, the
// precomputed scramble states, the two-phase facelets and the stage checks all
// address stickers by these indices. Templated on the sticker type so colour
// strings and colour indices share one table.
namespace cube3 {

struct Cycles
{
    bool turns_face;  // slices turn no face's own stickers
    int face;  // index in U L F R B D
    std::array<std::array<int, 3>, 4> groups;  // group k's i-th sticker moves to group k+1's
};

// U D F B L R M E S.
inline constexpr std::array<std::pair<char, Cycles>, 9> TURNS = {{
    {'U', {true, 0, {{{18, 19, 20}, {9, 10, 11}, {36, 37, 38}, {27, 28, 29}}}}},
    {'D', {true, 5, {{{24, 25, 26}, {33, 34, 35}, {42, 43, 44}, {15, 16, 17}}}}},
    {'F', {true, 2, {{{6, 7, 8}, {27, 30, 33}, {47, 46, 45}, {17, 14, 11}}}}},
    {'B', {true, 4, {{{2, 1, 0}, {9, 12, 15}, {51, 52, 53}, {35, 32, 29}}}}},
    {'L', {true, 1, {{{0, 3, 6}, {18, 21, 24}, {45, 48, 51}, {44, 41, 38}}}}},
    {'R', {true, 3, {{{8, 5, 2}, {36, 39, 42}, {53, 50, 47}, {26, 23, 20}}}}},
    {'M', {false, 0, {{{1, 4, 7}, {19, 22, 25}, {46, 49, 52}, {43, 40, 37}}}}},
    {'E', {false, 0, {{{21, 22, 23}, {30, 31, 32}, {39, 40, 41}, {12, 13, 14}}}}},
    {'S', {false, 0, {{{3, 4, 5}, {28, 31, 34}, {50, 49, 48}, {16, 13, 10}}}}},
}};

// Composite single turns: (turn, quarter turns) in order.
struct Composite
{
    char base;
    std::array<std::pair<char, int>, 3> parts;
    int count;
};

inline constexpr std::array<Composite, 9> COMPOSITES = {{
    {'u', {{{'U', 1}, {'E', 3}, {0, 0}}}, 2},
    {'d', {{{'D', 1}, {'E', 1}, {0, 0}}}, 2},
    {'l', {{{'L', 1}, {'M', 1}, {0, 0}}}, 2},
    {'r', {{{'R', 1}, {'M', 3}, {0, 0}}}, 2},
    {'f', {{{'F', 1}, {'S', 1}, {0, 0}}}, 2},
    {'b', {{{'B', 1}, {'S', 3}, {0, 0}}}, 2},
    {'x', {{{'R', 1}, {'M', 3}, {'L', 3}}}, 3},
    {'y', {{{'U', 1}, {'E', 3}, {'D', 3}}}, 3},
    {'z', {{{'F', 1}, {'S', 1}, {'B', 3}}}, 3},
}};

// Moves the value at a to b, b to c, c to d and d to a.
template <typename T>
inline void cycle4(T* s, int a, int b, int c, int d)
{
    T held = std::move(s[d]);
    s[d] = std::move(s[c]);
    s[c] = std::move(s[b]);
    s[b] = std::move(s[a]);
    s[a] = std::move(held);
}

// One clockwise quarter turn of a face, slice or composite letter; false for
// any other letter (nothing changes then).
template <typename T>
bool quarter_turn(T* s, char base)
{
    for (const auto& [letter, c] : TURNS) {
        if (letter != base)
            continue;
        if (c.turns_face) {
            const int o = 9 * c.face;
            cycle4(s, o + 0, o + 2, o + 8, o + 6);
            cycle4(s, o + 1, o + 5, o + 7, o + 3);
        }
        for (int k = 0; k < 3; ++k)
            cycle4(s, c.groups[0][k], c.groups[1][k], c.groups[2][k], c.groups[3][k]);
        return true;
    }
    for (const Composite& composite : COMPOSITES) {
        if (composite.base != base)
            continue;
        for (int p = 0; p < composite.count; ++p) {
            for (int q = 0; q < composite.parts[p].second; ++q)
                quarter_turn(s, composite.parts[p].first);
        }
        return true;
    }
    return false;
}

}  // namespace cube3
