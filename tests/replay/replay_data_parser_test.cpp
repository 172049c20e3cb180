/*
 * Checks ReplayDataParser, which turns pasted solve text and HTML pages into a ParsedReplay,
 * mostly through tables of input and expected output. The first tests call its token helpers
 * alone: what counts as a move, which stage a comment names, and which puzzle and cube size a list
 * of moves implies. Later ones send whole texts through parse and whole pages through
 * parse_reconstruction_page. Run-together moves go through detect_concatenated_moves, then
 * fix_concatenated_moves, whose output can go back into parse. No test relies on another's result,
 * and table rows run under SCOPED_TRACE, so a failure names its row.
 */
#include "replay/replay_data_parser.h"

#include "support/kestrune_test.h"

#include <QDate>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads stand in the global
// namespace beside the types they print. Inside the unnamed namespace below they would not be
// found. Their callers are templates, hence maybe_unused.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
// Time is left out, so two moves that differ in time alone print the same in a failure message.
[[maybe_unused]] static void PrintTo(const ImportedMove& m, std::ostream* os)
{
    *os << '{' << m.move.toStdString() << ' ' << m.stage.toStdString() << '}';
}
[[maybe_unused]] static void PrintTo(const LapRecord& l, std::ostream* os)
{
    *os << '{' << l.stage.toStdString() << ' ' << l.time << '}';
}

namespace {

using Moves = std::vector<ImportedMove>;

// The parser falls back to the current date when a text names no competition, so the expected
// value has to be computed at run time too. The format must match the parser's character for
// character.
QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Empty parts are skipped, so an empty string gives an empty list, which the tables use to say
// that no moves are expected. A bracketed pair such as (1,0) holds no space and stays one word.
QStringList words(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Drops stage and time, so that a long solve can be compared with one line given to words().
QStringList move_names(const ParsedReplay& r)
{
    QStringList names;
    for (const ImportedMove& m : r.moves)
        names << m.move;
    return names;
}

// Keeps one entry per move, in move order, so index i here belongs to index i of move_names() and
// repeated stages are not merged.
QStringList stages(const ParsedReplay& r)
{
    QStringList names;
    for (const ImportedMove& m : r.moves)
        names << m.stage;
    return names;
}

// Nineteen face turns. The D and F turns and the half turns rule out a Skewb, and there is no
// layer prefix, so this scramble alone reads as a cube of size 3.
const char* const SCRAMBLE_333 = "D2 R2 B2 U2 L2 F' U2 F' D2 F L2 R' D' F U' R B' U' F'";

// ------------------------------------------------------------------ tokens

TEST(ReplayParserTokens, MoveTestTable)
{
    // Brackets around a token are ignored, but "()" leaves nothing and fails. The prime and the 2
    // may come in either order, and R3 passes where Rw4 does not. A layer range needs both ends
    // and a face: 2-3Rw passes, 2-Rw and 2-3 fail. A bare 3 or -2 passes because it can be a
    // Square-1 turn, while 1.5 cannot.
    const struct
    {
        const char* token;
        bool move;
    } cases[] = {
        {"R", true},     {"R'", true},      {"R2", true},    {"R2'", true},    {"R'2", true},
        {"R3", true},    {"U\u2019", true}, {" F ", true},   {"Rw", true},     {"Rw'", true},
        {"Rw2", true},   {"3Rw", true},     {"3Rw2'", true}, {"3r", true},     {"2R", true},
        {"2-3Rw", true}, {"2-3rW'", true},  {"r", true},     {"r2", true},     {"M", true},
        {"m'", true},    {"E2", true},      {"s", true},     {"x", true},      {"X", true},
        {"y2", true},    {"Z'", true},      {"Uw2'", true},  {"Mw", true},     {"xw'2", true},
        {"(R", true},    {"U')", true},     {"[F2]", true},  {"/", true},      {"/'", true},
        {"(/", true},    {"/)", true},      {"1,0", true},   {"(-3,3)", true}, {"-2", true},
        {"", false},     {"()", false},     {"Q", false},    {"RU", false},    {"Rx", false},
        {"T", false},    {"Rww", false},    {"w", false},    {"2-Rw", false},  {"-R", false},
        {"1.5", false},  {"RW", false},     {"Mx", false},   {"Rw4", false},   {"hello", false},
        {"3", true},     {"2-3", false},    {"R'w", false},  {"rw", true},     {"Xw4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(ReplayDataParser::_is_move(QString::fromUtf8(c.token)), c.move);
    }
}

TEST(ReplayParserTokens, StageTagTable)
{
    // Case does not matter, and the comment only has to contain the stage word. Where words
    // overlap, the more specific one must win: "XCross" also contains "cross", and "1st pair" also
    // contains "pair". With two stages in one comment, "cross + 1st pair" gives cross and "oll
    // skip into pll" gives oll. Text without a known word gives solve.
    const struct
    {
        const char* comment;
        const char* stage;
    } cases[] = {
        {" inspection", "inspection"},
        {"Insp", "inspection"},
        {"XCross", "xcross"},
        {"x-cross", "xcross"},
        {"cross", "cross"},
        {"1st pair", "f2l_1"},
        {"First Pair", "f2l_1"},
        {"2nd pair", "f2l_2"},
        {"second pair", "f2l_2"},
        {"3rd pair", "f2l_3"},
        {"third pair", "f2l_3"},
        {"4th pair", "f2l_4"},
        {"fourth pair", "f2l_4"},
        {"last pair", "f2l_4"},
        {"pair", "f2l"},
        {"F2L", "f2l"},
        {"ZBLS", "ols"},
        {"OLS", "ols"},
        {"OLL(CP)", "oll"},
        {"ZBLL", "zbll"},
        {"PLL", "pll"},
        {"1LLL", "ll"},
        {"AUF", "solve"},
        {"", "solve"},
        {"cross + 1st pair", "cross"},
        {"oll skip into pll", "oll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        EXPECT_EQ(ReplayDataParser::_stage_of_comment(QString::fromUtf8(c.comment)),
                  QString::fromUtf8(c.stage));
    }
}

TEST(ReplayParserTokens, PuzzleFromMovesTable)
{
    // A Skewb is inferred only from plain quarter turns of R, U, L and B, with rotations such as x
    // and y' passed over. One F, half turn, wide move, slice or layer prefix makes it a cube.
    // Rotations alone also give cube. A word that is no move, such as Hello, empties the answer,
    // even where the words start with face letters.
    const struct
    {
        const char* tokens;
        const char* puzzle;
    } cases[] = {
        {"R U' L B' R' U L' B R' U'", "skewb"},
        {"R U' L B' R' U L' B R' F", "cube"},  // one F: a cube
        {"R U' L B' R2 U L' B R' U'", "cube"}, // a half turn: never a Skewb
        {"R U' L B' Rw U L' B R' U'", "cube"},
        {"R U' L B' M U L' B R' U'", "cube"},
        {"R U' L B' r U L' B R' U'", "cube"},
        {"R U' L B' 2R U L' B R' U'", "cube"},
        {"x R U' L y' B' R'", "skewb"},
        {"(1,0) / (-3,3) / (2,0)", "square1"},
        {"1,0 / -3,0", "square1"},
        {"R U R' Hello F", ""},
        {"Rules Under Law Bring Yields", ""},
        {"x y z", "cube"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tokens);
        EXPECT_EQ(ReplayDataParser::_detect_puzzle_type_from_moves(words(c.tokens)),
                  QString::fromUtf8(c.puzzle));
    }
    // An empty list gives no puzzle. QString treats null and empty as equal, so this comparison
    // accepts either.
    EXPECT_EQ(ReplayDataParser::_detect_puzzle_type_from_moves({}), QString());
}

TEST(ReplayParserTokens, CubeSizeFromMovesTable)
{
    // The size is one more than the highest layer number in front of a face, held between 3 and 7.
    // So 3R gives 4, 2-4r' counts its 4 and gives 5, while 1R stays at 3 and 9Rw at 7. Digits
    // after the face are turn amounts: U3 says nothing about size. Brackets stay on the tokens
    // here, as in "(3Rw".
    const struct
    {
        const char* tokens;
        int size;
    } cases[] = {
        {"R U R'", 3},  {"r U R'", 3},   {"Rw U", 3},      {"M2 U M'", 3}, {"2R U", 3},
        {"3R U", 4},    {"3Rw U", 4},    {"3Rw' 3Uw2", 4}, {"4Rw", 5},     {"4R", 5},
        {"3r", 4},      {"2-3Rw", 4},    {"2-4r'", 5},     {"5Rw 6Uw", 7}, {"9Rw", 7},
        {"(3Rw U)", 4}, {"R2 U3 F'", 3}, {"x y2 z'", 3},   {"m e s", 3},   {"1R", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tokens);
        EXPECT_EQ(ReplayDataParser::_detect_cube_size_from_moves(words(c.tokens)), c.size);
    }
}

// ------------------------------------------------------------------ texts

TEST(ReplayParserText, RealisticReconstructionGivesEveryField)
{
    // Several parts of this text could be taken for something else: the colour code, the word
    // Reconstruction at both ends of the second line, and the number rows after the moves. The
    // scramble is marked by a comment and must not turn up among the moves.
    const QString text = QString::fromUtf8(
        "Max Park - 3.13 3x3 single\n"
        "Reconstructed - 2023-06-11 - Pacific Northwest Championship 2023 color: #1a2b3c - "
        "Reconstruction\n"
        "\n"
        "D2 R2 B2 U2 L2 F' U2 F' D2 F L2 R' D' F U' R B' U' F' // scramble\n"
        "x2 // inspection\n"
        "R' F D' R' // cross\n"
        "(U R U' R') // 1st pair\n"
        "y U' R U R' // 2nd pair\n"
        "L' U L U' L' U L // 3rd pair\n"
        "U2 R U' R' // 4th pair\n"
        "R U R' U' R' F R F' // OLL\n"
        "U // AUF\n"
        "\n"
        "Time\t25\t2.42\n"
        "Total\t44\t14.06\n"
        "STM 44\n"
        "view at alg.cubing.net\n");
    const auto r = ReplayDataParser::parse(text);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->cuber_name, "Max Park");
    // The time comes from the header, 3.13 s as 3130 ms, and not from the Total row further down.
    EXPECT_EQ(r->total_time_ms, 3130);
    EXPECT_EQ(r->competition, "Pacific Northwest Championship 2023");
    EXPECT_EQ(r->date, "2023-06-11");
    EXPECT_EQ(r->scramble, QString::fromUtf8(SCRAMBLE_333));
    EXPECT_EQ(r->puzzle_type, "cube");
    EXPECT_EQ(r->cube_size, 3);
    EXPECT_EQ(r->session_path, QString());
    // The brackets around the first pair are gone, and the statistics rows and the closing line
    // add no moves. That leaves 34 moves, the rotations x2 and y included.
    EXPECT_EQ(move_names(r.value()),
              words("x2 R' F D' R' U R U' R' y U' R U R' L' U L U' L' U L U2 R U' R' "
                    "R U R' U' R' F R F' U"));
    QStringList expected_stages;
    // Spells the stages out as runs. The counts must add up to the number of moves:
    // 1+4+4+5+7+4+8+1 = 34.
    auto add = [&](int count, const char* stage) {
        for (int i = 0; i < count; ++i)
            expected_stages << QString::fromUtf8(stage);
    };
    add(1, "inspection");
    add(4, "cross");
    add(4, "f2l_1");
    add(5, "f2l_2");
    add(7, "f2l_3");
    add(4, "f2l_4");
    add(8, "oll");
    add(1, "solve");
    EXPECT_EQ(stages(r.value()), expected_stages);
    // Text like this holds no time for single moves, so the field stays at zero.
    for (const ImportedMove& m : r->moves)
        EXPECT_EQ(m.time, 0);
    // The Time row gives one split from its last column, 2.42 s as 2420 ms; its middle column, 25,
    // is not used. The Total row gives no split.
    EXPECT_EQ(r->splits, (std::vector<LapRecord>{{"F2L All", 2420}}));
}

TEST(ReplayParserText, HeaderTimesAndPuzzlesTable)
{
    // Fractions may have one to three digits: 8.5 is 8500 ms and 9.999 is 9999 ms. A minute part
    // is added in, so 1:02.50 is 60000 + 2500 = 62500 ms. The hyphen may stand without spaces, and
    // a hyphen inside a name does not upset the time. Puzzles that are not cubes carry a negative
    // cube_size: -1 for Square-1, -2 for Skewb, -3 for Pyraminx.
    const struct
    {
        const char* header;
        int64_t ms;
        const char* puzzle;
        int size;
        const char* scramble;
        const char* moves;
    } cases[] = {
        {"Kim - 1:02.50 5x5 solve", 62500, "cube", 5, "Rw U2 Fw' D R2 Bw L2", "Rw U"},
        {"Kim-12.34", 12340, "cube", 3, SCRAMBLE_333, "R U"},
        {"Kim -  9.999 solve", 9999, "cube", 3, SCRAMBLE_333, "R U"},
        {"Jean-Luc Picard - 8.5 3x3", 8500, "cube", 3, SCRAMBLE_333, "R U"},
        {"Kim - 59.10 7x7x7 solve", 59100, "cube", 7, SCRAMBLE_333, "R U"},
        {"Kim - 2.10 single 2x2", 2100, "cube", 2, "R U' F2 R' U2 F R", "R U"},
        {"Kim - 7.77 SQ1 single", 7770, "square1", -1, "(1,0) / (-3,3) / (2,0) /", "1,0/"},
        {"Kim - 7.77 square-1", 7770, "square1", -1, "(1,0) / (-3,3) / (2,0) /", "1,0/"},
        {"Kim - 3.00 Skewb", 3000, "skewb", -2, "R U' L B' R' U L'", "R U"},
        {"Kim - 3.00 Pyraminx avg", 3000, "pyraminx", -3, "U L' R B' U' L R u l", "R U"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const QString text = QStringLiteral("%1\nSome Open 2024 - Round 1\n%2\n%3 // cross\n")
                                 .arg(QString::fromUtf8(c.header), QString::fromUtf8(c.scramble),
                                      QString::fromUtf8(c.moves));
        const auto r = ReplayDataParser::parse(text);
        // ASSERT leaves the whole test at the first row without a result. EXPECT would carry on
        // and dereference an empty optional.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->total_time_ms, c.ms);
        EXPECT_EQ(r->puzzle_type, QString::fromUtf8(c.puzzle));
        EXPECT_EQ(r->cube_size, c.size);
        // The name is taken from behind the hyphen in "Some Open 2024 - Round 1"; the part before
        // it is dropped.
        EXPECT_EQ(r->competition, "Round 1");
        EXPECT_FALSE(r->moves.empty());
    }
}

TEST(ReplayParserText, ShortFormSquare1WithCommentedMoveLine)
{
    // The short form has the puzzle in square brackets, then the scramble, then the moves, with no
    // competition line between them.
    const auto r = ReplayDataParser::parse(
        QStringLiteral("Ann - 9.87 [sq1]\n(1,0) / (-3,3) / (2,0) / (0,-3)\n1,0/ -3,0/ // cross\n"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->cuber_name, "Ann");
    EXPECT_EQ(r->total_time_ms, 9870);
    EXPECT_EQ(r->puzzle_type, "square1");
    EXPECT_EQ(r->cube_size, -1);
    // The scramble keeps its spelling, while the moves below are rewritten into a standard form.
    EXPECT_EQ(r->scramble, "(1,0) / (-3,3) / (2,0) / (0,-3)");
    // "1,0/" has no space but holds two moves, a turn and a slash, and the turn gains its
    // brackets. The comment at the end of the line gives its stage to all four.
    EXPECT_EQ(
        r->moves,
        (Moves{
            {"(1,0)", 0, "cross"}, {"/", 0, "cross"}, {"(-3,0)", 0, "cross"}, {"/", 0, "cross"}}));
    // Without a competition line the short form uses the current date for both fields. The general
    // form leaves the date empty instead, as HeaderFollowedDirectlyByScramble checks.
    EXPECT_EQ(r->competition, today());
    EXPECT_EQ(r->date, today());
}

TEST(ReplayParserText, ShortFormSessionPathTimeAndSize)
{
    // A size in the square brackets wins over the moves: 3Rw stays a 3x3 under [3x3], but under
    // [OH], which names no puzzle, it gives 3 + 1 = 4. The session path is what the round brackets
    // hold. With nested brackets the split is at the last opening one, so "Bob (A (B))" gives the
    // name "Bob (A" and the path "B)". A time without a fraction is whole seconds: 1 becomes 1000
    // ms.
    const struct
    {
        const char* text;
        const char* name;
        const char* path;
        int64_t ms;
        const char* puzzle;
        int size;
    } cases[] = {
        {"Bob (Practice/OH) - 12.34 [3x3]\nR U R' U' F2 D\nR U", "Bob", "Practice/OH", 12340,
         "cube", 3},
        {"Bob(Main)-5.5[4x4]\nR U Rw' F2 D\n3Rw U", "Bob", "Main", 5500, "cube", 4},
        {"Bob - 5.5 [3x3]\nR U R' F2 D\n3Rw U", "Bob", "", 5500, "cube", 3},
        {"Bob - 5.5 [OH]\nR U R' F2 D\n3Rw U", "Bob", "", 5500, "cube", 4},
        {"Bob - 5.5 [2x2]\nR U R' F2 U\nR U", "Bob", "", 5500, "cube", 2},
        // The header's size wins over moves that a Skewb could also have.
        {"Bob - 4.2 [3x3]\nR U' L B' R' U\nR U", "Bob", "", 4200, "cube", 3},
        {"Bob - 4.2 [skewb]\nR U' L B' R' U\nR U", "Bob", "", 4200, "skewb", -2},
        {"Bob - 4.2 [Pyraminx]\nR U' L B' R' U l\nR U", "Bob", "", 4200, "pyraminx", -3},
        {"Bob - 4.2 [Square-1]\n(1,0) / (-3,3) / (2,0)\n20 /", "Bob", "", 4200, "square1", -1},
        {"Bob (A (B)) - 1 [3x3]\nR U R' F2 D\nR", "Bob (A", "B)", 1000, "cube", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = ReplayDataParser::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->cuber_name, QString::fromUtf8(c.name));
        EXPECT_EQ(r->session_path, QString::fromUtf8(c.path));
        EXPECT_EQ(r->total_time_ms, c.ms);
        EXPECT_EQ(r->puzzle_type, QString::fromUtf8(c.puzzle));
        EXPECT_EQ(r->cube_size, c.size);
    }
}

TEST(ReplayParserText, Square1MoveTokensTable)
{
    // A pair with two non-zero numbers becomes two moves, the first number before the second:
    // "2-3" gives (2,0) and (0,-3). A pair with a zero stays one move, and (0,0) is kept as well.
    // Without a comma, a minus sign belongs to the digit after it, so "-20" is (-2,0) and "-1-1"
    // is (-1,0) (0,-1). Spaces inside brackets do not matter. Three digits or a semicolon make no
    // move.
    const struct
    {
        const char* line;
        const char* moves;
    } cases[] = {
        {"2-3", "(2,0) (0,-3)"},
        {"-20", "(-2,0)"},
        {"52", "(5,0) (0,2)"},
        {"-1-1", "(-1,0) (0,-1)"},
        {"03", "(0,3)"},
        {"(1, 0) / ( -2 , 3 )", "(1,0) / (-2,0) (0,3)"},
        {"[4,-1]", "(4,0) (0,-1)"},
        {"(0,0)", "(0,0)"},
        {"x2 / Y' 10", "x2 / Y' (1,0)"},
        {"abc 123 (1;0)", ""},
        {"/ /", "/ /"},
        {"1,0/-3,0/ // pll", "(1,0) / (-3,0) /"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The extra last line always adds one slash. Without it, the row whose line holds no valid
        // move would leave the solve empty and parse would return nothing.
        const auto r = ReplayDataParser::parse(
            QStringLiteral("Ann - 9.87 [sq1]\n(1,0) / (-3,3) / (2,0)\n%1\n/ // end\n")
                .arg(QString::fromUtf8(c.line)));
        ASSERT_TRUE(r.has_value());
        QStringList names = move_names(r.value());
        // Takes the slash of the extra line off again, so that only the moves of the tested line
        // are compared. For the row without moves this leaves an empty list.
        ASSERT_EQ(names.takeLast(), "/");
        EXPECT_EQ(names, words(c.moves));
    }
}

TEST(ReplayParserText, InspectionRotationAndBracketedTrigger)
{
    // No header here: the scramble is the first line. The word "junk" is skipped without ending
    // its line, so the R after it still counts, and brackets around one move or a group are
    // removed. The stage comment follows its moves, so it applies backwards to its whole line.
    const auto r =
        ReplayDataParser::parse(QStringLiteral("%1\nx2 // inspection\n(R U R' U') // ols\n"
                                               "[F] R' F' junk R // pll\n")
                                    .arg(QString::fromUtf8(SCRAMBLE_333)));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->moves, (Moves{{"x2", 0, "inspection"},
                               {"R", 0, "ols"},
                               {"U", 0, "ols"},
                               {"R'", 0, "ols"},
                               {"U'", 0, "ols"},
                               {"F", 0, "pll"},
                               {"R'", 0, "pll"},
                               {"F'", 0, "pll"},
                               {"R", 0, "pll"}}));
}

TEST(ReplayParserText, SkewbAndCubeScramblesTable)
{
    // The same rules as in PuzzleFromMovesTable, now through a whole parse with no header to help.
    // The first two rows differ in one letter, an F for a B, and that alone turns a Skewb into a
    // cube. With 3R the layer number also raises the size to 4.
    const struct
    {
        const char* scramble;
        const char* puzzle;
        int size;
    } cases[] = {
        {"R U' L B' R' U L' B R' U'", "skewb", -2}, {"R U' L B' R' U L' F R' U'", "cube", 3},
        {"R U' L B' R2 U L' B R' U'", "cube", 3},   {"R U' L B' Rw U L' B R' U'", "cube", 3},
        {"R U' L B' M U L' B R' U'", "cube", 3},    {"R U' L B' r U L' B R' U'", "cube", 3},
        {"R U' L B' 3R U L' B R' U'", "cube", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scramble);
        const auto r = ReplayDataParser::parse(
            QStringLiteral("%1\nR U // solve\n").arg(QString::fromUtf8(c.scramble)));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->scramble, QString::fromUtf8(c.scramble));
        EXPECT_EQ(r->puzzle_type, QString::fromUtf8(c.puzzle));
        EXPECT_EQ(r->cube_size, c.size);
    }
}

TEST(ReplayParserText, CubeSizeFromMovesAndHeaderTable)
{
    // Without a size in the header the moves decide: 4Rw gives 5. A header that has a time but no
    // size, such as "Kim - 40.00 solve", leaves the choice to the moves as well.
    const struct
    {
        const char* header; // empty: none
        const char* moves;
        int size;
    } cases[] = {
        {"", "3Rw U R'", 4},
        {"", "4Rw U R'", 5},
        {"", "3R U", 4},
        {"", "2R U", 3},
        {"", "r U M'", 3},
        {"", "2-3Rw U", 4},
        {"Kim - 40.00 5x5", "Rw U", 5},  // the header's size wins over the moves
        {"Kim - 40.00 4x4", "4Rw U", 4}, // even when a move needs more layers
        {"Kim - 40.00 3x3", "3Rw U", 3},
        {"Kim - 40.00 solve", "3Rw U", 4},
    };
    for (const auto& c : cases) {
        // Two char pointers cannot be added, so the first is made a std::string.
        SCOPED_TRACE(std::string(c.header) + " / " + c.moves);
        QString text;
        // A competition line goes in only together with a header; without one the text starts at
        // the scramble.
        if (*c.header)
            text = QString::fromUtf8(c.header) + QStringLiteral("\nSome Open - Final\n");
        text += QString::fromUtf8(SCRAMBLE_333) + QLatin1Char('\n') + QString::fromUtf8(c.moves);
        const auto r = ReplayDataParser::parse(text);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->puzzle_type, "cube");
        EXPECT_EQ(r->cube_size, c.size);
    }
}

TEST(ReplayParserText, HeaderFollowedDirectlyByScramble)
{
    // The line after the header is tried as a scramble before it can be used up as a competition
    // line. If it were used up, the text would have no scramble left.
    const auto r = ReplayDataParser::parse(QStringLiteral("Kim - 9.10 3x3\n%1\nR U R' // cross\n")
                                               .arg(QString::fromUtf8(SCRAMBLE_333)));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->cuber_name, "Kim");
    EXPECT_EQ(r->scramble, QString::fromUtf8(SCRAMBLE_333));
    EXPECT_EQ(move_names(r.value()), words("R U R'"));
    // With no competition line the name falls back to the current date, while the date itself
    // stays empty.
    EXPECT_EQ(r->competition, today());
    EXPECT_EQ(r->date, QString());

    // A Square-1 scramble right after the header too.
    const auto sq1 = ReplayDataParser::parse(
        QStringLiteral("Kim - 9.10\n(1,0) / (-3,3) / (2,0) / // scramble\n1,0/ -3,0/\n"));
    ASSERT_TRUE(sq1.has_value());
    EXPECT_EQ(sq1->puzzle_type, "square1");
    EXPECT_EQ(sq1->scramble, "(1,0) / (-3,3) / (2,0) /");
    // "1,0/ -3,0/" is two turns and two slashes.
    EXPECT_EQ(sq1->moves.size(), 4u);
}

TEST(ReplayParserText, CompetitionLinesTable)
{
    // The name is the first part after a hyphen that still has content once dates, bracketed tags,
    // colour codes and the word reconstruction are removed. So "Berlin color:#A1B2C3; Open" closes
    // up to "Berlin Open", and "- - reconstruction (unofficial)" comes out as unofficial in lower
    // case. Dates are padded: 2024-5-8 becomes 2024-05-08. Text before the first hyphen is not
    // used as a name.
    const struct
    {
        const char* line;
        const char* competition;
        const char* date;
    } cases[] = {
        {"Solve - Berlin Open 2024", "Berlin Open 2024", ""},
        {"2024-05-18 - Berlin Open 2024 - Reconstruction", "Berlin Open 2024", "2024-05-18"},
        {"Solve - [WCA] Berlin Open 2024 color: #abc -", "Berlin Open 2024", ""},
        {"Solve - 2024-5-8 - Berlin color:#A1B2C3; Open", "Berlin Open", "2024-05-08"},
        {"Solve - Unofficial", "unofficial", ""},
        {"Solve - - reconstruction (unofficial)", "unofficial", ""},
        {"Berlin Open 2024 - 2024-05-18", "", "2024-05-18"},
        {"No hyphen here", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto r = ReplayDataParser::parse(
            QStringLiteral("Kim - 9.10\n%1\n%2\nR U\n")
                .arg(QString::fromUtf8(c.line), QString::fromUtf8(SCRAMBLE_333)));
        ASSERT_TRUE(r.has_value());
        const QString date = QString::fromUtf8(c.date);
        EXPECT_EQ(r->date, date);
        // An empty competition column stands for the fallback: the date found on the line, or the
        // current date if there is none.
        const QString expected = *c.competition   ? QString::fromUtf8(c.competition)
                                 : date.isEmpty() ? today()
                                                  : date;
        EXPECT_EQ(r->competition, expected);
    }
}

TEST(ReplayParserText, CompetitionCandidatesAreConsumedUntilOneGivesAName)
{
    // Lines without content after a hyphen are eaten while the competition is
    // unknown; a later line still gives it, and the scramble follows.
    const auto r = ReplayDataParser::parse(
        QStringLiteral("Kim - 9.10\nwatch this\nRound - Paris Open\n%1\nR U\n")
            .arg(QString::fromUtf8(SCRAMBLE_333)));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->competition, "Paris Open");

    // A header whose following lines are no scramble gives nothing.
    EXPECT_FALSE(ReplayDataParser::parse(QStringLiteral("Kim - 9.10\nR U\nR U R'\n")).has_value());
}

TEST(ReplayParserText, NothingWithoutScrambleOrMoves)
{
    // Each text lacks a scramble, moves after it, or both. A single line of turns counts as the
    // scramble, which leaves no solve. In the fifth text the comment names a stage, but its line
    // holds no move, so that is not enough.
    const char* const texts[] = {
        "",
        "   \n\n",
        "Kim - 9.10 3x3",
        "D2 R2 B2 U2 L2 F' U2 F'",
        "D2 R2 B2 U2 L2 F' U2 F'\nhello world // cross",
        "Ann - 9.87 [sq1]",
        "just some words\nand more words here ok",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ReplayDataParser::parse(QString::fromUtf8(text)).has_value());
    }
}

TEST(ReplayParserText, DefaultsForNameAndCompetition)
{
    const auto r = ReplayDataParser::parse(QString::fromUtf8(SCRAMBLE_333) + "\nR U // cross");
    ASSERT_TRUE(r.has_value());
    // The default name is a time stamp of eight digits, an underscore and six digits. It depends
    // on the clock, so only its shape is checked.
    static const QRegularExpression stamp(QStringLiteral("^\\d{8}_\\d{6}$"));
    EXPECT_TRUE(stamp.match(r->cuber_name).hasMatch()) << r->cuber_name.toStdString();
    EXPECT_EQ(r->competition, today());
    EXPECT_EQ(r->total_time_ms, 0);
    EXPECT_EQ(r->puzzle_type, "cube");
    EXPECT_EQ(r->cube_size, 3);
}

TEST(ReplayParserText, ShortFormWithoutMovesFallsBackToGeneralForm)
{
    // The short header keeps its name, time and session; the general form then
    // finds the scramble after a competition line.
    const auto r = ReplayDataParser::parse(
        QStringLiteral("Bob (Main) - 5.5 [4x4]\nRound - Oslo Open\n%1\nRw U // cross\n")
            .arg(QString::fromUtf8(SCRAMBLE_333)));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->cuber_name, "Bob");
    EXPECT_EQ(r->session_path, "Main");
    EXPECT_EQ(r->total_time_ms, 5500);
    // The size comes from [4x4] in the short header; Rw has no layer number and would give 3.
    EXPECT_EQ(r->cube_size, 4);
    EXPECT_EQ(r->competition, "Oslo Open");
    EXPECT_EQ(move_names(r.value()), words("Rw U"));
}

// ------------------------------------------------------------------ concatenated

TEST(ReplayParserConcatenated, DetectTable)
{
    const QString scramble = QString::fromUtf8(SCRAMBLE_333);
    // A token is reported when it splits completely into moves, with the split text as its repair.
    // "3d'd'" keeps the layer number on its first move and becomes "3d' d'", while "RUQ" is left
    // out because Q is no move. Repeats are reported once, in order of first appearance, and
    // without brackets, so three forms of RU' give one entry. Text in comments is ignored, and a
    // curly apostrophe is kept in the repair.
    const struct
    {
        const char* lines;
        std::vector<std::pair<const char*, const char*>> pairs;
    } cases[] = {
        {"RUR' // cross", {{"RUR'", "R U R'"}}},
        {"Rw U R", {}},
        {"3d'd' F", {{"3d'd'", "3d' d'"}}},
        {"RU' RU' (RU') F2R", {{"RU'", "R U'"}, {"F2R", "F2 R"}}},
        {"R U // RU is fine in a comment", {}},
        {"hello world xyz", {{"xyz", "x y z"}}},
        // "-3Rw" is no move, so "R2-3Rw" is not a run of moves.
        {"RUQ R2-3Rw 2-3RwU", {{"2-3RwU", "2-3Rw U"}}},
        {"R\u2019U", {{"R\u2019U", "R\u2019 U"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // The header also holds RUR', before the scramble. No row but the first expects that
        // token, so the others show that the search starts after the scramble line.
        const auto found = ReplayDataParser::detect_concatenated_moves(
            QStringLiteral("Kim - 9.10 RUR'\n%1\n%2").arg(scramble, QString::fromUtf8(c.lines)));
        QList<QPair<QString, QString>> expected;
        for (const auto& [token, fix] : c.pairs)
            expected.append({QString::fromUtf8(token), QString::fromUtf8(fix)});
        EXPECT_EQ(found, expected);
    }
    // Without a scramble line nothing is looked at.
    EXPECT_TRUE(ReplayDataParser::detect_concatenated_moves(QStringLiteral("RUR'\nRU")).isEmpty());
}

TEST(ReplayParserConcatenated, FixReplacesWholeTokens)
{
    // RU is also the start of RUR' and RUF. Replacing by plain substring would damage both; here
    // RUR' gets its own repair and RUF, which has none, stays as it is. Brackets around a token
    // are kept, and tokens in comments are replaced too, although detection skips them.
    const QString text = QStringLiteral("R U F D L // scramble\nRU RUR' (RU) // RU\nRUF");
    const auto fixed = ReplayDataParser::fix_concatenated_moves(
        text, {{QStringLiteral("RU"), QStringLiteral("R U")},
               {QStringLiteral("RUR'"), QStringLiteral("R U R'")}});
    EXPECT_EQ(fixed, "R U F D L // scramble\nR U R U R' (R U) // R U\nRUF");
    // With no pairs the text comes back unchanged.
    EXPECT_EQ(ReplayDataParser::fix_concatenated_moves(text, {}), text);

    // What detection reports, fixed, parses as separate moves.
    const QString pasted = QString::fromUtf8(SCRAMBLE_333) + "\nRUR'U' // cross\n3d'd' F";
    const QString repaired = ReplayDataParser::fix_concatenated_moves(
        pasted, ReplayDataParser::detect_concatenated_moves(pasted));
    const auto r = ReplayDataParser::parse(repaired);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(move_names(r.value()), words("R U R' U' 3d' d' F"));
    // A repaired text has nothing left to report, so running detection on it again is harmless.
    EXPECT_TRUE(ReplayDataParser::detect_concatenated_moves(repaired).isEmpty());
}

// ------------------------------------------------------------------ pages

const char* const PAGE = R"(<!DOCTYPE html>
<html lang="en"><head>
<meta charset="utf-8">
<title>Max Park - 3.13 3x3 single | Reconstructions</title>
<meta property="og:description" content="Max Park 3.13 3x3 single at Pacific Northwest Championship 2023 - watch the reconstruction">
<script>var note = "// R U R' not moves"; if (a < b && c > d) { track(); }</script>
<style>.scramble { color: #abc; } pre > b { x: 1 }</style>
</head><body>
<nav class="navbar"><a href="/">Home</a> <a href="/reconstructions">Reconstructions</a>
<a href="/algs">Algs</a> <a href="/about">About</a></nav>
<!-- R U R' U' a comment with <tags> -->
<h1>Max Park - 3.13 3x3 single</h1>
<div class="info"><span>Date:</span> <span>2023-06-11</span></div>
<div class="info"><b>Method:</b> CFOP</div>
<div><b>Scramble:</b> <span class="scramble">D2 R2 B2 U2 L2 F&#39; U2 F&#39; D2 F L2 R&#39; D&#39; F U&#39; R B&#39; U&#39; F&#39;</span></div>
<div class="recon">
x2 // inspection<br>
R' F D' R' // cross<br>
U R U' R' // 1st pair<br>
y U' R U R' // 2nd pair<br>
L' U L U' L' U L // 3rd pair<br>
U2 R U' R' // 4th pair<br>
R U R' U' R' F R F' // OLL<br>
U // AUF
</div>
<table>
<tr><td>Total</td><td>3.13</td><td>37</td><td>11.82</td></tr>
<tr><td>Cross+1</td><td>0.91</td><td>9</td><td>9.89</td></tr>
<tr><td>45%</td><td>n/a</td></tr>
</table>
<div class="stats">TPS: 11.82</div>
<a href="https://alg.cubing.net/?alg=R_U">view at alg.cubing.net</a>
<footer>Copyright 2024 &amp; friends</footer>
</body></html>
)";

TEST(ReplayParserPage, RealisticPageGivesEveryField)
{
    const QString url = QStringLiteral("https://reco.example.org/solve/1234");
    // The page puts turns where they must not be read: in a script string and in an HTML comment.
    // Its style block also contains the word scramble, and a ">" inside a selector. The navigation
    // links, table rows and footer must add no moves either.
    const auto r = ReplayDataParser::parse_reconstruction_page(QString::fromUtf8(PAGE), url);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->cuber_name, "Max Park");
    EXPECT_EQ(r->total_time_ms, 3130);
    // This name appears only in the description meta tag, between "at" and the hyphen; the title
    // and the heading do not have it.
    EXPECT_EQ(r->competition, "Pacific Northwest Championship 2023");
    EXPECT_EQ(r->date, "2023-06-11");
    // The page writes its primes as &#39; so the scramble matches only once the entities are
    // decoded.
    EXPECT_EQ(r->scramble, QString::fromUtf8(SCRAMBLE_333));
    EXPECT_EQ(move_names(r.value()),
              words("x2 R' F D' R' U R U' R' y U' R U R' L' U L U' L' U L U2 R U' R' "
                    "R U R' U' R' F R F' U"));
    // Spot checks at the borders: index 0 is the inspection rotation, 1 to 4 are the cross, and 5
    // starts the first pair.
    EXPECT_EQ(stages(r.value()).first(), "inspection");
    EXPECT_EQ(stages(r.value()).at(1), "cross");
    EXPECT_EQ(stages(r.value()).at(5), "f2l_1");
    EXPECT_EQ(stages(r.value()).last(), "solve");
    // A page without the figure leaves tps empty, so its presence is checked before it is
    // dereferenced.
    ASSERT_TRUE(r->tps.has_value());
    EXPECT_DOUBLE_EQ(*r->tps, 11.82);
    EXPECT_EQ(r->method, "CFOP");
    EXPECT_EQ(r->source_url, url);
    EXPECT_EQ(r->puzzle_type, "cube");
    EXPECT_EQ(r->cube_size, 3);
}

TEST(ReplayParserPage, ScrambleSourcesTable)
{
    const char* const moves = "<div>R U R' // cross<br>U2 F // pll</div>";
    // The scramble may come from a data-scramble attribute, an element with the class scramble, or
    // text after a "Scramble:" label. The class may be one of several, in any letter case, and
    // inner tags and line breaks are reduced to single spaces. A label followed by no moves, as in
    // "none yet", is passed over, and the moves may stand in the next paragraph. Entities are
    // decoded, but a curly apostrophe is not changed into a straight one.
    const struct
    {
        const char* markup;
        const char* scramble;
    } cases[] = {
        {"<div data-scramble=\"R2 U&apos; F2 D B2\"></div>", "R2 U' F2 D B2"},
        {"<span class=\"scramble\">R2 U&#x27; F2&nbsp;D B2</span>", "R2 U' F2 D B2"},
        {"<span class=\"scramble\">R2 U&#8217; F2 D B2</span>", "R2 U\u2019 F2 D B2"},
        {"<p class=\"big scramble\">R2 <i>U'</i>\n F2 D B2</p>", "R2 U' F2 D B2"},
        {"<DIV CLASS='Scramble'><div>R2</div> U' F2 D B2</DIV>", "R2 U' F2 D B2"},
        {"<p><strong>Scramble:</strong> R2 U' F2 D B2</p>", "R2 U' F2 D B2"},
        {"<p>Scramble: none yet</p><p>Scramble:</p><p>R2 U' F2 D B2</p>", "R2 U' F2 D B2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        const auto r = ReplayDataParser::parse_reconstruction_page(
            QStringLiteral("<html><body>%1%2</body></html>")
                .arg(QString::fromUtf8(c.markup), QString::fromUtf8(moves)),
            QStringLiteral("u"));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->scramble, QString::fromUtf8(c.scramble));
        EXPECT_EQ(move_names(r.value()), words("R U R' U2 F"));
        // A page without a solver's name gets one starting with reco_, not the bare time stamp
        // that plain text gets.
        EXPECT_TRUE(r->cuber_name.startsWith(QStringLiteral("reco_")));
        EXPECT_EQ(r->competition, today());
        EXPECT_FALSE(r->tps.has_value());
    }
}

TEST(ReplayParserPage, PreBlocksAndFallbacks)
{
    // Only a <pre> with the scramble and the commented moves: the page's lines
    // go through the text parser.
    const auto pre_only = ReplayDataParser::parse_reconstruction_page(
        QStringLiteral("<html><body><pre>\nKim - 7.41 3x3\n%1\nR U R' // cross\nU2 // pll\n</pre>"
                       "</body></html>")
            .arg(QString::fromUtf8(SCRAMBLE_333)),
        QStringLiteral("https://x/solve/9"));
    ASSERT_TRUE(pre_only.has_value());
    EXPECT_EQ(pre_only->cuber_name, "Kim");
    EXPECT_EQ(pre_only->total_time_ms, 7410);
    EXPECT_EQ(pre_only->scramble, QString::fromUtf8(SCRAMBLE_333));
    EXPECT_EQ(move_names(pre_only.value()), words("R U R' U2"));
    // The text parser is not given the address, so it has to be added to its result afterwards.
    EXPECT_EQ(pre_only->source_url, "https://x/solve/9");

    // Numbered lines are no block, so the <pre> element itself is read.
    const auto numbered = ReplayDataParser::parse_reconstruction_page(
        QStringLiteral("<p>Scramble: R2 U' F2 D B2</p><p>Method: Roux</p>"
                       "<pre>1. F R U R' U' F'\n2. R U2 R'\nTotal 9\n</pre>"),
        QStringLiteral("u"));
    ASSERT_TRUE(numbered.has_value());
    EXPECT_EQ(numbered->scramble, "R2 U' F2 D B2");
    EXPECT_EQ(move_names(numbered.value()), words("F R U R' U' F' R U2 R'"));
    EXPECT_EQ(numbered->method, "Roux");

    // An element of class "solution" comes before a <pre>.
    const auto solution = ReplayDataParser::parse_reconstruction_page(
        QStringLiteral("<div class=\"scramble\">R2 U' F2 D B2</div><pre>1. B</pre>"
                       "<div class=\"solution\">1. L<br>2. D'</div>"),
        QStringLiteral("u"));
    ASSERT_TRUE(solution.has_value());
    EXPECT_EQ(move_names(solution.value()), words("L D'"));
}

TEST(ReplayParserPage, NothingFoundIsReportedOnTheConsole)
{
    // One page has neither scramble nor moves, one is empty, and one has a scramble but no moves.
    // Each must give no result.
    const char* const pages[] = {
        "<html><head><title>Home</title></head><body><p>Hello</p></body></html>",
        "",
        "<div class=\"scramble\">R U R' F2 D</div><p>no moves here</p>",
    };
    for (const char* page : pages) {
        SCOPED_TRACE(page);
        // Set up before the call so that it catches what the parser prints. The message must
        // contain the address, which tells the user which page failed.
        CapturedStdout out;
        EXPECT_FALSE(ReplayDataParser::parse_reconstruction_page(
                         QString::fromUtf8(page), QStringLiteral("https://x/solve/1"))
                         .has_value());
        EXPECT_TRUE(out.text().contains(QStringLiteral("https://x/solve/1")));
    }
}

TEST(ReplayParserPage, HostilePagesStaySane)
{
    // Whole copies only, as many as fit in the given size. The pieces are ASCII, so characters and
    // bytes are the same: "<div" fills 1 MiB with 262144 copies.
    auto repeated = [](const char* piece, int bytes) {
        const QString p = QString::fromUtf8(piece);
        return p.repeated(bytes / static_cast<int>(p.size()));
    };
    const QString moves_line = repeated("R U R' U' ", 200 * 1024);
    // Unclosed tags, quotes, comments, brackets and entities, repeated many thousand times. Code
    // that searched the rest of the page again for each of them would need quadratic time, and one
    // recursive call per tag could exhaust the stack. No time limit is checked, so such a change
    // would show as a very slow run or a crash.
    const QString pages[] = {
        repeated("<div", 1024 * 1024),
        repeated("<", 1024 * 1024),
        repeated("a", 1024 * 1024),
        repeated("Scramble: ", 1024 * 1024),
        repeated("<a href='", 256 * 1024),
        repeated("<!--", 256 * 1024),
        repeated("(((( ", 256 * 1024),
        repeated("-1-1 ", 256 * 1024),
        repeated("&amp;&#39&#x", 256 * 1024),
        repeated("TPS Method ", 256 * 1024),
        repeated("<p class=\"scramble\">", 256 * 1024),
        repeated("R", 200 * 1024),
        moves_line,
        QStringLiteral("<p>Scramble: R2 U' F2 D B2</p><p>") + moves_line + QStringLiteral("</p>"),
    };
    for (const QString& page : pages) {
        // Only the first 30 characters go into the trace, since a page can be a megabyte long.
        SCOPED_TRACE(page.left(30).toStdString());
        CapturedStdout quiet;
        for (const auto& r :
             {ReplayDataParser::parse_reconstruction_page(page, QStringLiteral("u")),
              ReplayDataParser::parse(page)}) {
            // Both outcomes are accepted for these inputs, but a result must be complete: no
            // replay without a scramble or without moves.
            if (r) {
                EXPECT_FALSE(r->scramble.isEmpty());
                EXPECT_FALSE(r->moves.empty());
            }
        }
        (void)ReplayDataParser::detect_concatenated_moves(page);
    }
    // The long line of moves after a scramble is a block of moves.
    CapturedStdout quiet;
    // Index 13 is the last entry of pages, the one with a labelled scramble. An entry added before
    // it would shift this index.
    const auto r = ReplayDataParser::parse_reconstruction_page(pages[13], QStringLiteral("u"));
    ASSERT_TRUE(r.has_value());
    // One piece is 10 characters and 4 moves long. The line has 204800 characters, so 20480 pieces
    // and 81920 moves, none of which may be dropped.
    EXPECT_EQ(r->moves.size(), static_cast<size_t>(moves_line.size() / 10 * 4));
}

} // namespace

TEST(ReplayParserText, ASizeInTheHeaderWinsOverSkewbLookingMoves)
{
    // R, U, L and B alone read as a Skewb too; a header that names the cube decides.
    const struct
    {
        const char* text;
        const char* puzzle;
        int size;
    } cases[] = {
        {"Test - 5.00 [3x3]\nR U R' U'\nR U R' U'", "cube", 3},
        {"Test - 5.00 [3x3]\nR U R' U' B L\nR U R' U' // cross", "cube", 3},
        {"Test - 5.00 3x3\nSome Open - Final\nR U R' U' B L\nR U // cross", "cube", 3},
        {"Test - 5.00 [2x2]\nR U R' U' B L\nR U", "cube", 2},
        {"Test - 5.00 [skewb]\nR U R' U' B L\nR U", "skewb", -2},
        {"Test - 5.00\nR U R' U' B L\nR U", "skewb", -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = ReplayDataParser::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->puzzle_type, QString::fromUtf8(c.puzzle));
        // The size has to follow the same choice as the puzzle: 3 or 2 from the header for a cube,
        // -2 for a Skewb.
        EXPECT_EQ(r->cube_size, c.size);
    }
}
