#include "domain/puzzle_registry.h"

#include <array>

namespace {

constexpr std::array<PuzzleInfo, 9> PUZZLES = {{
    {"222", 2, "cube", "2x2", "2x2x2", "222so", "222", "222"},
    {"333", 3, "cube", "3x3", "3x3x3", "333", "333", "333"},
    {"444", 4, "cube", "4x4", "4x4x4", "444wca", "444", "444"},
    {"555", 5, "cube", "5x5", "5x5x5", "555wca", "555", "555"},
    {"666", 6, "cube", "6x6", "6x6x6", "666wca", "666", "666"},
    {"777", 7, "cube", "7x7", "7x7x7", "777wca", "777", "777"},
    {"sq1", -1, "square1", "Square-1", "Square-1", "sqrs", "sq", "sq1"},
    {"skewb", -2, "skewb", "Skewb", "Skewb", "skbso", "skb", "skewb"},
    {"pyram", -3, "pyraminx", "Pyraminx", "Pyraminx", "pyrso", "pyr", "pyra"},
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

}  // namespace puzzles
