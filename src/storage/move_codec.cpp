#include "storage/move_codec.h"

#include "common/json_writer.h"
#include "storage/database_error.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace move_codec {
namespace {

// Base k has the ids 3k + 1 (plain), 3k + 2 ("'") and 3k + 3 ("2"); the order is
// part of the file format.
constexpr std::array<const char*, 30> BASES = {
    "R",  "L",  "U",  "D",  "F",  "B",  "r",   "l",   "u",   "d",
    "f",  "b",  "M",  "E",  "S",  "x",  "y",   "z",   "Rw",  "Lw",
    "Uw", "Dw", "Fw", "Bw", "3Rw", "3Lw", "3Uw", "3Dw", "3Fw", "3Bw"};

struct MoveTable
{
    std::array<QString, MOVE_ID_COUNT + 1> moves;  // index 0 unused
    QHash<QString, int> ids;

    MoveTable()
    {
        static constexpr std::array<const char*, 3> SUFFIXES = {"", "'", "2"};
        for (size_t k = 0; k < BASES.size(); ++k) {
            for (size_t s = 0; s < SUFFIXES.size(); ++s) {
                const int id = static_cast<int>(3 * k + s + 1);
                QString& move = moves[static_cast<size_t>(id)];
                move = QString::fromLatin1(BASES[k]) + QLatin1String(SUFFIXES[s]);
                ids.insert(move, id);
            }
        }
    }
};

const MoveTable& table()
{
    static const MoveTable instance;
    return instance;
}

void append_le32(QByteArray& out, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    out += static_cast<char>(bits & 0xff);
    out += static_cast<char>((bits >> 8) & 0xff);
    out += static_cast<char>((bits >> 16) & 0xff);
    out += static_cast<char>((bits >> 24) & 0xff);
}

int32_t read_le32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
                                | (static_cast<uint32_t>(p[2]) << 16)
                                | (static_cast<uint32_t>(p[3]) << 24));
}

// The longest prefix of at most MAX_TEXT_BYTES that ends between two characters.
QByteArray cut_text(const QByteArray& utf8)
{
    if (utf8.size() <= MAX_TEXT_BYTES)
        return utf8;
    qsizetype end = MAX_TEXT_BYTES;
    // A continuation byte at the cut means a character would be split.
    while (end > 0 && (static_cast<uint8_t>(utf8[end]) & 0xc0) == 0x80)
        --end;
    return utf8.left(end);
}

// Null when the records do not read in the current format.
std::optional<std::vector<MoveRecord>> read_current(const QByteArray& raw)
{
    const auto* p = reinterpret_cast<const uint8_t*>(raw.constData());
    const auto n = static_cast<size_t>(raw.size());
    std::vector<MoveRecord> moves;
    moves.reserve(n / 5);
    size_t i = 0;
    while (i < n) {
        const uint8_t id = p[i++];
        if (id == TEXT_MOVE_ID) {
            if (i == n)
                break;
            const size_t length = p[i++];
            if (n - i < length + 4)
                return std::nullopt;
            QString text = QString::fromUtf8(raw.constData() + i, static_cast<qsizetype>(length));
            i += length;
            moves.push_back({std::move(text), read_le32(p + i)});
        } else {
            if (n - i < 4)
                return std::nullopt;
            moves.push_back({move_for_id(id), read_le32(p + i)});
        }
        i += 4;
    }
    return moves;
}

// Times are running totals of 2-byte big-endian differences; a record cut short
// ends the list.
std::vector<MoveRecord> read_older(const QByteArray& raw)
{
    const auto* p = reinterpret_cast<const uint8_t*>(raw.constData());
    const auto n = static_cast<size_t>(raw.size());
    std::vector<MoveRecord> moves;
    int64_t total = 0;
    size_t i = 0;
    while (i < n) {
        const uint8_t id = p[i++];
        QString move;
        if (id == TEXT_MOVE_ID) {
            if (i == n)
                break;
            const size_t length = p[i++];
            if (n - i < length)
                break;
            move = QString::fromUtf8(raw.constData() + i, static_cast<qsizetype>(length));
            i += length;
        } else {
            move = move_for_id(id);
        }
        if (n - i < 2)
            break;
        total += (static_cast<int64_t>(p[i]) << 8) | p[i + 1];
        i += 2;
        moves.push_back({std::move(move), total});
    }
    return moves;
}

// Python's int() on what old files hold: reals are cut toward zero, booleans
// are 0 and 1, integer text is read. Null for anything else.
std::optional<int64_t> whole_number(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return 0;
    case QJsonValue::Bool: return value.toBool() ? 1 : 0;
    case QJsonValue::Double: {
        // Exact for integers beyond 2^53, which a double would round.
        constexpr qint64 NOT_WHOLE = std::numeric_limits<qint64>::min();
        const qint64 exact = value.toInteger(NOT_WHOLE);
        if (exact != NOT_WHOLE)
            return exact;
        const double cut = std::trunc(value.toDouble());
        // 2^63 as a double; the range check also refuses NaN.
        constexpr double LIMIT = 9223372036854775808.0;
        if (!(cut > -LIMIT && cut < LIMIT))
            return std::nullopt;
        return static_cast<int64_t>(cut);
    }
    case QJsonValue::String: {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<int64_t>(parsed) : std::nullopt;
    }
    case QJsonValue::Array:
    case QJsonValue::Object: break;
    }
    return std::nullopt;
}

// One deflate state per thread, reset between blobs: a fresh state allocates
// some 270 KB, which the allocator handed back and faulted in again on every save.
struct Deflater
{
    z_stream zs{};
    int level = 0;
    bool ready = false;
    explicit Deflater(int level_)
        : level(level_)
    {
        // windowBits 15 + 16 selects the gzip wrapper (RFC 1952) instead of zlib's.
        ready = deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (ready)
            deflateEnd(&zs);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

z_stream& deflater(int level)
{
    thread_local std::unique_ptr<Deflater> cached;
    if (!cached || !cached->ready || cached->level != level)
        cached = std::make_unique<Deflater>(level);
    if (!cached->ready)
        throw DatabaseError(QStringLiteral("Cannot start compression"));
    return cached->zs;
}

struct InflateStream
{
    z_stream zs{};
    bool ready = false;
    InflateStream() { ready = inflateInit2(&zs, 15 + 16) == Z_OK; }
    ~InflateStream()
    {
        if (ready)
            inflateEnd(&zs);
    }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;
};

}  // namespace

int move_id(const QString& move)
{
    return table().ids.value(move, 0);
}

QString move_for_id(int id)
{
    if (id < 1 || id > MOVE_ID_COUNT)
        return table().moves[1];
    return table().moves[static_cast<size_t>(id)];
}

QByteArray encode_records(const std::vector<MoveRecord>& moves)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(moves.size() * 5));
    for (const MoveRecord& m : moves) {
        if (m.time < std::numeric_limits<int32_t>::min()
            || m.time > std::numeric_limits<int32_t>::max())
            throw DatabaseError(
                QStringLiteral("Move time out of range: %1 ms (%2)").arg(m.time).arg(m.move));
        const int id = move_id(m.move);
        if (id != 0) {
            out += static_cast<char>(id);
        } else {
            const QByteArray text = cut_text(m.move.toUtf8());
            out += static_cast<char>(TEXT_MOVE_ID);
            out += static_cast<char>(text.size());
            out += text;
        }
        append_le32(out, static_cast<int32_t>(m.time));
    }
    return out;
}

std::vector<MoveRecord> decode_records(const QByteArray& records)
{
    if (auto current = read_current(records); current && !current->empty())
        return std::move(*current);
    return read_older(records);
}

QByteArray encode_moves(const std::vector<MoveRecord>& moves)
{
    if (moves.empty())
        return {};
    return gzip(encode_records(moves));
}

QByteArray encode_json_moves(const QJsonArray& entries)
{
    return encode_moves(moves_from_json(entries));
}

std::vector<MoveRecord> decode_moves(const QByteArray& blob)
{
    if (blob.isEmpty())
        return {};
    const std::optional<QByteArray> records = gunzip(blob);
    if (!records)
        return {};
    return decode_records(*records);
}

std::vector<MoveRecord> moves_from_json(const QJsonArray& entries)
{
    std::vector<MoveRecord> moves;
    moves.reserve(static_cast<size_t>(entries.size()));
    for (const QJsonValue& entry : entries) {
        QJsonValue move;
        QJsonValue time;
        if (entry.isObject()) {
            const QJsonObject record = entry.toObject();
            move = record.value(QLatin1String("move"));
            time = record.value(QLatin1String("time"));
        } else if (entry.isArray() && entry.toArray().size() == 2) {
            const QJsonArray pair = entry.toArray();
            move = pair.at(0);
            time = pair.at(1);
        } else {
            continue;
        }
        const std::optional<int64_t> ms = whole_number(time);
        if (!ms)
            throw DatabaseError(QStringLiteral("Move time is not a number: ")
                                + QString::fromUtf8(QJsonDocument(QJsonArray{time}).toJson(
                                    QJsonDocument::Compact)));
        moves.push_back({move.isString() ? move.toString() : QString(), *ms});
    }
    return moves;
}

QByteArray gzip(const QByteArray& data, int level)
{
    if (data.size() > std::numeric_limits<uInt>::max())
        throw DatabaseError(QStringLiteral("Data too large to compress"));
    z_stream& zs = deflater(level);
    if (deflateReset(&zs) != Z_OK)
        throw DatabaseError(QStringLiteral("Cannot start compression"));
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size()))),
                   Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    if (rc != Z_STREAM_END)
        throw DatabaseError(QStringLiteral("Compression failed"));
    out.truncate(static_cast<qsizetype>(zs.total_out));
    return out;
}

std::optional<QByteArray> gunzip(const QByteArray& data)
{
    if (data.size() < 2 || static_cast<uint8_t>(data[0]) != 0x1f
        || static_cast<uint8_t>(data[1]) != 0x8b || data.size() > std::numeric_limits<uInt>::max())
        return std::nullopt;
    InflateStream stream;
    if (!stream.ready)
        return std::nullopt;
    z_stream& zs = stream.zs;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    QByteArray out;
    std::array<char, 16384> buffer;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
        zs.avail_out = static_cast<uInt>(buffer.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const auto produced = static_cast<qsizetype>(buffer.size() - zs.avail_out);
        if (out.size() + produced > MAX_INFLATED_BYTES)
            return std::nullopt;
        out.append(buffer.data(), produced);
        if (rc == Z_STREAM_END) {
            if (zs.avail_in == 0)
                return out;
            // Concatenated members are one gzip file; anything else after a member is damage.
            if (inflateReset(&zs) != Z_OK)
                return std::nullopt;
            continue;
        }
        if (rc != Z_OK)
            return std::nullopt;
        // Input used up with room left for output: the stream was cut short.
        if (zs.avail_in == 0 && zs.avail_out != 0)
            return std::nullopt;
    }
}

QString write_splits(const std::vector<LapRecord>& laps)
{
    QByteArray out = "[";
    for (size_t i = 0; i < laps.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += "{\"stage\": ";
        json_writer::write_string(out, laps[i].stage);
        out += ", \"time\": ";
        out += QByteArray::number(static_cast<qint64>(laps[i].time));
        out += '}';
    }
    out += ']';
    return QString::fromLatin1(out);
}

std::vector<LapRecord> read_splits(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    std::vector<LapRecord> laps;
    for (const QJsonValue& entry : document.array()) {
        if (!entry.isObject())
            continue;
        const QJsonObject lap = entry.toObject();
        const QJsonValue stage = lap.value(QLatin1String("stage"));
        laps.push_back({stage.isString() ? stage.toString() : QString(),
                        whole_number(lap.value(QLatin1String("time"))).value_or(0)});
    }
    return laps;
}

}  // namespace move_codec
