#pragma once

// Every puzzle the program has, in one table: its id, the size code files
// store for it, its names and the names other timers' formats give it. Code
// that maps between any of these asks here instead of switching on a size.
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <span>

struct PuzzleInfo
{
    const char* id;              // the WCA event id: "222" … "777", "sq1", "skewb", "pyram"
    int size_code;               // the stored cube_size: 2..7, -1, -2, -3 (never changes on disk)
    const char* type;            // the program's puzzle type: "cube", "square1", "skewb", "pyraminx"
    const char* short_name;      // "3x3", "Square-1": tables and our CSV comment tag
    const char* long_name;       // "3x3x3", "Square-1": menus, groups and the command line
    const char* cstimer_type;    // the scramble type a csTimer backup gets: "333", "222so", "sqrs" …
    const char* cstimer_prefix;  // what csTimer's types of the puzzle start with: "333", "sq" …
    const char* twisty_name;     // Twisty Timer's puzzle: "333", "sq1", "pyra" …
};

namespace puzzles {

// In the order the program lists them: the cubes by size, then Square-1, Skewb, Pyraminx.
std::span<const PuzzleInfo> all();
// None for a size no puzzle has.
const PuzzleInfo* by_size(int size_code);
const PuzzleInfo* by_id(QStringView id);
// "3x3" or "3x3x3", "Square-1", …; none for any other text.
const PuzzleInfo* by_name(QStringView name);
const PuzzleInfo* by_twisty_name(QByteArrayView name);
// The puzzle of a csTimer scramble type ("333oh", "444wca", "sqrs" …); an
// empty type or "input" is a 3x3x3; none for a puzzle the program lacks.
const PuzzleInfo* by_cstimer_type(const QString& type);

// The program's puzzle type of a stored size; "cube" for any other size.
QString type_of_size(int size_code);
// short_name and long_name of a stored size; "NxN" and "NxNxN" for a cube size no entry has.
QString short_name(int size_code);
QString long_name(int size_code);

}  // namespace puzzles
