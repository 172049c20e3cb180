// The one table of puzzles: each mapping it answers goes both ways, and the
// names other formats use are the ones files already hold.
#include "domain/puzzle_registry.h"
#include "domain/solve_data.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(PuzzleRegistry, EveryEntryIsFoundByEachOfItsKeys)
{
    std::set<QString> ids;
    std::set<int> sizes;
    for (const PuzzleInfo& p : puzzles::all()) {
        SCOPED_TRACE(p.id);
        EXPECT_TRUE(ids.insert(QString::fromLatin1(p.id)).second);
        EXPECT_TRUE(sizes.insert(p.size_code).second);
        EXPECT_EQ(puzzles::by_id(QString::fromLatin1(p.id)), &p);
        EXPECT_EQ(puzzles::by_size(p.size_code), &p);
        EXPECT_EQ(puzzles::by_name(QString::fromLatin1(p.short_name)), &p);
        EXPECT_EQ(puzzles::by_name(QString::fromLatin1(p.long_name)), &p);
        EXPECT_EQ(puzzles::by_twisty_name(p.twisty_name), &p);
        EXPECT_EQ(puzzles::by_cstimer_type(QString::fromLatin1(p.cstimer_type)), &p);
    }
    EXPECT_EQ(ids.size(), 9u);
}

// Sizes and names as stored files and other timers already have them.
TEST(PuzzleRegistry, StoredSizesAndForeignNamesStayAsFilesHoldThem)
{
    struct Case
    {
        const char* id;
        int size;
        const char* type;
        const char* short_name;
        const char* long_name;
        const char* export_tag;  // the replay export's puzzle field
    };
    const Case cases[] = {
        {"222", 2, "cube", "2x2", "2x2x2", "2x2"},
        {"777", 7, "cube", "7x7", "7x7x7", "7x7"},
        {"sq1", SQUARE1_SIZE, "square1", "Square-1", "Square-1", "SQ1"},
        {"skewb", SKEWB_SIZE, "skewb", "Skewb", "Skewb", "Skewb"},
        {"pyram", PYRAMINX_SIZE, "pyraminx", "Pyraminx", "Pyraminx", "Pyraminx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const PuzzleInfo* p = puzzles::by_id(QString::fromLatin1(c.id));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->size_code, c.size);
        EXPECT_EQ(puzzles::type_of_size(c.size), QLatin1String(c.type));
        EXPECT_EQ(puzzles::short_name(c.size), QLatin1String(c.short_name));
        EXPECT_EQ(puzzles::long_name(c.size), QLatin1String(c.long_name));
        EXPECT_EQ(puzzles::export_tag(c.size), QLatin1String(c.export_tag));
        // A type and a cube size name the puzzle back; a special type ignores the size.
        EXPECT_EQ(puzzles::of_type(QString::fromLatin1(c.type), c.size > 0 ? c.size : 5), p);
        EXPECT_TRUE(puzzles::is_known_size(c.size));
    }
    EXPECT_EQ(puzzles::of_type(u"cube", 9), nullptr);
    EXPECT_EQ(puzzles::of_type(u"megaminx"), nullptr);
    EXPECT_FALSE(puzzles::is_known_size(8));
    EXPECT_FALSE(puzzles::is_known_size(-4));
    EXPECT_FALSE(puzzles::is_special_size(3));
    EXPECT_TRUE(puzzles::is_special_size(PYRAMINX_SIZE));
    // csTimer's many types of one puzzle, and the types it writes for none.
    EXPECT_EQ(puzzles::by_cstimer_type("333oh")->size_code, 3);
    EXPECT_EQ(puzzles::by_cstimer_type("")->size_code, 3);
    EXPECT_EQ(puzzles::by_cstimer_type("input")->size_code, 3);
    EXPECT_EQ(puzzles::by_cstimer_type("444bld")->size_code, 4);
    EXPECT_EQ(puzzles::by_cstimer_type("sqrs")->size_code, SQUARE1_SIZE);
    EXPECT_EQ(puzzles::by_cstimer_type("clkwca"), nullptr);
    EXPECT_EQ(puzzles::by_twisty_name("mega"), nullptr);
    // Sizes no puzzle has: a cube by its numbers, never a crash.
    EXPECT_EQ(puzzles::by_size(9), nullptr);
    EXPECT_EQ(puzzles::type_of_size(9), "cube");
    EXPECT_EQ(puzzles::short_name(9), "9x9");
    EXPECT_EQ(puzzles::long_name(0), "0x0x0");
}

}  // namespace
