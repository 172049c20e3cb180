#include "replay/replay_edit.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace replay_edit {

namespace {

// Stored laps and moves are not checked when read, so sums and products of
// them are taken in 128 bits and brought back within 64.
__extension__ typedef __int128 Wide;

int64_t narrow(Wide value)
{
    constexpr Wide LOW = std::numeric_limits<int64_t>::min();
    constexpr Wide HIGH = std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(std::clamp(value, LOW, HIGH));
}

// a * b / c truncated toward zero, exact; c must not be 0.
int64_t mul_div(int64_t a, int64_t b, int64_t c)
{
    return narrow(Wide(a) * b / c);
}

std::optional<double> read_number(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// What a time cell keeps of its text: no 's', nothing from '(' on.
QString cell_text(const QString& text)
{
    QString kept = text;
    kept.remove(QLatin1Char('s'));
    const qsizetype bracket = kept.indexOf(QLatin1Char('('));
    if (bracket >= 0)
        kept.truncate(bracket);
    return kept.trimmed();
}

bool is_rotation(const QString& move)
{
    return move.startsWith(QLatin1Char('x')) || move.startsWith(QLatin1Char('y')) ||
           move.startsWith(QLatin1Char('z'));
}

Wide durations_before(const std::vector<WorkStage>& work, int index)
{
    Wide sum = 0;
    for (int k = 0; k < index; ++k)
        sum += work[k].duration;
    return sum;
}

QString seconds_text(int64_t ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 2);
}

// The sums every view of the work list starts from.
struct Totals
{
    Wide absolute = 0; // locked, not relative
    Wide relative = 0; // locked and relative
    int relative_count = 0;
    int unlocked_count = 0;
};

Totals totals_of(const std::vector<WorkStage>& work)
{
    Totals totals;
    for (const WorkStage& stage : work) {
        if (!stage.locked) {
            ++totals.unlocked_count;
        } else if (stage.relative) {
            totals.relative += stage.duration;
            ++totals.relative_count;
        } else {
            totals.absolute += stage.duration;
        }
    }
    return totals;
}

// Time order, ties in list order.
std::vector<size_t> order_by_time(const std::vector<LapRecord>& laps)
{
    std::vector<size_t> order(laps.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return laps[a].time < laps[b].time; });
    return order;
}

const QString F2L_ALL = QStringLiteral("F2L All");
const QString LAST_PAIR = QStringLiteral("F2L #4");

} // namespace

std::optional<int64_t> seconds_to_ms(double seconds)
{
    const double ms = seconds * 1000.0;
    if (!std::isfinite(ms) || std::fabs(ms) > double(MAX_INPUT_MS))
        return std::nullopt;
    // 1.005 * 1000 lands just under 1005: a hair below a whole millisecond is
    // that millisecond, not the one before it.
    const double nearest = std::round(ms);
    return static_cast<int64_t>(std::fabs(ms - nearest) < 1e-6 ? nearest : std::trunc(ms));
}

std::vector<WorkStage> build_work_list(const std::vector<LapRecord>& laps,
                                       const std::vector<MoveRecord>& moves)
{
    std::vector<WorkStage> work;
    std::vector<int64_t> ends;
    int64_t previous = 0;
    for (size_t i : order_by_time(laps)) {
        const LapRecord& lap = laps[i];
        if (lap.stage == F2L_ALL)
            continue;
        WorkStage stage;
        stage.stage = lap.stage;
        stage.duration = narrow(Wide(lap.time) - previous);
        stage.absolute = lap.time;
        stage.start_cumulative = lap.time;
        work.push_back(std::move(stage));
        ends.push_back(lap.time);
        previous = lap.time;
    }
    if (work.empty())
        return work;
    for (size_t i = 0; i < moves.size(); ++i) {
        const int64_t time = moves[i].time;
        if (time < 0)
            continue;
        // The first end at or after the move; the windows are contiguous, so the
        // earlier end is already below it.
        const auto end = std::lower_bound(ends.begin(), ends.end(), time);
        const size_t k = end == ends.end() ? work.size() - 1 : size_t(end - ends.begin());
        work[k].move_indices.push_back(int(i));
        if (!is_rotation(moves[i].move))
            ++work[k].move_count;
    }
    return work;
}

bool apply_time_input(std::vector<WorkStage>& work, int index, const QString& text)
{
    if (index < 0 || index >= int(work.size()))
        return false;
    QString kept = cell_text(text);
    const bool relative = kept.startsWith(QLatin1Char('+'));
    if (relative)
        kept.remove(0, 1);
    const std::optional<double> seconds = read_number(kept);
    if (!seconds)
        return false;
    const std::optional<int64_t> ms = seconds_to_ms(*seconds);
    if (!ms)
        return false;
    const Wide before = durations_before(work, index);
    WorkStage& stage = work[size_t(index)];
    // A lap cannot run backwards, whichever way it was typed.
    stage.duration = relative ? std::max<int64_t>(*ms, 0) : narrow(std::max<Wide>(*ms - before, 0));
    stage.relative = relative;
    stage.locked = true;
    stage.absolute = narrow(before + stage.duration);
    return true;
}

bool apply_tps_input(std::vector<WorkStage>& work, int index, const QString& text)
{
    if (index < 0 || index >= int(work.size()))
        return false;
    const std::optional<double> tps = read_number(text.section(QLatin1Char('('), 0, 0));
    WorkStage& stage = work[size_t(index)];
    if (!tps || *tps <= 0 || stage.move_count <= 0)
        return false;
    const std::optional<int64_t> ms = seconds_to_ms(stage.move_count / *tps);
    if (!ms)
        return false;
    stage.duration = *ms;
    stage.relative = false;
    stage.locked = true;
    stage.absolute = narrow(durations_before(work, index) + stage.duration);
    return true;
}

std::optional<int64_t> parse_total_text(const QString& text)
{
    const QString kept = cell_text(text);
    std::optional<double> seconds;
    const qsizetype colon = kept.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const std::optional<double> minutes = read_number(kept.left(colon));
        const std::optional<double> rest = read_number(kept.mid(colon + 1));
        if (minutes && rest && *minutes >= 0 && *rest >= 0)
            seconds = *minutes * 60.0 + *rest;
    } else {
        seconds = read_number(kept);
    }
    if (!seconds)
        return std::nullopt;
    const std::optional<int64_t> ms = seconds_to_ms(*seconds);
    if (!ms || *ms <= 0)
        return std::nullopt;
    return ms;
}

void apply_total_override(std::vector<WorkStage>& work, int64_t new_total)
{
    if (work.empty())
        return;
    Wide locked = 0;
    Wide unlocked = 0;
    for (const WorkStage& stage : work)
        (stage.locked ? locked : unlocked) += stage.duration;
    const int64_t free = narrow(new_total - locked);
    if (free <= 0)
        return;
    if (unlocked > 0) {
        for (WorkStage& stage : work) {
            if (!stage.locked)
                stage.duration = narrow(Wide(stage.duration) * free / unlocked);
        }
        return;
    }
    work.back().duration = narrow(work.back().duration + (new_total - (locked + unlocked)));
}

Info info_label(const std::vector<WorkStage>& work, int64_t target)
{
    const Totals totals = totals_of(work);
    const int64_t absolute = narrow(totals.absolute);
    const int64_t remaining = narrow(target - totals.absolute - totals.relative);
    QStringList parts{QStringLiteral("Target: ") + seconds_text(target) + QLatin1Char('s')};
    if (absolute > 0)
        parts << QStringLiteral("Abs: ") + seconds_text(absolute) + QLatin1Char('s');
    if (totals.relative_count > 0)
        parts << QStringLiteral("Rel(%1): +").arg(totals.relative_count) +
                     seconds_text(narrow(totals.relative)) + QLatin1Char('s');
    if (totals.unlocked_count > 0)
        parts << QStringLiteral("Free(%1): ~").arg(totals.unlocked_count) +
                     seconds_text(remaining / totals.unlocked_count) + QStringLiteral("s each");
    QString color = QStringLiteral("#888");
    if (remaining < 0)
        color = QStringLiteral("red");
    else if (totals.unlocked_count == 0 && totals.relative_count == 0 &&
             (totals.absolute - target > 1 || target - totals.absolute > 1))
        color = QStringLiteral("orange");
    return {parts.join(QStringLiteral(" | ")), color};
}

std::vector<RowView> table_view(const std::vector<WorkStage>& work, int64_t target)
{
    const Totals totals = totals_of(work);
    const Wide remaining = target - totals.absolute - totals.relative;
    const int64_t free_share =
        remaining > 0 && totals.unlocked_count > 0 ? narrow(remaining / totals.unlocked_count) : 0;
    std::vector<RowView> rows;
    rows.reserve(work.size());
    Wide cumulative = 0;
    for (const WorkStage& stage : work) {
        const int64_t lap = stage.locked ? stage.duration : free_share;
        cumulative += lap;
        rows.push_back({lap, narrow(cumulative), stage.locked});
    }
    return rows;
}

Resolution resolve(const std::vector<WorkStage>& work, const std::vector<LapRecord>& laps,
                   int64_t target)
{
    Resolution result;
    const Totals totals = totals_of(work);
    const Wide free = target - totals.absolute - totals.relative;
    if (free < 0) {
        result.error = QStringLiteral("Locked time (") +
                       seconds_text(narrow(totals.absolute + totals.relative)) +
                       QStringLiteral("s) exceeds target (") + seconds_text(target) +
                       QStringLiteral("s).\nReduce locked stage times.");
        return result;
    }
    if (totals.unlocked_count == 0 && totals.relative_count == 0 &&
        (totals.absolute - target > 1 || target - totals.absolute > 1)) {
        result.error = QStringLiteral("All stages are absolute locked but total (") +
                       seconds_text(narrow(totals.absolute)) +
                       QStringLiteral("s) doesn't match target (") + seconds_text(target) +
                       QStringLiteral("s).");
        return result;
    }
    const std::vector<int64_t> shares = split_evenly(narrow(free), totals.unlocked_count);
    size_t next_share = 0;
    std::vector<int64_t> cumulative;
    Wide running = 0;
    for (const WorkStage& stage : work) {
        const int64_t duration = stage.locked ? stage.duration : shares[next_share++];
        result.durations.push_back(duration);
        running += duration;
        cumulative.push_back(narrow(running));
    }

    // The k-th lap of a name in time order takes the time of the k-th stage of
    // that name, so a repeated name cannot pull two laps onto one time.
    result.laps = laps;
    std::vector<bool> taken(work.size(), false);
    std::optional<int64_t> last_pair;
    for (size_t i : order_by_time(laps)) {
        if (laps[i].stage == F2L_ALL)
            continue;
        for (size_t k = 0; k < work.size(); ++k) {
            if (!taken[k] && work[k].stage == laps[i].stage) {
                taken[k] = true;
                result.laps[i].time = cumulative[k];
                if (work[k].stage == LAST_PAIR && !last_pair)
                    last_pair = cumulative[k];
                break;
            }
        }
    }
    if (last_pair) {
        for (LapRecord& lap : result.laps) {
            if (lap.stage == F2L_ALL)
                lap.time = *last_pair;
        }
    }
    return result;
}

void even_move_times(std::vector<MoveRecord>& moves, const std::vector<WorkStage>& work,
                     const std::vector<int64_t>& durations, int64_t final_ms)
{
    const size_t count = work.size();
    const auto duration = [&](size_t k) { return k < durations.size() ? durations[k] : 0; };
    std::vector<std::vector<int>> groups(count);
    for (size_t k = 0; k < count; ++k) {
        size_t home = k;
        if (duration(k) <= 0) {
            // Handed on to the next stage with time, else back to the last one.
            home = count;
            for (size_t j = k + 1; j < count && home == count; ++j) {
                if (duration(j) > 0)
                    home = j;
            }
            for (size_t j = k; j-- > 0 && home == count;) {
                if (duration(j) > 0)
                    home = j;
            }
            if (home == count)
                continue;
        }
        for (int index : work[k].move_indices) {
            if (index >= 0 && size_t(index) < moves.size())
                groups[home].push_back(index);
        }
    }

    Wide start = 0;
    std::optional<int> last_move;
    for (size_t k = 0; k < count; ++k) {
        const int64_t length = duration(k);
        std::vector<int>& group = groups[k];
        if (length > 0 && !group.empty()) {
            std::sort(group.begin(), group.end());
            group.erase(std::unique(group.begin(), group.end()), group.end());
            const int64_t n = int64_t(group.size());
            for (int64_t j = 0; j < n; ++j)
                moves[size_t(group[size_t(j)])].time = narrow(start + mul_div(length, j + 1, n));
        }
        if (length > 0)
            last_move = group.empty() ? std::nullopt : std::optional<int>(group.back());
        start += length;
    }
    if (last_move)
        moves[size_t(*last_move)].time = final_ms;
}

std::vector<int64_t> split_evenly(int64_t amount, int parts)
{
    if (parts <= 0)
        return {};
    // Floor division with a non-negative remainder, also for negative amounts.
    int64_t share = amount / parts;
    int64_t remainder = amount % parts;
    if (remainder < 0) {
        share -= 1;
        remainder += parts;
    }
    std::vector<int64_t> shares(size_t(parts), share);
    for (int64_t k = 0; k < remainder; ++k)
        shares[size_t(k)] += 1;
    return shares;
}

void scale_moves_to_total(std::vector<MoveRecord>& moves, int64_t old_total, int64_t new_total)
{
    std::vector<size_t> timed;
    for (size_t i = 0; i < moves.size(); ++i) {
        if (moves[i].time >= 0)
            timed.push_back(i);
    }
    if (timed.empty())
        return;
    const int64_t n = int64_t(timed.size());
    for (int64_t j = 0; j < n; ++j) {
        MoveRecord& move = moves[timed[size_t(j)]];
        if (old_total > 0)
            move.time = mul_div(move.time, new_total, old_total);
        else
            // Nothing to scale by: evenly from the first turn (0) to the end.
            move.time = n > 1 ? mul_div(new_total, j, n - 1) : new_total;
    }
    moves[timed.back()].time = new_total;
}

void rescale_lap(std::vector<LapRecord>& laps, std::vector<MoveRecord>& moves, const QString& stage,
                 int64_t new_ms)
{
    const auto named = std::find_if(laps.begin(), laps.end(),
                                    [&](const LapRecord& lap) { return lap.stage == stage; });
    if (named == laps.end())
        return;
    const size_t first = size_t(named - laps.begin());
    // Its predecessor in time order (ties in list order), or the start.
    const std::vector<size_t> order = order_by_time(laps);
    const auto at = std::find(order.begin(), order.end(), first);
    const int64_t old_ms = laps[first].time;
    const int64_t previous = at == order.begin() ? 0 : laps[*(at - 1)].time;
    laps[first].time = new_ms;

    if (old_ms != previous) {
        for (MoveRecord& move : moves) {
            if (move.time > previous && move.time <= old_ms)
                move.time = narrow(previous + Wide(mul_div(narrow(Wide(move.time) - previous),
                                                           narrow(Wide(new_ms) - previous),
                                                           narrow(Wide(old_ms) - previous))));
        }
        return;
    }
    // No window to scale: the moves at the lap's time are spread up to the new time.
    std::vector<size_t> window;
    for (size_t i = 0; i < moves.size(); ++i) {
        if (moves[i].time == previous)
            window.push_back(i);
    }
    const int64_t n = int64_t(window.size());
    for (int64_t j = 0; j < n; ++j)
        moves[window[size_t(j)]].time =
            narrow(previous + Wide(mul_div(narrow(Wide(new_ms) - previous), j + 1, n)));
}

void shift_unlocked_laps(std::vector<LapRecord>& laps, const std::vector<bool>& unlocked,
                         int64_t total)
{
    if (total <= 0 || laps.empty())
        return;
    const int64_t latest =
        std::max_element(laps.begin(), laps.end(), [](const LapRecord& a, const LapRecord& b) {
            return a.time < b.time;
        })->time;
    const int64_t difference = narrow(Wide(total) - latest);
    if (difference == 0)
        return;
    std::vector<size_t> open;
    for (size_t i = 0; i < laps.size(); ++i) {
        if (i >= unlocked.size() || unlocked[i])
            open.push_back(i);
    }
    const std::vector<int64_t> shares = split_evenly(difference, int(open.size()));
    for (size_t k = 0; k < open.size(); ++k)
        laps[open[k]].time = narrow(Wide(laps[open[k]].time) + shares[k]);
}

QString moves_to_text(const std::vector<MoveRecord>& moves)
{
    QStringList lines;
    lines.reserve(qsizetype(moves.size()));
    for (const MoveRecord& move : moves) {
        // Whole milliseconds, written without a detour through floating point.
        const Wide magnitude = move.time < 0 ? -Wide(move.time) : Wide(move.time);
        const QString whole = QString::number(qulonglong(magnitude / 1000));
        const QString fraction =
            QStringLiteral("%1").arg(int(magnitude % 1000), 3, 10, QLatin1Char('0'));
        lines << (move.time < 0 ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') +
                     fraction + QLatin1Char(' ') + move.move;
    }
    return lines.join(QLatin1Char('\n'));
}

ParsedMoves parse_moves_text(const QString& text)
{
    ParsedMoves parsed;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype blank =
            std::find_if(line.begin(), line.end(), [](QChar c) { return c.isSpace(); }) -
            line.begin();
        const QString move = line.mid(blank).trimmed();
        const std::optional<double> seconds = read_number(line.left(blank));
        const std::optional<int64_t> ms = seconds ? seconds_to_ms(*seconds) : std::nullopt;
        if (move.isEmpty() || !ms) {
            parsed.bad_lines << int(n + 1);
            continue;
        }
        parsed.moves.push_back({move, *ms});
    }
    return parsed;
}

} // namespace replay_edit
