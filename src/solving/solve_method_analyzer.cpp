#include "solving/solve_method_analyzer.h"

#include <array>
#include <cstdint>
#include <initializer_list>

namespace {

constexpr int STICKER_COUNT = 54;

enum Face { U, L, F, R, B, D };

// Centre sticker of each face, in the order of Face.
constexpr std::array<int, 6> CENTRE = {4, 13, 22, 31, 40, 49};

struct Need
{
    int index;
    Face face;
};

// Sticker texts with the centres read once per check.
class Stickers
{
public:
    // Each sticker is matched to a centre once; the checks then compare numbers.
    explicit Stickers(const QStringList& state)
    {
        std::array<const QString*, 6> centre{};
        for (int face = 0; face < 6; ++face)
            centre[face] = &state[CENTRE[face]];
        // Centres of one colour (a scheme with a repeated colour) share a number.
        std::array<int, 6> canon{};
        for (int face = 0; face < 6; ++face) {
            canon[face] = face;
            for (int earlier = 0; earlier < face; ++earlier) {
                if (*centre[earlier] == *centre[face]) {
                    canon[face] = canon[earlier];
                    break;
                }
            }
        }
        for (int i = 0; i < STICKER_COUNT; ++i) {
            const int face = match(state[i], centre);
            face_[i] = static_cast<int8_t>(face < 0 ? -1 : canon[face]);
        }
    }

    // Same colour as the face's centre (centres that share a colour share a number).
    bool right(int index, Face face) const
    {
        const int found = face_[index];
        return found >= 0 && found == face_[CENTRE[face]];
    }

    bool all_right(std::initializer_list<Need> needs) const
    {
        for (const Need& need : needs) {
            if (!right(need.index, need.face))
                return false;
        }
        return true;
    }

    bool shows(int index, Face a, Face b) const { return right(index, a) || right(index, b); }

    bool solved() const
    {
        for (int i = 0; i < STICKER_COUNT; ++i) {
            if (!right(i, Face(i / 9)))
                return false;
        }
        return true;
    }

private:
    // Stickers copied from one palette share their text, so comparing where the
    // text lives settles almost every sticker without reading it.
    static int match(const QString& sticker, const std::array<const QString*, 6>& centre)
    {
        for (int face = 0; face < 6; ++face) {
            if (sticker.constData() == centre[face]->constData() && sticker.size() == centre[face]->size())
                return face;
        }
        for (int face = 0; face < 6; ++face) {
            if (sticker == *centre[face])
                return face;
        }
        return -1;
    }

    std::array<int8_t, STICKER_COUNT> face_{};
};

// Pieces shared by the CFOP, ZZ and Roux checks.
bool df_edge(const Stickers& s) { return s.all_right({{46, D}, {25, F}}); }
bool db_edge(const Stickers& s) { return s.all_right({{52, D}, {43, B}}); }
bool dl_edge(const Stickers& s) { return s.all_right({{48, D}, {16, L}}); }
bool dr_edge(const Stickers& s) { return s.all_right({{50, D}, {34, R}}); }

bool fr_edge(const Stickers& s) { return s.all_right({{23, F}, {30, R}}); }
bool fl_edge(const Stickers& s) { return s.all_right({{21, F}, {14, L}}); }
bool br_edge(const Stickers& s) { return s.all_right({{39, B}, {32, R}}); }
bool bl_edge(const Stickers& s) { return s.all_right({{41, B}, {12, L}}); }

bool dfr_corner(const Stickers& s) { return s.all_right({{47, D}, {26, F}, {33, R}}); }
bool dfl_corner(const Stickers& s) { return s.all_right({{45, D}, {24, F}, {17, L}}); }
bool dbr_corner(const Stickers& s) { return s.all_right({{53, D}, {42, B}, {35, R}}); }
bool dbl_corner(const Stickers& s) { return s.all_right({{51, D}, {44, B}, {15, L}}); }

void check_cfop(const Stickers& s, bool solved, SolveMethodAnalyzer::CfopStatus& c)
{
    c.cross_edges = {df_edge(s), db_edge(s), dl_edge(s), dr_edge(s)};
    c.cross = c.cross_edges.f && c.cross_edges.b && c.cross_edges.l && c.cross_edges.r;
    c.f2l_slots = {dfr_corner(s) && fr_edge(s), dfl_corner(s) && fl_edge(s),
                   dbr_corner(s) && br_edge(s), dbl_corner(s) && bl_edge(s)};
    if (c.cross) {
        c.f2l_count = int(c.f2l_slots.fr) + int(c.f2l_slots.fl) + int(c.f2l_slots.br)
                      + int(c.f2l_slots.bl);
    }
    c.f2l_all = c.f2l_count == 4;
    c.oll = c.f2l_all;
    for (int i = 0; i < 9 && c.oll; ++i)
        c.oll = s.right(i, U);
    c.pll = c.oll && solved;
}

void check_zz(const Stickers& s, SolveMethodAnalyzer::ZzStatus& z)
{
    // Orientation on the F/B axis, as ZZ uses it: an edge is good when R, L, U
    // and D turns alone can solve it. Each position has a reference sticker (on
    // U or D in those layers, on F or B in the middle one); the edge is good when
    // that sticker shows U or D, or shows F or B while its partner shows L or R.
    // So R and L turns keep every edge good, F and B quarter turns flip four.
    struct EdgePosition
    {
        int reference;
        int partner;
    };
    static constexpr EdgePosition EDGES[] = {
        {1, 37}, {3, 10}, {5, 28}, {7, 19},       // U layer
        {46, 25}, {48, 16}, {50, 34}, {52, 43},   // D layer
        {21, 14}, {23, 30}, {39, 32}, {41, 12},   // middle layer
    };
    for (const EdgePosition& edge : EDGES) {
        const bool good = s.shows(edge.reference, U, D)
                          || (s.shows(edge.reference, F, B) && s.shows(edge.partner, L, R));
        z.eo_count += int(good);
    }
    z.eo = z.eo_count == 12;
    z.df_correct = df_edge(s);
    z.db_correct = db_edge(s);
    z.eoline = z.eo && z.df_correct && z.db_correct;
    if (z.eoline) {
        z.left_block = dl_edge(s) && dfl_corner(s) && fl_edge(s) && dbl_corner(s) && bl_edge(s);
        z.right_block = dr_edge(s) && dfr_corner(s) && fr_edge(s) && dbr_corner(s) && br_edge(s);
    }
    z.f2l = z.left_block && z.right_block;
}

void check_roux(const Stickers& s, bool solved, SolveMethodAnalyzer::RouxStatus& r)
{
    auto& fb = r.fb_details;
    fb = {dl_edge(s), fl_edge(s), bl_edge(s), dfl_corner(s), dbl_corner(s)};
    r.first_block = fb.dl_edge && fb.fl_edge && fb.bl_edge && fb.dfl_corner && fb.dbl_corner;
    auto& sb = r.sb_details;
    sb = {dr_edge(s), fr_edge(s), br_edge(s), dfr_corner(s), dbr_corner(s)};
    r.second_block = sb.dr_edge && sb.fr_edge && sb.br_edge && sb.dfr_corner && sb.dbr_corner;
    r.cmll = r.first_block && r.second_block
             && s.all_right({{0, U}, {2, U}, {6, U}, {8, U}, {18, F}, {20, F}, {9, L}, {11, L},
                             {27, R}, {29, R}, {36, B}, {38, B}});
    r.lse = r.cmll && solved;
}

QChar mark(bool done) { return done ? QLatin1Char('O') : QLatin1Char('X'); }
QChar bit(bool flag) { return flag ? QLatin1Char('1') : QLatin1Char('0'); }

}  // namespace

void SolveMethodAnalyzer::reset()
{
    detected_method = METHOD_UNKNOWN;
    method_locked = false;
}

SolveMethodAnalyzer::StageResult SolveMethodAnalyzer::check_stage(const QStringList& stickers)
{
    StageResult result;
    if (stickers.size() == STICKER_COUNT) {
        const Stickers s(stickers);
        const bool solved = s.solved();
        check_cfop(s, solved, result.cfop_status);
        check_zz(s, result.zz_status);
        check_roux(s, solved, result.roux_status);

        const CfopStatus& c = result.cfop_status;
        result.cross = c.cross;
        result.f2l_count = c.f2l_count;
        result.f2l_all = c.f2l_all;
        result.oll = c.oll;
        result.pll = c.pll;
        const ZzStatus& z = result.zz_status;
        result.eo = z.eo;
        result.eoline = z.eoline;
        result.zz_left_block = z.left_block;
        result.zz_right_block = z.right_block;
        result.zz_f2l = z.f2l;
        const RouxStatus& r = result.roux_status;
        result.first_block = r.first_block;
        result.second_block = r.second_block;
        result.cmll = r.cmll;
        result.lse = r.lse;

        if (!method_locked)
            detect_method(result);
    }
    result.method = detected_method;
    if (describe)
        result.debug_info = status_text(detected_method, result);
    return result;
}

void SolveMethodAnalyzer::detect_method(const StageResult& result)
{
    const bool cross = result.cross;
    const bool line = result.eoline;
    const bool block = result.first_block;
    // A milestone reached alone names its method; when several arrive with
    // the same move CFOP wins over ZZ, and ZZ over Roux.
    QString method;
    if (cross && !line && !block)
        method = METHOD_CFOP;
    else if (line && !cross && !block)
        method = METHOD_ZZ;
    else if (block && !cross && !line)
        method = METHOD_ROUX;
    else if (cross)
        method = METHOD_CFOP;
    else if (line)
        method = METHOD_ZZ;
    else if (block)
        method = METHOD_ROUX;
    if (method.isEmpty())
        return;
    detected_method = method;
    method_locked = true;
}

QString SolveMethodAnalyzer::status_text(const QString& method, const StageResult& result)
{
    const CfopStatus& c = result.cfop_status;
    const CrossEdges& e = c.cross_edges;
    const QString tag = method == METHOD_UNKNOWN ? QStringLiteral("?") : method.toUpper();
    QString text = QLatin1Char('[') + tag + QStringLiteral("] C:") + mark(c.cross)
                   + QLatin1Char('(') + bit(e.f) + bit(e.b) + bit(e.l) + bit(e.r)
                   + QStringLiteral(") F2L:") + QString::number(c.f2l_count);
    text += QStringLiteral(" | EO:") + QString::number(result.zz_status.eo_count)
            + QStringLiteral("/12 Line:") + mark(result.zz_status.eoline);
    text += QStringLiteral(" | FB:") + mark(result.roux_status.first_block)
            + QStringLiteral(" SB:") + mark(result.roux_status.second_block);
    return text;
}

QStringList SolveMethodAnalyzer::get_stage_names() const
{
    if (detected_method == METHOD_ZZ)
        return {QStringLiteral("EOLine"), QStringLiteral("Left Block"),
                QStringLiteral("Right Block"), QStringLiteral("ZZ-F2L"), QStringLiteral("ZBLL")};
    if (detected_method == METHOD_ROUX)
        return {QStringLiteral("First Block"), QStringLiteral("Second Block"),
                QStringLiteral("CMLL"), QStringLiteral("LSE")};
    return {QStringLiteral("Cross"),  QStringLiteral("F2L #1"),  QStringLiteral("F2L #2"),
            QStringLiteral("F2L #3"), QStringLiteral("F2L #4"),  QStringLiteral("F2L All"),
            QStringLiteral("OLL"),    QStringLiteral("PLL")};
}
