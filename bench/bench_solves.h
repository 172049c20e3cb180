#pragma once

// A varied history for the storage benchmarks: times around 12 s, 1 % DNF and
// 3 % +2, a 20-move scramble each, sessions interleaved so each holds every
// n-th id, and (on request) a mix of cube sizes and special puzzles.
#include "domain/solve_data.h"

#include <QStringList>

#include <algorithm>
#include <random>
#include <vector>

namespace bench {

inline std::vector<SolveData> varied_solves(int64_t first, int64_t count, std::mt19937& rng, int sessions,
                                            bool mixed_sizes = false)
{
    static const char* const MOVES[] = {"R", "R'", "R2", "L", "L'", "L2", "U", "U'", "U2",
                                        "D", "D'", "D2", "F", "F'", "F2", "B", "B'", "B2"};
    static const int SIZES[] = {3, 3, 3, 3, 2, 4, 5, -1, -2, -3};
    std::normal_distribution<double> time(12000.0, 2000.0);
    std::uniform_int_distribution<int> move(0, 17);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<SolveData> rows(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        SolveData& s = rows[static_cast<size_t>(i)];
        s.timestamp = 1.6e9 + static_cast<double>(first + i) * 60.0 + 0.25;
        s.time_ms = std::max<int64_t>(3000, static_cast<int64_t>(time(rng)));
        const int p = percent(rng);
        s.penalty = p == 0 ? Penalty::DNF : (p < 4 ? Penalty::PLUS_2 : Penalty::NONE);
        QStringList scramble;
        for (int m = 0; m < 20; ++m)
            scramble << QString::fromLatin1(MOVES[move(rng)]);
        s.scramble = scramble.join(QLatin1Char(' '));
        s.session_name = QStringLiteral("Session %1").arg((first + i) % sessions);
        if (mixed_sizes)
            s.cube_size = SIZES[(first + i) % 10];
    }
    return rows;
}

}  // namespace bench
