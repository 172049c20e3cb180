#include "domain/puzzle_registry.h"

#include <array>

namespace {

constexpr std::array<PuzzleInfo, 9> PUZZLES = {{
    {"222", 2, "cube", "2x2", "2x2x2", "222so", "222", "222", "2x2", true},
    {"333", 3, "cube", "3x3", "3x3x3", "333", "333", "333", "3x3", true},
    {"444", 4, "cube", "4x4", "4x4x4", "444wca", "444", "444", "4x4", true},
    {"555", 5, "cube", "5x5", "5x5x5", "555wca", "555", "555", "5x5", true},
    {"666", 6, "cube", "6x6", "6x6x6", "666wca", "666", "666", "6x6", true},
    {"777", 7, "cube", "7x7", "7x7x7", "777wca", "777", "777", "7x7", true},
    {"sq1", SQUARE1_SIZE, "square1", "Square-1", "Square-1", "sqrs", "sq", "sq1", "SQ1", true},
    {"skewb", SKEWB_SIZE, "skewb", "Skewb", "Skewb", "skbso", "skb", "skewb", "Skewb", true},
    {"pyram", PYRAMINX_SIZE, "pyraminx", "Pyraminx", "Pyraminx", "pyrso", "pyr", "pyra", "Pyraminx", true},
}};

template <typename Match>
const PuzzleInfo* find(Match match)
{
    for (const PuzzleInfo& p : PUZZLES) {
        if (match(p))
            return &p;
    }
    return nullptr;
}

}  // namespace

namespace puzzles {

std::span<const PuzzleInfo> all()
{
    return PUZZLES;
}

const PuzzleInfo* by_size(int size_code)
{
    return find([&](const PuzzleInfo& p) { return p.size_code == size_code; });
}

const PuzzleInfo* by_id(QStringView id)
{
    return find([&](const PuzzleInfo& p) { return id == QLatin1StringView(p.id); });
}

const PuzzleInfo* by_name(QStringView name)
{
    return find([&](const PuzzleInfo& p) {
        return name == QLatin1StringView(p.short_name) || name == QLatin1StringView(p.long_name);
    });
}

const PuzzleInfo* by_twisty_name(QByteArrayView name)
{
    return find([&](const PuzzleInfo& p) { return name == QByteArrayView(p.twisty_name); });
}

const PuzzleInfo* by_cstimer_type(const QString& type)
{
    if (type.isEmpty() || type == QLatin1String("input"))
        return by_size(3);
    return find([&](const PuzzleInfo& p) { return type.startsWith(QLatin1StringView(p.cstimer_prefix)); });
}

const PuzzleInfo* of_type(QStringView type, int cube_size)
{
    if (type == QLatin1String("cube"))
        return by_size(cube_size);
    return find([&](const PuzzleInfo& p) { return !p.is_cube() && type == QLatin1StringView(p.type); });
}

int size_code_of(QStringView type, int cube_size)
{
    const PuzzleInfo* p = of_type(type, cube_size);
    return p && !p->is_cube() ? p->size_code : cube_size;
}

bool is_special_type(QStringView type)
{
    const PuzzleInfo* p = of_type(type);
    return p && !p->is_cube();
}

bool is_special_size(int size_code)
{
    const PuzzleInfo* p = by_size(size_code);
    return p && !p->is_cube();
}

bool is_known_size(int size_code)
{
    return by_size(size_code) != nullptr;
}

QString type_of_size(int size_code)
{
    const PuzzleInfo* p = by_size(size_code);
    return QLatin1StringView(p ? p->type : "cube");
}

QString short_name(int size_code)
{
    if (const PuzzleInfo* p = by_size(size_code))
        return QLatin1StringView(p->short_name);
    return QStringLiteral("%1x%1").arg(size_code);
}

QString long_name(int size_code)
{
    if (const PuzzleInfo* p = by_size(size_code))
        return QLatin1StringView(p->long_name);
    return QStringLiteral("%1x%1x%1").arg(size_code);
}


QString export_tag(int size_code)
{
    if (const PuzzleInfo* p = by_size(size_code))
        return QLatin1StringView(p->export_tag);
    return short_name(size_code);
}

}  // namespace puzzles
