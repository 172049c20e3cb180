#pragma once

#include <QString>

#include <stdexcept>

// The two optional outside components behind the scramble generator. Each
// throws std::exception on failure; the generator then falls back.

// Thrown when the asking thread was told to stop while it waited: no fallback,
// nobody wants the scramble any more.
struct ScrambleStopped : std::runtime_error
{
    ScrambleStopped() : std::runtime_error("stopped") {}
};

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
