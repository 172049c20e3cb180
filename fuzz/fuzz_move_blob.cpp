// Replay move blobs and splits texts as a damaged or foreign replay file holds them.
#include "storage/move_codec.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto moves = decode_moves(bytes);
    const auto records = decode_records(bytes);
    // What decodes must encode again (times within 32 bits by construction).
    if (!moves.empty())
        (void)encode_records(moves);
    (void)records;
    (void)read_splits(QString::fromUtf8(bytes));
    return 0;
}
