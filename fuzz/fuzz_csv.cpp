// A CSV file from anywhere: every record and cell through the reader and the
// cell rules the import uses, and an accepted time written back out.
#include "storage/csv_format.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    csv::RecordReader reader(text);
    while (reader.next()) {
        for (qsizetype i = 0; i <= reader.size(); ++i) {
            const QByteArrayView cell = reader.field(i).trimmed();
            const csv::TimeCell time = csv::read_time_cell(cell);
            if (time.status == csv::TimeCell::Status::Ok) {
                // What the import stores must be a time the export can write.
                if (time.raw_ms < 0 || time.raw_ms > csv::MAX_IMPORTED_MS)
                    std::abort();
                (void)csv::format_time(time.raw_ms, time.penalty);
            }
            (void)csv::read_penalty_cell(cell);
            (void)csv::read_date(cell);
            (void)csv::size_from_comment(cell);
        }
    }
    return 0;
}
