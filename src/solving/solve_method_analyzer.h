#pragma once

#include <QString>
#include <QStringList>

// Which stages of CFOP, ZZ and Roux a 3x3x3 sticker state (the 54-sticker
// layout of cube_3x3_turns.h, as held in NxNCubeModel::state at size 3) has
// complete, and which of the three methods the solver is using.
//
// A sticker counts as right when it shows the colour of the centre of the face
// it lies on; centres are read on every call, so the checks do not depend on
// the colour scheme, but the first layer is always looked for on D.
class SolveMethodAnalyzer
{
public:
    static inline const QString METHOD_UNKNOWN = QStringLiteral("unknown");
    static inline const QString METHOD_CFOP = QStringLiteral("cfop");
    static inline const QString METHOD_ZZ = QStringLiteral("zz");
    static inline const QString METHOD_ROUX = QStringLiteral("roux");

    struct CrossEdges
    {
        bool f = false;
        bool b = false;
        bool l = false;
        bool r = false;
    };

    struct F2lSlots
    {
        bool fr = false;
        bool fl = false;
        bool br = false;
        bool bl = false;
    };

    struct CfopStatus
    {
        bool cross = false;
        CrossEdges cross_edges;
        int f2l_count = 0;  // 0 while the cross is broken
        F2lSlots f2l_slots;
        bool f2l_all = false;
        bool oll = false;
        bool pll = false;
    };

    struct ZzStatus
    {
        bool eo = false;
        int eo_count = 0;  // 0 to 12
        bool eoline = false;
        bool df_correct = false;
        bool db_correct = false;
        bool left_block = false;  // only with EOLine
        bool right_block = false;
        bool f2l = false;
    };

    struct FirstBlockDetails
    {
        bool dl_edge = false;
        bool fl_edge = false;
        bool bl_edge = false;
        bool dfl_corner = false;
        bool dbl_corner = false;
    };

    struct SecondBlockDetails
    {
        bool dr_edge = false;
        bool fr_edge = false;
        bool br_edge = false;
        bool dfr_corner = false;
        bool dbr_corner = false;
    };

    struct RouxStatus
    {
        bool first_block = false;
        FirstBlockDetails fb_details;
        bool second_block = false;
        SecondBlockDetails sb_details;
        bool cmll = false;
        bool lse = false;
    };

    struct StageResult
    {
        QString method;  // the detected method after this check
        bool cross = false;
        int f2l_count = 0;
        bool f2l_all = false;
        bool oll = false;
        bool pll = false;
        bool eo = false;
        bool eoline = false;
        bool zz_left_block = false;
        bool zz_right_block = false;
        bool zz_f2l = false;
        bool first_block = false;
        bool second_block = false;
        bool cmll = false;
        bool lse = false;
        // "[CFOP] C:O(1111) F2L:4 | EO:12/12 Line:O | FB:O SB:O"
        QString debug_info;
        CfopStatus cfop_status;
        ZzStatus zz_status;
        RouxStatus roux_status;
    };

    SolveMethodAnalyzer() = default;

    // Unknown and unlocked again, as at construction.
    void reset();

    // Evaluates all three methods and, while unlocked, detects the method.
    // A state without exactly 54 stickers counts as nothing done: every stage
    // false, counts 0, and method detection is skipped.
    StageResult check_stage(const QStringList& stickers);

    // The detected method's stages in solving order; CFOP's while unknown.
    QStringList get_stage_names() const;

    QString detected_method = METHOD_UNKNOWN;
    bool method_locked = false;
    // Off for bulk lap detection, which never shows `debug_info` (left empty).
    bool describe = true;

private:
    void detect_method(const StageResult& result);
    static QString status_text(const QString& method, const StageResult& result);
};

using CFOPAnalyzer = SolveMethodAnalyzer;
