#include "replay/lap_recorder.h"

#include "common/console.h"
#include "domain/cube_colors.h"
#include "puzzle/nxn_cube_model.h"

#include <algorithm>

void LapRecorder::reset()
{
    done_.clear();
    f2l_recorded_ = 0;
    laps_.clear();
}

void LapRecorder::add(const QString& stage, int64_t ms, std::vector<LapRecord>& added)
{
    done_.insert(stage);
    laps_.push_back({stage, ms});
    added.push_back({stage, ms});
}

std::vector<LapRecord> LapRecorder::record(const SolveMethodAnalyzer::StageResult& r, int64_t ms)
{
    std::vector<LapRecord> added;
    auto once = [&](const QString& stage, bool reached) {
        if (reached && !done_.contains(stage))
            add(stage, ms, added);
    };
    if (r.method == SolveMethodAnalyzer::METHOD_ZZ) {
        once(QStringLiteral("EOLine"), r.eoline);
        once(QStringLiteral("Left Block"), r.zz_left_block);
        once(QStringLiteral("Right Block"), r.zz_right_block);
        once(QStringLiteral("ZZ-F2L"), r.zz_f2l);
        once(QStringLiteral("OLL"), r.oll);
        once(QStringLiteral("ZBLL"), r.pll);
        return added;
    }
    if (r.method == SolveMethodAnalyzer::METHOD_ROUX) {
        once(QStringLiteral("First Block"), r.first_block);
        once(QStringLiteral("Second Block"), r.second_block);
        once(QStringLiteral("CMLL"), r.cmll);
        once(QStringLiteral("LSE"), r.lse);
        return added;
    }
    const auto pair_name = [](int k) { return QStringLiteral("F2L #%1").arg(k); };
    if (r.cross && !done_.contains(QStringLiteral("Cross"))) {
        // Pairs already standing when the cross is made go into its name.
        const int pairs = std::clamp(r.f2l_count, 0, 4);
        const QString name = pairs > 0 ? QString(pairs, QLatin1Char('X')) + QStringLiteral(" Cross")
                                       : QStringLiteral("Cross");
        done_.insert(QStringLiteral("Cross"));
        for (int k = 1; k <= pairs; ++k)
            done_.insert(pair_name(k));
        f2l_recorded_ = pairs;
        add(name, ms, added);
    }
    if (r.f2l_count > f2l_recorded_) {
        for (int k = f2l_recorded_ + 1; k <= std::min(r.f2l_count, 4); ++k)
            once(pair_name(k), true);
        f2l_recorded_ = r.f2l_count;
    }
    once(QStringLiteral("F2L All"), r.f2l_all);
    once(QStringLiteral("OLL"), r.oll);
    once(QStringLiteral("PLL"), r.pll);
    return added;
}

std::vector<LapRecord> LapRecorder::detect_laps(const QString& scramble, const std::vector<MoveRecord>& moves)
{
    if (scramble.trimmed().isEmpty() || moves.empty()) {
        console::print(QStringLiteral("[Analyzer] Skipped: no scramble or no moves"));
        return {};
    }
    static const QStringList ORIENTING{"x", "y", "z", "x2", "y2", "z2", "x'", "y'", "z'"};
    // Fixed colours: the analyzer compares stickers with their centres, and
    // importers run this on worker threads, which must not read the settings.
    NxNCubeModel cube(3, STANDARD_CUBE_COLORS);
    auto turn = [&cube](const QString& move, const char* what) {
        if (!NxNCubeModel::parse_move(move).is_move()) {
            console::print(QStringLiteral("[Analyzer] %1 move error: %2").arg(QLatin1String(what), move));
            return false;
        }
        cube.apply_move(move);
        return true;
    };
    for (const QString& move : NxNCubeModel::split_scramble(scramble))
        turn(move, "Scramble");
    for (const MoveRecord& m : moves) {
        if (m.time < 0 && ORIENTING.contains(m.move))
            turn(m.move, "Inspection");
    }
    SolveMethodAnalyzer analyzer;
    analyzer.describe = false;
    LapRecorder recorder;
    for (const MoveRecord& m : moves) {
        if (m.time < 0 || !turn(m.move, "Solve"))
            continue;
        recorder.record(analyzer.check_stage(cube.state), m.time);
    }
    QStringList names;
    for (const LapRecord& lap : recorder.laps())
        names << lap.stage;
    console::print(QStringLiteral("[Analyzer] Detected %1 splits: %2").arg(recorder.laps().size()).arg(names.join(QStringLiteral(", "))));
    return recorder.laps();
}
