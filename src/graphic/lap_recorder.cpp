/*
 * Turns repeated stage analyses of a running solve into laps, each stage recorded once with the
 * time at which it was first seen. record returns just the laps new in that call, while laps_
 * keeps the whole list. done_ is shared by the three method branches, so a stage name they have in
 * common, such as OLL, is not repeated if the detected method changes. reset must come before a
 * new solve.
 */
#include "graphic/lap_recorder.h"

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
        // The plain name is stored as the guard because add stores only the display name. With two
        // pairs standing, the lap is "XX Cross", and F2L #1 and #2 are marked done without laps of
        // their own.
        done_.insert(QStringLiteral("Cross"));
        for (int k = 1; k <= pairs; ++k)
            done_.insert(pair_name(k));
        f2l_recorded_ = pairs;
        add(name, ms, added);
    }
    // A count that jumps from 1 to 3 records F2L #2 and #3 with the same time. A count that falls
    // while a pair is taken out records nothing.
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
