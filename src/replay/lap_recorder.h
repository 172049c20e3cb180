#pragma once

#include "solving/solve_method_analyzer.h"
#include "storage/move_codec.h"

#include <QSet>
#include <QString>

#include <vector>

// Turns the analyzer's stage flags, checked after each move, into laps: each
// stage once, in solving order, named by the detected method. The live solve
// and the detection on stored moves share it, so both name laps alike.
class LapRecorder
{
public:
    void reset();
    // The laps this check adds, all at `ms`; several when one move completes several stages.
    std::vector<LapRecord> record(const SolveMethodAnalyzer::StageResult& result, int64_t ms);
    const std::vector<LapRecord>& laps() const { return laps_; }

    // The laps of a stored or imported 3x3x3 solve: the scramble and the
    // inspection rotations (negative times) applied, then each timed move
    // checked in turn. Unreadable moves are reported and skipped. Safe on any thread.
    static std::vector<LapRecord> detect_laps(const QString& scramble, const std::vector<MoveRecord>& moves);

private:
    void add(const QString& stage, int64_t ms, std::vector<LapRecord>& added);

    QSet<QString> done_;
    int f2l_recorded_ = 0;
    std::vector<LapRecord> laps_;
};
