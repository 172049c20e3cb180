// A history file from anywhere, in each format: whatever is accepted holds
// only times a solve can have and dates every format can hold, and writing it
// as csTimer's backup or as our CSV reads back as the same history.
#include "storage/csv_format.h"
#include "storage/history_formats.h"

#include <QByteArrayView>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <utility>

namespace {

// Sessions of one name and puzzle as one: our CSV keeps no session apart
// from another of the same name, csTimer's backup does.
std::vector<history::Session> merged(const std::vector<history::Session>& sessions)
{
    std::vector<history::Session> out;
    std::map<std::pair<QString, int>, size_t> at;
    for (const history::Session& session : sessions) {
        const auto key = std::make_pair(session.name, session.cube_size);
        auto found = at.find(key);
        if (found == at.end()) {
            found = at.emplace(key, out.size()).first;
            out.push_back({session.name, session.cube_size, {}});
        }
        auto& solves = out[found->second].solves;
        solves.insert(solves.end(), session.solves.begin(), session.solves.end());
    }
    return out;
}

void check(const history::ReadResult& read)
{
    if (!read.file)
        return;
    history::File file = *read.file;
    QByteArray cstimer;
    history::CsTimerWriter writer(cstimer);
    size_t most_phases = 0;
    for (history::Session& session : file.sessions) {
        writer.begin_session(session.name, session.cube_size);
        for (history::Solve& solve : session.solves) {
            if (solve.time_ms < 0 || solve.time_ms > csv::MAX_IMPORTED_MS)
                std::abort();
            if (!csv::valid_date(solve.timestamp))
                std::abort();
            writer.add_solve(solve);
            solve.timestamp = std::floor(solve.timestamp);
            most_phases = std::max(most_phases, solve.phases.size() + 1);
        }
    }
    writer.finish();
    if (file.sessions.empty())
        return;  // a backup without sessions is refused on reading, by design

    const history::ReadResult back = history::read_cstimer(cstimer);
    if (!back.file || back.file->sessions != file.sessions || !back.file->changed.empty())
        std::abort();

    QByteArray table;
    csv::RowWriter rows(table, static_cast<int>(most_phases));
    for (const history::Session& session : file.sessions) {
        const QByteArray name = session.name.toUtf8();
        for (const history::Solve& solve : session.solves) {
            rows.add(name, session.cube_size, solve.time_ms, solve.penalty, solve.scramble.toUtf8(),
                     solve.comment.toUtf8(), solve.timestamp, solve.phases);
        }
    }
    const history::ReadResult from_csv = history::read_csv(table);
    if (!from_csv.file || from_csv.file->sessions != merged(file.sessions) || !from_csv.file->changed.empty())
        std::abort();
}

}  // namespace

// Local dates of the CSV layout read the same on any machine.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TZ", "UTC0", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    check(history::read_history(bytes));
    check(history::read_cstimer(bytes));
    check(history::read_twisty_timer(bytes));
    check(history::read_csv(bytes));
    return 0;
}
