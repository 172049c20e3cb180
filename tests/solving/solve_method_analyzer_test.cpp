/*
 * Checks which solving stages and which method SolveMethodAnalyzer reads from a cube's stickers. A
 * case is a move string played from a solved cube. Where a case lists its pieces, the moves run
 * twice: on a cube whose stickers carry their own index, to prove that the state is the one
 * claimed, and on a coloured cube, whose state goes to check_stage. Results are flattened into
 * Stages and compared whole, so an unexpected stage fails as well. The analyzer keeps the first
 * method it recognises between calls, so tests of detection use a fresh one and tests of locking
 * reuse one.
 */
#include "solving/solve_method_analyzer.h"

#include "puzzle/nxn_cube_model.h"
#include "support/kestrune_test.h"

#include <QRegularExpression>

#include <algorithm>
#include <ostream>
#include <string_view>
#include <vector>

namespace {

using Result = SolveMethodAnalyzer::StageResult;

// Sticker index of a face's grid cell. Pieces are written from the cube's
// geometry (which faces meet where) rather than copied as bare indices.
int at(char face, int row, int column)
{
    // Nine stickers per face in the order U, L, F, R, B, D, row by row: D is face 5, so at('D', 0,
    // 1) = 45 + 0 + 1 = 46. The letter must be one of these six, since a failed find would give a
    // meaningless index.
    return 9 * int(std::string_view("ULFRBD").find(face)) + 3 * row + column;
}

// The order of the stickers matters: place_of compares them one by one, so a piece turned in its
// place is told apart from one at home.
struct Piece
{
    const char* name;
    std::vector<int> stickers;
};

// Reads as 46 and 25: front middle of D and bottom middle of F. Row 0 of D touches F.
const Piece DF{"DF", {at('D', 0, 1), at('F', 2, 1)}};
const Piece DB{"DB", {at('D', 2, 1), at('B', 2, 1)}};
const Piece DL{"DL", {at('D', 1, 0), at('L', 2, 1)}};
const Piece DR{"DR", {at('D', 1, 2), at('R', 2, 1)}};
const Piece FR{"FR", {at('F', 1, 2), at('R', 1, 0)}};
const Piece FL{"FL", {at('F', 1, 0), at('L', 1, 2)}};
const Piece BR{"BR", {at('B', 1, 0), at('R', 1, 2)}};
const Piece BL{"BL", {at('B', 1, 2), at('L', 1, 0)}};
const Piece DFR{"DFR", {at('D', 0, 2), at('F', 2, 2), at('R', 2, 0)}};
const Piece DFL{"DFL", {at('D', 0, 0), at('F', 2, 0), at('L', 2, 2)}};
const Piece DBR{"DBR", {at('D', 2, 2), at('B', 2, 0), at('R', 2, 2)}};
const Piece DBL{"DBL", {at('D', 2, 0), at('B', 2, 2), at('L', 2, 0)}};
const Piece UF{"UF", {at('U', 2, 1), at('F', 0, 1)}};
const Piece UB{"UB", {at('U', 0, 1), at('B', 0, 1)}};
const Piece UL{"UL", {at('U', 1, 0), at('L', 0, 1)}};
const Piece UR{"UR", {at('U', 1, 2), at('R', 0, 1)}};
const Piece UFR{"UFR", {at('U', 2, 2), at('F', 0, 2), at('R', 0, 0)}};
const Piece UFL{"UFL", {at('U', 2, 0), at('F', 0, 0), at('L', 0, 2)}};
const Piece UBR{"UBR", {at('U', 0, 2), at('B', 0, 0), at('R', 0, 2)}};
const Piece UBL{"UBL", {at('U', 0, 0), at('B', 0, 2), at('L', 0, 0)}};
// Not pieces: sticker sets that must keep their own stickers, in any order.
const Piece U_FACE{"U face", {0, 1, 2, 3, 4, 5, 6, 7, 8}};
// These four are 45, 47, 51 and 53. Staying among themselves means each D corner shows its D
// sticker downwards, whichever corner it is.
const Piece D_CORNER_STICKERS{
    "D corner stickers", {at('D', 0, 0), at('D', 0, 2), at('D', 2, 0), at('D', 2, 2)}};

using Pieces = std::vector<Piece>;
// The lists copy pieces while the program starts, in order of definition, so the pieces have to
// stand above them.
const Pieces CROSS{DF, DB, DL, DR};
const Pieces SLOTS{FR, FL, BR, BL, DFR, DFL, DBR, DBL};
// The blocks overlap CROSS and SLOTS; together the two blocks are the pieces of the lower two
// layers without DF and DB.
const Pieces FIRST_BLOCK{DL, FL, BL, DFL, DBL};
const Pieces SECOND_BLOCK{DR, FR, BR, DFR, DBR};
const Pieces U_CORNERS{UFR, UFL, UBR, UBL};

// The left list is taken by value, so the shared constants stay as they are. A piece named twice
// is just checked twice.
Pieces operator+(Pieces a, const Pieces& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

enum class Place {
    Home,  // every sticker where it started
    Shuffled,  // its places hold its own stickers in another order: twisted, flipped
    Away,  // some of its places hold other pieces' stickers
};

// GoogleTest finds PrintTo through the type's namespace; without it a failure would show a raw
// value.
void PrintTo(Place place, std::ostream* os)
{
    *os << (place == Place::Home ? "Home" : place == Place::Shuffled ? "Shuffled" : "Away");
}

struct Intent
{
    Pieces pieces;
    Place place;
};

// A cube whose stickers are their own start indices, so every piece can be
// followed through the moves.
NxNCubeModel labelled_after(const QString& moves)
{
    NxNCubeModel cube(3);
    // The start index is stored as text, because state holds strings; place_of turns it back with
    // toInt.
    for (int i = 0; i < 54; ++i)
        cube.state[i] = QString::number(i);
    cube.apply_scramble(moves);
    return cube;
}

// Compares first in order, then as sorted sets. For a flipped DF, places 46 and 25 hold 25 and 46:
// not equal in order, equal once sorted, so Shuffled. One foreign sticker is enough for Away.
Place place_of(const NxNCubeModel& labelled, const Piece& piece)
{
    std::vector<int> held;
    for (int index : piece.stickers)
        held.push_back(labelled.state[index].toInt());
    if (held == piece.stickers)
        return Place::Home;
    std::vector<int> own = piece.stickers;
    std::sort(held.begin(), held.end());
    std::sort(own.begin(), own.end());
    return held == own ? Place::Shuffled : Place::Away;
}

// Confirms that the moves build the state a case is about, independent of
// the analyzer.
void expect_intent(const QString& moves, const std::vector<Intent>& intents)
{
    const NxNCubeModel labelled = labelled_after(moves);
    for (const Intent& intent : intents) {
        for (const Piece& piece : intent.pieces)
            EXPECT_EQ(place_of(labelled, piece), intent.place) << "piece " << piece.name;
    }
}

QStringList state_after(const QString& moves)
{
    NxNCubeModel cube(3);
    cube.apply_scramble(moves);
    return cube.state;
}

// The defaults mean nothing done, so a case names just the stages it expects. Field order counts:
// the designated initialisers must follow it, and ALL_DONE is filled by position.
struct Stages
{
    bool cross = false;
    int f2l_count = 0;
    bool f2l_all = false;
    bool oll = false;
    bool pll = false;
    int eo_count = 0;
    bool eoline = false;
    bool zz_left_block = false;
    bool zz_right_block = false;
    bool zz_f2l = false;
    bool first_block = false;
    bool second_block = false;
    bool cmll = false;
    bool lse = false;

    bool operator==(const Stages&) const = default;
};

void PrintTo(const Stages& s, std::ostream* os)
{
    *os << "{cross " << s.cross << ", f2l " << s.f2l_count << ", f2l_all " << s.f2l_all
        << ", oll " << s.oll << ", pll " << s.pll << ", eo " << s.eo_count << ", eoline "
        << s.eoline << ", zz_left " << s.zz_left_block << ", zz_right " << s.zz_right_block
        << ", zz_f2l " << s.zz_f2l << ", fb " << s.first_block << ", sb " << s.second_block
        << ", cmll " << s.cmll << ", lse " << s.lse << "}";
}

Stages stages_of(const Result& r)
{
    // eo is left out because it follows from eo_count; the stage test checks it on its own.
    return {.cross = r.cross,
            .f2l_count = r.f2l_count,
            .f2l_all = r.f2l_all,
            .oll = r.oll,
            .pll = r.pll,
            .eo_count = r.zz_status.eo_count,
            .eoline = r.eoline,
            .zz_left_block = r.zz_left_block,
            .zz_right_block = r.zz_right_block,
            .zz_f2l = r.zz_f2l,
            .first_block = r.first_block,
            .second_block = r.second_block,
            .cmll = r.cmll,
            .lse = r.lse};
}

// By position: 4 is f2l_count and 12 is eo_count.
const Stages ALL_DONE{true, 4, true, true, true, 12, true, true, true, true, true, true, true, true};
// The four digits after C: stand for the cross edges front, back, left and right, as the single
// turns F, B and L show. OLL and PLL do not appear, so a cube with its last layer unsolved can
// have this same text.
const char* const SOLVED_STATUS = "[CFOP] C:O(1111) F2L:4 | EO:12/12 Line:O | FB:O SB:O";

const QStringList CFOP_NAMES{"Cross", "F2L #1", "F2L #2", "F2L #3",
                             "F2L #4", "F2L All", "OLL", "PLL"};
const QStringList ZZ_NAMES{"EOLine", "Left Block", "Right Block", "ZZ-F2L", "ZBLL"};
const QStringList ROUX_NAMES{"First Block", "Second Block", "CMLL", "LSE"};

// States named after what they contain; the moves start from a solved cube.
const char* const CROSS_ONLY = "R U R' L' U L R' U R L U L'";
// Wide r and U turns do not reach the left block, but the r turns with the U between them take DF
// away.
const char* const FIRST_BLOCK_ONLY = "r U r'";
// There is no F or B quarter turn, so no edge flips; the half turns of L and R do not touch DF and
// DB.
const char* const EOLINE_ONLY = "R2 U L2 U2 R2 U L2";
const char* const SCRAMBLE = "D2 U' R2 L F' B2 U' R' D F2 L' U2 B' R2 D' F L2 U B D2";
// Every edge flipped in place, every corner solved.
const char* const SUPERFLIP = "U R2 F B R B2 R U2 L B2 R U' D' R2 F R' L B2 U2 F2";

struct StageCase
{
    const char* name;
    const char* moves;
    std::vector<Intent> intent;
    Stages expected;
    const char* method;  // found by a fresh analyzer
    const char* status;
};

class SolveMethodStageTest : public KestruneTest,
                             public ::testing::WithParamInterface<StageCase>
{
};

TEST_P(SolveMethodStageTest, ReportsStagesMethodAndStatus)
{
    const StageCase& c = GetParam();
    // A wrong move string shows up here as a wrong piece, before the analyzer's answer is looked
    // at.
    expect_intent(c.moves, c.intent);

    SolveMethodAnalyzer analyzer;
    const Result result = analyzer.check_stage(state_after(c.moves));
    EXPECT_EQ(stages_of(result), c.expected);
    EXPECT_EQ(result.eo, c.expected.eo_count == 12);
    EXPECT_EQ(result.method, QString(c.method));
    EXPECT_EQ(analyzer.detected_method, QString(c.method));
    // The lock is set exactly when a method was recognised.
    EXPECT_EQ(analyzer.method_locked, QString(c.method) != "unknown");
    EXPECT_EQ(result.debug_info, QString(c.status));
}

// Many cases differ by one piece, to pin each rule. A corner twisted in its slot costs that slot:
// three of four remain. Three D corners cycled with their D stickers down leave F2L at 1, so the
// side stickers count. F flips four edges, hence 12 - 4 = 8, while F2 flips none but takes DF off
// the line. When several milestones hold at once, cross comes before line and line before first
// block: R2 U R2 has the line and the first block and is zz.
const StageCase STAGE_CASES[] = {
    {"Solved", "", {{CROSS + SLOTS + U_CORNERS + Pieces{UF, UB, UL, UR}, Place::Home}},
     ALL_DONE, "cfop", SOLVED_STATUS},
    {"CrossOnly", CROSS_ONLY, {{CROSS, Place::Home}, {{DFR, DFL, DBR, DBL}, Place::Away}},
     {.cross = true, .eo_count = 12, .eoline = true}, "cfop",
     "[CFOP] C:O(1111) F2L:0 | EO:12/12 Line:O | FB:X SB:X"},
    {"XCross", "L' U L R' U R L U L'",
     {{CROSS + Pieces{FR, DFR}, Place::Home}, {{DFL, DBR, DBL}, Place::Away}},
     {.cross = true, .f2l_count = 1, .eo_count = 12, .eoline = true}, "cfop",
     "[CFOP] C:O(1111) F2L:1 | EO:12/12 Line:O | FB:X SB:X"},
    {"FrontRightSlotTakenOut", "R U R'",
     {{CROSS + Pieces{FL, BR, BL, DFL, DBR, DBL}, Place::Home}, {{FR, DFR}, Place::Away}},
     {.cross = true, .f2l_count = 3, .eo_count = 12, .eoline = true, .zz_left_block = true,
      .first_block = true},
     "cfop", "[CFOP] C:O(1111) F2L:3 | EO:12/12 Line:O | FB:O SB:X"},
    {"TwistedCornerInFrontRightSlot", "R U R' U' R U2 R' U' R U R'",
     {{CROSS + Pieces{FR, FL, BR, BL, DFL, DBR, DBL}, Place::Home}, {{DFR}, Place::Shuffled}},
     {.cross = true,
      .f2l_count = 3,
      .eo_count = 12,
      .eoline = true,
      .zz_left_block = true,
      .first_block = true},
     "cfop", "[CFOP] C:O(1111) F2L:3 | EO:12/12 Line:O | FB:O SB:X"},
    {"TwistedCornerInFrontLeftSlot", "L' U' L U L' U2 L U L' U' L",
     {{CROSS + Pieces{FR, FL, BR, BL, DFR, DBR, DBL}, Place::Home}, {{DFL}, Place::Shuffled}},
     {.cross = true,
      .f2l_count = 3,
      .eo_count = 12,
      .eoline = true,
      .zz_right_block = true,
      .second_block = true},
     "cfop", "[CFOP] C:O(1111) F2L:3 | EO:12/12 Line:O | FB:X SB:O"},
    // Only the D sticker of each corner is in place for three of them.
    {"DownCornersCycledButFrontRight", "z2 R' F R' B2 R F' R' B2 R2 z2",
     {{CROSS + Pieces{FR, FL, BR, BL, DFR}, Place::Home},
      {{DFL, DBR, DBL}, Place::Away},
      {{D_CORNER_STICKERS}, Place::Shuffled}},
     {.cross = true, .f2l_count = 1, .eo_count = 12, .eoline = true}, "cfop",
     "[CFOP] C:O(1111) F2L:1 | EO:12/12 Line:O | FB:X SB:X"},
    {"DownCornersCycledButBackLeft", "x2 R' F R' B2 R F' R' B2 R2 x2",
     {{CROSS + Pieces{FR, FL, BR, BL, DBL}, Place::Home},
      {{DFR, DFL, DBR}, Place::Away},
      {{D_CORNER_STICKERS}, Place::Shuffled}},
     {.cross = true, .f2l_count = 1, .eo_count = 12, .eoline = true}, "cfop",
     "[CFOP] C:O(1111) F2L:1 | EO:12/12 Line:O | FB:X SB:X"},
    {"SuneLeavesLastLayer", "R U R' U R U2 R'",
     {{CROSS + SLOTS, Place::Home}, {{U_FACE}, Place::Away}},
     {.cross = true,
      .f2l_count = 4,
      .f2l_all = true,
      .eo_count = 12,
      .eoline = true,
      .zz_left_block = true,
      .zz_right_block = true,
      .zz_f2l = true,
      .first_block = true,
      .second_block = true},
     "cfop", SOLVED_STATUS},
    {"TPermAfterOll", "R U R' U' R' F R2 U' R' U' R U R' F'",
     {{CROSS + SLOTS + Pieces{UF, UB, UFL, UBL}, Place::Home},
      {{UL, UR, UFR, UBR}, Place::Away},
      {{U_FACE}, Place::Shuffled}},
     {.cross = true,
      .f2l_count = 4,
      .f2l_all = true,
      .oll = true,
      .eo_count = 12,
      .eoline = true,
      .zz_left_block = true,
      .zz_right_block = true,
      .zz_f2l = true,
      .first_block = true,
      .second_block = true},
     "cfop", SOLVED_STATUS},
    {"HPermAfterCmll", "M2 U M2 U2 M2 U M2",
     {{CROSS + SLOTS + U_CORNERS, Place::Home},
      {{UF, UB, UL, UR}, Place::Away},
      {{U_FACE}, Place::Shuffled}},
     {.cross = true,
      .f2l_count = 4,
      .f2l_all = true,
      .oll = true,
      .eo_count = 12,
      .eoline = true,
      .zz_left_block = true,
      .zz_right_block = true,
      .zz_f2l = true,
      .first_block = true,
      .second_block = true,
      .cmll = true},
     "cfop", SOLVED_STATUS},
    {"TopEdgesFlippedAfterF2L", "F R U R' U' F'",
     {{CROSS + SLOTS, Place::Home}, {{UF, UR}, Place::Away}},
     {.cross = true,
      .f2l_count = 4,
      .f2l_all = true,
      .eo_count = 10,
      .first_block = true,
      .second_block = true},
     "cfop", "[CFOP] C:O(1111) F2L:4 | EO:10/12 Line:X | FB:O SB:O"},
    {"CmllWithoutLse", "M' U2 M U2",
     {{FIRST_BLOCK + SECOND_BLOCK + U_CORNERS, Place::Home}, {{DF}, Place::Away}},
     {.eo_count = 12, .first_block = true, .second_block = true, .cmll = true}, "roux",
     "[ROUX] C:X(0111) F2L:0 | EO:12/12 Line:X | FB:O SB:O"},
    {"FirstBlockOnly", FIRST_BLOCK_ONLY,
     {{FIRST_BLOCK, Place::Home}, {{DF, FR, DFR}, Place::Away}},
     {.eo_count = 8, .first_block = true}, "roux",
     "[ROUX] C:X(0111) F2L:0 | EO:8/12 Line:X | FB:O SB:X"},
    // L keeps every edge oriented and the line in place.
    {"LeftTurnKeepsEOLineAndTheRightBlock", "L",
     {{SECOND_BLOCK + Pieces{DF, DB}, Place::Home}, {{DL, DFL}, Place::Away}},
     {.eo_count = 12, .eoline = true, .zz_right_block = true, .second_block = true}, "zz",
     "[ZZ] C:X(1101) F2L:0 | EO:12/12 Line:O | FB:X SB:O"},
    {"SecondBlockAloneIsNoMilestone", "L M U M'",
     {{SECOND_BLOCK, Place::Home}, {{DL, DFL, DB}, Place::Away}},
     {.eo_count = 8, .second_block = true}, "unknown",
     "[?] C:X(1001) F2L:0 | EO:8/12 Line:X | FB:X SB:O"},
    {"EOLineOnly", EOLINE_ONLY,
     {{{DF, DB}, Place::Home}, {{DL, DR, DFL, DFR}, Place::Away}},
     {.eo_count = 12, .eoline = true}, "zz",
     "[ZZ] C:X(1100) F2L:0 | EO:12/12 Line:O | FB:X SB:X"},
    {"EOLineWithLeftBlock", "R2 U R2",
     {{FIRST_BLOCK + Pieces{DF, DB}, Place::Home}, {{DR, DFR, DBR}, Place::Away}},
     {.eo_count = 12, .eoline = true, .zz_left_block = true, .first_block = true}, "zz",
     "[ZZ] C:X(1110) F2L:0 | EO:12/12 Line:O | FB:O SB:X"},
    {"FrontQuarterTurnFlipsFourEdges", "F", {{{DF, UF, FR, FL}, Place::Away}},
     {.eo_count = 8}, "unknown", "[?] C:X(0111) F2L:0 | EO:8/12 Line:X | FB:X SB:X"},
    {"BackQuarterTurnFlipsFourEdges", "B", {{{DB, UB, BR, BL}, Place::Away}},
     {.eo_count = 8}, "unknown", "[?] C:X(1011) F2L:0 | EO:8/12 Line:X | FB:X SB:X"},
    {"FrontHalfTurnKeepsOrientationButBreaksLine", "F2", {{{DF}, Place::Away}},
     {.eo_count = 12}, "unknown", "[?] C:X(0111) F2L:0 | EO:12/12 Line:X | FB:X SB:X"},
    {"Superflip", SUPERFLIP,
     {{CROSS + Pieces{FR, FL, BR, BL, UF, UB, UL, UR}, Place::Shuffled},
      {Pieces{DFR, DFL, DBR, DBL} + U_CORNERS, Place::Home}},
     {.eo_count = 0}, "unknown", "[?] C:X(0000) F2L:0 | EO:0/12 Line:X | FB:X SB:X"},
    {"Scrambled", SCRAMBLE, {{{DF, DB, DL, DFL, DBL}, Place::Away}}, {.eo_count = 4},
     "unknown", "[?] C:X(0001) F2L:0 | EO:4/12 Line:X | FB:X SB:X"},
};

// GoogleTest builds test names from these, so each name must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SolveMethodStageTest, ::testing::ValuesIn(STAGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

using SolveMethodTest = KestruneTest;

TEST_F(SolveMethodTest, NestedFlagsFollowEachPiece)
{
    // Holds the expected flags of single pieces. In the second case a corner is twisted in its
    // slot: fr_edge holds but dfr_corner does not, so slot fr is false.
    struct Case
    {
        const char* moves;
        SolveMethodAnalyzer::F2lSlots slot_flags;
        SolveMethodAnalyzer::FirstBlockDetails fb;
        SolveMethodAnalyzer::SecondBlockDetails sb;
        bool df, db;
    };
    // {fr, fl, br, bl}; {dl, fl, bl, dfl, dbl}; {dr, fr, br, dfr, dbr}.
    const Case cases[] = {
        {"L' U L R' U R L U L'", {true, false, false, false}, {true, false, false, false, false},
         {true, true, false, true, false}, true, true},
        {"R U R' U' R U2 R' U' R U R'", {false, true, true, true}, {true, true, true, true, true},
         {true, true, true, false, true}, true, true},
        {"R2 U R2", {false, true, false, true}, {true, true, true, true, true},
         {false, true, true, false, false}, true, true},
        {"B", {true, true, false, false}, {true, true, false, true, false},
         {true, true, false, true, false}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moves);
        const Result r = SolveMethodAnalyzer().check_stage(state_after(c.moves));
        const auto& s = r.cfop_status.f2l_slots;
        // Compared as lists so that a failure prints all flags of the group at once.
        EXPECT_EQ((std::vector{s.fr, s.fl, s.br, s.bl}),
                  (std::vector{c.slot_flags.fr, c.slot_flags.fl, c.slot_flags.br, c.slot_flags.bl}));
        const auto& fb = r.roux_status.fb_details;
        EXPECT_EQ((std::vector{fb.dl_edge, fb.fl_edge, fb.bl_edge, fb.dfl_corner, fb.dbl_corner}),
                  (std::vector{c.fb.dl_edge, c.fb.fl_edge, c.fb.bl_edge, c.fb.dfl_corner,
                               c.fb.dbl_corner}));
        const auto& sb = r.roux_status.sb_details;
        EXPECT_EQ((std::vector{sb.dr_edge, sb.fr_edge, sb.br_edge, sb.dfr_corner, sb.dbr_corner}),
                  (std::vector{c.sb.dr_edge, c.sb.fr_edge, c.sb.br_edge, c.sb.dfr_corner,
                               c.sb.dbr_corner}));
        // The line and the cross read the same two edges, so the flags must agree.
        EXPECT_EQ(r.zz_status.df_correct, c.df);
        EXPECT_EQ(r.zz_status.db_correct, c.db);
        EXPECT_EQ(r.cfop_status.cross_edges.f, c.df);
        EXPECT_EQ(r.cfop_status.cross_edges.b, c.db);
    }
}

TEST_F(SolveMethodTest, SlotsDoNotCountWhileTheCrossIsBroken)
{
    const char* moves = "M' U2 M U2";
    // The moves take DF out and put all slots back: the state where slot flags and slot count part
    // ways.
    expect_intent(moves, {{SLOTS, Place::Home}, {{DF}, Place::Away}});

    const Result r = SolveMethodAnalyzer().check_stage(state_after(moves));
    const auto& s = r.cfop_status.f2l_slots;
    // The slot flags describe the pieces alone; the count is held at 0 until the cross is there.
    EXPECT_TRUE(s.fr && s.fl && s.br && s.bl);
    EXPECT_FALSE(r.cross);
    EXPECT_EQ(r.f2l_count, 0);
    EXPECT_EQ(r.cfop_status.f2l_count, 0);
    EXPECT_FALSE(r.f2l_all);
}

TEST_F(SolveMethodTest, CrossOnTheUpFaceCountsOnlyAfterTurningItDown)
{
    // x2 turns the whole cube over, which keeps the cross intact but on U.
    const QString upside_down = QString(CROSS_ONLY) + " x2";
    // Every D-layer edge's D sticker now lies on U.
    const NxNCubeModel labelled = labelled_after(upside_down);
    QList<int> on_top;
    for (int index : {at('U', 0, 1), at('U', 1, 0), at('U', 1, 2), at('U', 2, 1)})
        on_top << labelled.state[index].toInt();
    // Sorted because the test asks which stickers lie there, not where. The expected list must
    // ascend as well: 46, 48, 50, 52.
    std::sort(on_top.begin(), on_top.end());
    EXPECT_EQ(on_top, (QList<int>{DF.stickers[0], DL.stickers[0], DR.stickers[0], DB.stickers[0]}));

    SolveMethodAnalyzer analyzer;
    NxNCubeModel cube(3);
    cube.apply_scramble(upside_down);
    // The same analyzer sees both states. A lock on another method here would keep the second
    // answer from becoming cfop.
    const Result up = analyzer.check_stage(cube.state);
    EXPECT_FALSE(up.cross);
    EXPECT_TRUE(up.debug_info.contains("C:X(0000)")) << up.debug_info.toStdString();
    EXPECT_EQ(analyzer.detected_method, "unknown");

    // A second x2 cancels the first, so the cross is down again while the pieces are unchanged.
    cube.apply_move("x2");
    const Result down = analyzer.check_stage(cube.state);
    EXPECT_TRUE(down.cross);
    EXPECT_EQ(down.method, "cfop");
}

TEST_F(SolveMethodTest, ChecksFollowTheCentresNotFixedColours)
{
    // Rotations move every colour to another face; a custom scheme uses texts
    // the settings never hold.
    const QMap<QString, QString> scheme{{"U", "#0000aa"}, {"L", "#00aa00"}, {"F", "#aa0000"},
                                        {"R", "#aaaa00"}, {"B", "#00aaaa"}, {"D", "#aa00aa"}};
    for (bool custom : {false, true}) {
        for (const char* rotation : {"", "x", "y'", "z2", "x y", "x2 z'"}) {
            SCOPED_TRACE(std::string(rotation) + (custom ? " custom" : " default"));
            NxNCubeModel cube(3);
            if (custom)
                cube.reset(scheme);
            // After a rotation alone the cube is still solved, so the full result is expected
            // whichever colour lies down.
            cube.apply_scramble(rotation);
            const Result solved = SolveMethodAnalyzer().check_stage(cube.state);
            EXPECT_EQ(stages_of(solved), ALL_DONE);
            EXPECT_EQ(solved.debug_info, SOLVED_STATUS);

            // Played on top of the rotation: the turns refer to the faces as they now stand, so
            // this disturbs the layer that is now up.
            cube.apply_scramble("R U R' U R U2 R'");
            const Result sune = SolveMethodAnalyzer().check_stage(cube.state);
            EXPECT_TRUE(sune.f2l_all);
            EXPECT_FALSE(sune.oll);
        }
    }
}

TEST_F(SolveMethodTest, FirstMilestoneLocksTheMethod)
{
    struct Case
    {
        const char* first;
        const char* later;
        const char* method;
        QStringList names;
    };
    // Each later state would lead to another method on a fresh analyzer. The empty string is a
    // solved cube, which alone gives cfop, and here it must stay roux.
    const Case cases[] = {
        {FIRST_BLOCK_ONLY, CROSS_ONLY, "roux", ROUX_NAMES},
        {FIRST_BLOCK_ONLY, "", "roux", ROUX_NAMES},
        {EOLINE_ONLY, CROSS_ONLY, "zz", ZZ_NAMES},
        {EOLINE_ONLY, FIRST_BLOCK_ONLY, "zz", ZZ_NAMES},
        {CROSS_ONLY, FIRST_BLOCK_ONLY, "cfop", CFOP_NAMES},
        {CROSS_ONLY, EOLINE_ONLY, "cfop", CFOP_NAMES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.later);
        SolveMethodAnalyzer analyzer;
        // This call is made for its effect on the analyzer; the result is not needed.
        analyzer.check_stage(state_after(c.first));
        EXPECT_TRUE(analyzer.method_locked);

        const Result later = analyzer.check_stage(state_after(c.later));
        EXPECT_EQ(later.method, c.method);
        EXPECT_EQ(analyzer.detected_method, c.method);
        // The tag shows the locked method even when the state fits another.
        EXPECT_TRUE(later.debug_info.startsWith("[" + QString(c.method).toUpper() + "] "))
            << later.debug_info.toStdString();
        EXPECT_EQ(analyzer.get_stage_names(), c.names);
    }
}

TEST_F(SolveMethodTest, StatesWithoutMilestoneLeaveTheMethodOpen)
{
    // One analyzer runs through all three states, so a trace left by an earlier one would show in
    // a later check or in the last line.
    SolveMethodAnalyzer analyzer;
    for (const char* moves : {SCRAMBLE, "F", "L M U M'"}) {
        const Result r = analyzer.check_stage(state_after(moves));
        EXPECT_EQ(r.method, "unknown") << moves;
        EXPECT_FALSE(analyzer.method_locked) << moves;
    }
    EXPECT_EQ(analyzer.check_stage(state_after(FIRST_BLOCK_ONLY)).method, "roux");
}

TEST_F(SolveMethodTest, ResetUnlocksAndDetectsAgain)
{
    SolveMethodAnalyzer analyzer;
    analyzer.check_stage(state_after(FIRST_BLOCK_ONLY));
    ASSERT_EQ(analyzer.detected_method, "roux");

    analyzer.reset();
    EXPECT_EQ(analyzer.detected_method, "unknown");
    EXPECT_FALSE(analyzer.method_locked);
    // With no method the names fall back to the CFOP list.
    EXPECT_EQ(analyzer.get_stage_names(), CFOP_NAMES);

    // Without the reset this would still be roux, as a locked method outlasts later milestones.
    EXPECT_EQ(analyzer.check_stage(state_after(EOLINE_ONLY)).method, "zz");
    EXPECT_EQ(analyzer.get_stage_names(), ZZ_NAMES);
}

TEST_F(SolveMethodTest, StageNamesBeforeAnyMilestoneAreCfops)
{
    CFOPAnalyzer analyzer;
    EXPECT_EQ(analyzer.get_stage_names(), CFOP_NAMES);
    // The scramble reaches no milestone, so the names stay as before the first check.
    analyzer.check_stage(state_after(SCRAMBLE));
    EXPECT_EQ(analyzer.get_stage_names(), CFOP_NAMES);
}

TEST_F(SolveMethodTest, ScrambledStatusShowsNothingDone)
{
    // The four cross digits and the edge count are left open, since single edges can be home or
    // oriented by chance: SCRAMBLE has (0001) and 4, the superflip (0000) and 0. Anything else in
    // the text must say not done.
    const QRegularExpression pattern(
        R"(^\[\?\] C:X\([01]{4}\) F2L:0 \| EO:([0-9]|1[0-2])/12 Line:X \| FB:X SB:X$)");
    struct Case
    {
        const char* scramble;
        std::vector<Intent> intent;
    };
    const Case cases[] = {
        {SCRAMBLE, {{{DF, DB, DL, DFL}, Place::Away}}},
        {"B2 L' D2 R F2 U2 B' L' U B D' F2 R2 F' U2 L2 B2 R2", {{{DF, DB, DL, DFL}, Place::Away}}},
        {SUPERFLIP, {{CROSS, Place::Shuffled}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scramble);
        expect_intent(c.scramble, c.intent);
        const Result r = SolveMethodAnalyzer().check_stage(state_after(c.scramble));
        EXPECT_TRUE(pattern.match(r.debug_info).hasMatch()) << r.debug_info.toStdString();
    }
}

TEST_F(SolveMethodTest, StateOfWrongSizeCountsAsNothingDone)
{
    // The lists hold 0, 53, 55 and 96 stickers: none, one short of 54, one over, and a whole 4x4x4
    // cube. The last two show that extra stickers are refused, not ignored.
    QStringList too_long = state_after("");
    too_long << too_long.first();
    const QStringList states[] = {{}, state_after("").mid(1), too_long, NxNCubeModel(4).state};
    for (const QStringList& state : states) {
        SCOPED_TRACE(state.size());
        SolveMethodAnalyzer analyzer;
        const Result r = analyzer.check_stage(state);
        // A default Stages also has an edge count of 0, not a count from the stickers that are
        // present.
        EXPECT_EQ(stages_of(r), Stages{});
        EXPECT_FALSE(r.eo);
        EXPECT_EQ(r.method, "unknown");
        EXPECT_FALSE(analyzer.method_locked);
        EXPECT_EQ(r.debug_info, "[?] C:X(0000) F2L:0 | EO:0/12 Line:X | FB:X SB:X");
    }

    // A locked method survives such a state.
    SolveMethodAnalyzer analyzer;
    // The lock belongs to the analyzer, not to the state: the bad state reports no stage but keeps
    // the roux tag.
    analyzer.check_stage(state_after(FIRST_BLOCK_ONLY));
    const Result r = analyzer.check_stage({});
    EXPECT_EQ(r.method, "roux");
    EXPECT_TRUE(r.debug_info.startsWith("[ROUX] C:X(0000)")) << r.debug_info.toStdString();
}

}  // namespace
