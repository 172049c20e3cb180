#pragma once

#include "storage/move_codec.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The arithmetic behind correcting a stored attempt: lap-edit mode (locks,
// relative and absolute inputs, TPS inputs, the "ALL" override), single lap
// edits and the History text. Pure functions on laps and moves, so the tab
// only wires cells and buttons to them.
namespace replay_edit {

// Times typed by the user beyond this are refused: a move time must fit the
// 32-bit field of the move blob, and every lap time ends up as a move time.
inline constexpr int64_t MAX_INPUT_MS = 2147483647;

// Milliseconds of typed seconds, truncated, without losing a millisecond to
// binary fractions (1.005 s is 1005 ms). Null when not finite or beyond
// MAX_INPUT_MS either way.
std::optional<int64_t> seconds_to_ms(double seconds);

// One per lap except "F2L All", in time order.
struct WorkStage
{
    QString stage;
    int64_t duration = 0; // ms
    bool locked = false;
    bool relative = false;
    int64_t absolute = 0;          // cumulative ms
    int64_t start_cumulative = 0;  // cumulative ms when the edit started
    std::vector<int> move_indices; // indices into the move log
    int move_count = 0;            // moves not starting with x, y or z

    bool operator==(const WorkStage&) const = default;
};

// Laps sorted by time without "F2L All"; each duration runs from the previous
// kept lap (0 for the first). Moves with non-negative times go to the stage
// whose window (previous end, end] holds them (the first stage also takes 0,
// a move beyond the last stage goes to the last one).
std::vector<WorkStage> build_work_list(const std::vector<LapRecord>& laps,
                                       const std::vector<MoveRecord>& moves);

// A stage time cell: every 's' and everything from '(' on are dropped; "+1.5"
// makes a relative lap of 1,500 ms, "3.2" an absolute cumulative time (the
// duration is it minus the earlier stages' durations, not below 0). Either
// way the stage is locked. False (nothing changes) when the text does not
// parse or the index is out of range.
bool apply_time_input(std::vector<WorkStage>& work, int index, const QString& text);
// A TPS cell: the number before '('. With a positive TPS and a positive move
// count the duration becomes moves / TPS, absolute and locked; false when
// nothing changed.
bool apply_tps_input(std::vector<WorkStage>& work, int index, const QString& text);
// The "ALL" cell: "1:02.50" (minutes, colon, seconds) or "62.5" seconds, with
// 's' and anything from '(' ignored. Non-positive or unreadable: nullopt.
std::optional<int64_t> parse_total_text(const QString& text);
// Stretches the unlocked durations so the stages add up to the new total; with
// nothing unlocked to stretch, the last stage takes the difference.
void apply_total_override(std::vector<WorkStage>& work, int64_t new_total);

// The information label: text and colour ("red", "orange" or "#888").
struct Info
{
    QString text;
    QString color;
};
Info info_label(const std::vector<WorkStage>& work, int64_t target);

// The table refresh: per work stage the lap shown (locked: its duration, else
// the free share) and the cumulative time.
struct RowView
{
    int64_t lap = 0;
    int64_t cumulative = 0;
    bool locked = false;
};
std::vector<RowView> table_view(const std::vector<WorkStage>& work, int64_t target);

// The resolved laps (cumulative times written into the laps of the same
// names, "F2L All" takes the time of "F2L #4") and the duration of every work
// stage, or the message of why the target cannot be met.
struct Resolution
{
    std::vector<LapRecord> laps;
    std::vector<int64_t> durations;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
Resolution resolve(const std::vector<WorkStage>& work, const std::vector<LapRecord>& laps,
                   int64_t target);

// Evens out the move times inside each stage of the resolved durations. The
// moves of a stage without a positive duration join the next stage that has
// one (else the previous one). The last move of the last such stage gets
// final_ms.
void even_move_times(std::vector<MoveRecord>& moves, const std::vector<WorkStage>& work,
                     const std::vector<int64_t>& durations, int64_t final_ms);

// Floor division, the first ones 1 ms more for the (non-negative) remainder:
// 1001 over 2 is {501, 500}, -1001 over 2 is {-500, -501}. No parts: empty.
std::vector<int64_t> split_evenly(int64_t amount, int parts);

// "ALL" edited on a replay without laps: non-negative times scaled by
// new / old (truncated), the last of them set to new_total. Without a positive
// old total there is nothing to scale by: the moves are spread evenly from 0
// to new_total instead.
void scale_moves_to_total(std::vector<MoveRecord>& moves, int64_t old_total, int64_t new_total);

// The first lap named `stage` gets new_ms; the moves after the previous lap
// (by time) up to its old time keep their offset from the previous lap scaled
// by (new - previous) / (old - previous). A lap as old as the previous one
// has no window to scale: the moves at that time are spread evenly up to
// new_ms instead.
void rescale_lap(std::vector<LapRecord>& laps, std::vector<MoveRecord>& moves, const QString& stage,
                 int64_t new_ms);

// Shares the difference between total and the latest lap among the laps
// marked unlocked (unlocked[i] for laps[i]; laps past its end count as
// unlocked), split_evenly in list order. Nothing happens for a non-positive
// total or a difference under 1 ms.
void shift_unlocked_laps(std::vector<LapRecord>& laps, const std::vector<bool>& unlocked,
                         int64_t total);

// One line per record: seconds with three decimals, a blank, the move ("0.150 R'").
QString moves_to_text(const std::vector<MoveRecord>& moves);

struct ParsedMoves
{
    std::vector<MoveRecord> moves;
    QList<int> bad_lines; // 1-based numbers of the lines that could not be read
};
// Each non-blank line split at its first whitespace into seconds and a move.
// Lines without both, or with a number that does not parse (or does not fit a
// move time), are listed in bad_lines; blank lines are skipped.
ParsedMoves parse_moves_text(const QString& text);

} // namespace replay_edit
