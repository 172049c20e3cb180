#pragma once

// Every puzzle the program has, in one table: its id, the size code files
// store for it, its names and the names other timers' formats give it. Code
// that maps between any of these asks here instead of switching on a size.
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <span>

// Special puzzles are stored under pseudo cube sizes wherever a size is kept.
inline constexpr int SQUARE1_SIZE = -1;
inline constexpr int SKEWB_SIZE = -2;
inline constexpr int PYRAMINX_SIZE = -3;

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
    const char* export_tag;      // the replay export's puzzle tag: "4x4", "SQ1", "Skewb" …
    bool graphic_mode;           // offered in Graphic Mode

    bool is_cube() const { return size_code > 0; }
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

// The puzzle of a program type and, for "cube", its size; none when no entry matches.
const PuzzleInfo* of_type(QStringView type, int cube_size = 3);
// The stored size of a puzzle type: the pseudo size of a special puzzle, else cube_size.
int size_code_of(QStringView type, int cube_size);
// True for the types stored under a pseudo size ("square1", "skewb", "pyraminx").
bool is_special_type(QStringView type);
// True for the pseudo sizes of the special puzzles.
bool is_special_size(int size_code);
// True for a stored size some puzzle has.
bool is_known_size(int size_code);

// The program's puzzle type of a stored size; "cube" for any other size.
QString type_of_size(int size_code);
// short_name and long_name of a stored size; "NxN" and "NxNxN" for a cube size no entry has.
QString short_name(int size_code);
QString long_name(int size_code);
QString export_tag(int size_code);

}  // namespace puzzles
