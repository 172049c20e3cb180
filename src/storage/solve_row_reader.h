#pragma once

#include "domain/solve_data.h"
#include "storage/sqlite_statement.h"

#include <QByteArray>
#include <QString>

// The one reader of rows selected with SOLVE_COLUMNS. Consecutive rows mostly
// share their session: the previous name is reused (one shared string, no
// conversion). An id that a file ever holds as null stays null, so a table can
// show its display number instead.
class SolveRowReader
{
public:
    SolveData read(const SqliteStatement& row)
    {
        SolveData solve;
        solve.id = row.optional_int64(0);
        solve.timestamp = row.real(1);
        solve.time_ms = row.int64(2);
        solve.scramble = row.text(3);
        solve.penalty = penalty_from_stored(row.int64(4));
        if (row.is_null(5)) {
            solve.session_name = QStringLiteral("Main");
        } else {
            const QByteArrayView bytes = row.raw_text(5);
            if (last_text_.isNull() || bytes != last_bytes_) {
                last_bytes_ = bytes.toByteArray();
                last_text_ = QString::fromUtf8(bytes);
            }
            solve.session_name = last_text_;
        }
        solve.cube_size = row.is_null(6) ? 3 : static_cast<int>(row.int64(6));
        return solve;
    }

private:
    QByteArray last_bytes_;
    QString last_text_;
};
