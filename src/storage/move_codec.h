#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// One recorded move: its text and the milliseconds from the first timed turn
// (negative for moves made before the start, such as inspection rotations).
struct MoveRecord
{
    QString move;
    int64_t time = 0;

    bool operator==(const MoveRecord&) const = default;
};

// A completed stage and the milliseconds from the start at which it was completed.
struct LapRecord
{
    QString stage;
    int64_t time = 0;

    bool operator==(const LapRecord&) const = default;
};

// The move blob of the replay database: gzip (level 9) over one record per move,
// either a table id and a 4-byte little-endian time, or 255, a length, at most
// 31 bytes of UTF-8 text and the time. An empty list is an empty blob.
namespace move_codec {

inline constexpr int MOVE_ID_COUNT = 90;
inline constexpr uint8_t TEXT_MOVE_ID = 255;
inline constexpr int MAX_TEXT_BYTES = 31;
// A blob inflating beyond this is treated as damaged rather than read into memory.
inline constexpr int64_t MAX_INFLATED_BYTES = 8 * 1024 * 1024;

// The table id of a move (1..90), or 0 when the move is stored as text.
int move_id(const QString& move);
// The move of a table id; ids outside the table read as "R".
QString move_for_id(int id);

// The uncompressed records. Throws DatabaseError for a time outside the signed
// 32-bit range, so that a save fails before anything is written.
QByteArray encode_records(const std::vector<MoveRecord>& moves);
// Records in the current format, or, when they do not read as a non-empty list,
// in the older one (2-byte big-endian differences), up to any damage.
std::vector<MoveRecord> decode_records(const QByteArray& records);

// Throws DatabaseError like encode_records.
QByteArray encode_moves(const std::vector<MoveRecord>& moves);
// A loosely typed list, as the old JSON column holds it; see moves_from_json.
QByteArray encode_json_moves(const QJsonArray& entries);
// Never throws: an empty, non-gzip or truncated blob gives an empty list.
std::vector<MoveRecord> decode_moves(const QByteArray& blob);

// Entries are {"move", "time"} objects or [move, time] pairs; anything else is
// skipped. A missing or non-text move is "", a missing or null time 0, other
// times are cut to whole milliseconds. Throws DatabaseError for a time that is
// no number (text that is no integer, a list, an object) or beyond 64 bits.
std::vector<MoveRecord> moves_from_json(const QJsonArray& entries);

QByteArray gzip(const QByteArray& data, int level = 9);
// Null when the data is not one or more complete gzip members.
std::optional<QByteArray> gunzip(const QByteArray& data);

// The splits text: [{"stage": "Cross", "time": 2150}, ...], ASCII only.
QString write_splits(const std::vector<LapRecord>& laps);
// A null, empty or unreadable text gives an empty list; entries that are not
// objects are skipped.
std::vector<LapRecord> read_splits(const QString& text);

}  // namespace move_codec
