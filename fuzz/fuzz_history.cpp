// A history file from anywhere, in each format: whatever is accepted holds
// only times a solve can have, and writing it as csTimer's backup reads back
// as the same history.
#include "storage/csv_format.h"
#include "storage/history_formats.h"

#include <QByteArrayView>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const history::ReadResult& read)
{
    if (!read.file)
        return;
    history::File file = *read.file;
    QByteArray out;
    history::CsTimerWriter writer(out);
    for (history::Session& session : file.sessions) {
        writer.begin_session(session.name, session.cube_size);
        for (history::Solve& solve : session.solves) {
            if (solve.time_ms < 0 || solve.time_ms > csv::MAX_IMPORTED_MS)
                std::abort();
            writer.add_solve(solve);
            solve.timestamp = std::floor(solve.timestamp);
        }
    }
    writer.finish();
    const history::ReadResult back = history::read_cstimer(out);
    if (file.sessions.empty())
        return;  // a backup without sessions is refused on reading, by design
    if (!back.file || back.file->sessions != file.sessions)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    check(history::read_history(bytes));
    check(history::read_cstimer(bytes));
    check(history::read_twisty_timer(bytes));
    check(history::read_csv(bytes));
    return 0;
}
