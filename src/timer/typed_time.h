#pragma once

// Times a person types: the timer screen's manual entry. No widgets, so the
// parser is tested and fuzzed on its own.
#include "domain/solve_data.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace typed_time {

// Seconds typed as "1:30.55", "3.55" or bare digits with the given number
// of decimals; none when the text is no time.
std::optional<int64_t> parse_time(const QString& text, int decimal_digits);

// A typed entry: a time as above, "DNF", "DNF(time)" or a time with a
// trailing "+" for +2. No time when the text is none of these.
struct Entry
{
    std::optional<int64_t> ms;
    Penalty penalty = Penalty::NONE;
};
Entry parse_entry(const QString& text, int decimal_digits);

}  // namespace typed_time
