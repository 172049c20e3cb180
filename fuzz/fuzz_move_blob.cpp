// Replay move blobs and splits texts as a damaged or foreign replay file holds them.
#include "storage/database_error.h"
#include "storage/move_codec.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto moves = move_codec::decode_moves(bytes);
    (void)move_codec::decode_records(bytes);
    try {
        // Encoding may refuse (a time beyond 32 bits), never crash.
        (void)move_codec::encode_records(moves);
    } catch (const DatabaseError&) {
    }
    (void)move_codec::read_splits(QString::fromUtf8(bytes));
    return 0;
}
