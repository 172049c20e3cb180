#pragma once

#include <QString>

// The two optional outside components behind the scramble generator. Each
// throws std::exception on failure; the generator then falls back.

// Random-state WCA scrambles. Puzzle ids: "222" to "777", "square1", "skewb", "pyraminx".
class RandomStateSource
{
public:
    virtual ~RandomStateSource() = default;
    virtual QString scramble(const QString& puzzle) = 0;
};

// Two-phase 3x3x3 solver: 54 facelet letters (faces U R F D L B) in, a solving
// sequence in outer-face notation out.
class TwoPhaseSolver
{
public:
    virtual ~TwoPhaseSolver() = default;
    virtual QString solve(const QString& facelets) = 0;
};
