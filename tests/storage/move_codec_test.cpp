#include "storage/database_error.h"
#include "storage/move_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <random>

static void PrintTo(const MoveRecord& m, std::ostream* os)
{
    *os << '{' << m.move.toStdString() << ", " << m.time << '}';
}

static void PrintTo(const LapRecord& lap, std::ostream* os)
{
    *os << '{' << lap.stage.toStdString() << ", " << lap.time << '}';
}

namespace {

using namespace move_codec;

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

const std::vector<MoveRecord> EXAMPLE = {{"R", 100}, {"U'", 250}, {"(1,0)", -300}};

TEST(MoveCodecTest, RecordsOfTheExampleAreByteExact)
{
    EXPECT_EQ(encode_records(EXAMPLE).toHex(' '),
              hex("016400000008fa000000ff0528312c3029d4feffff").toHex(' '));
}

TEST(MoveCodecTest, BlobIsLevelNineGzipAndRoundTrips)
{
    const QByteArray blob = encode_moves(EXAMPLE);
    ASSERT_GE(blob.size(), 18);
    EXPECT_EQ(static_cast<uint8_t>(blob[0]), 0x1f);
    EXPECT_EQ(static_cast<uint8_t>(blob[1]), 0x8b);
    EXPECT_EQ(static_cast<uint8_t>(blob[2]), 8);  // deflate
    // The extra-flags byte of the gzip header says "maximum compression".
    EXPECT_EQ(static_cast<uint8_t>(blob[8]), 2);
    EXPECT_EQ(gunzip(blob), encode_records(EXAMPLE));
    EXPECT_EQ(decode_moves(blob), EXAMPLE);
}

TEST(MoveCodecTest, LongRecordingRoundTrips)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> id(1, MOVE_ID_COUNT);
    std::vector<MoveRecord> moves;
    for (int i = 0; i < 3000; ++i)
        moves.push_back({i % 7 == 0 ? QStringLiteral("/") : move_for_id(id(rng)), i * 37 - 5000});
    moves.push_back({"", std::numeric_limits<int32_t>::min()});
    moves.push_back({"R2'", std::numeric_limits<int32_t>::max()});
    EXPECT_EQ(decode_moves(encode_moves(moves)), moves);
}

TEST(MoveCodecTest, EmptyListIsAnEmptyBlob)
{
    EXPECT_TRUE(encode_moves(std::vector<MoveRecord>{}).isEmpty());
    EXPECT_TRUE(encode_json_moves(QJsonArray{}).isEmpty());
    EXPECT_TRUE(decode_moves(QByteArray()).empty());
    EXPECT_TRUE(decode_moves(QByteArray("")).empty());
}

TEST(MoveCodecTest, IdTable)
{
    const std::vector<std::pair<QString, int>> cases = {
        {"R", 1},   {"R'", 2},  {"R2", 3},  {"L", 4},    {"U'", 8},   {"B2", 18},
        {"M", 37},  {"x", 46},  {"z2", 54}, {"Rw", 55},  {"Bw'", 71}, {"3Rw", 73},
        {"3Bw2", 90}};
    for (const auto& [move, id] : cases) {
        SCOPED_TRACE(move.toStdString());
        EXPECT_EQ(move_id(move), id);
        EXPECT_EQ(move_for_id(id), move);
        EXPECT_EQ(encode_records({{move, 0}}).size(), 5);
    }
    for (const QString move : {"R2'", "r'2", "(1,0)", "/", "", "3Rw'2", "Rw3", "U3"}) {
        SCOPED_TRACE(move.toStdString());
        EXPECT_EQ(move_id(move), 0);
        EXPECT_EQ(static_cast<uint8_t>(encode_records({{move, 0}})[0]), TEXT_MOVE_ID);
    }
    for (int unused : {0, 91, 200, 254})
        EXPECT_EQ(move_for_id(unused), "R") << unused;
}

TEST(MoveCodecTest, EveryIdNamesADistinctMove)
{
    QSet<QString> seen;
    for (int id = 1; id <= MOVE_ID_COUNT; ++id) {
        const QString move = move_for_id(id);
        EXPECT_FALSE(seen.contains(move)) << move.toStdString();
        seen.insert(move);
        EXPECT_EQ(move_id(move), id) << move.toStdString();
    }
}

// What the records read as after the gzip step.
struct RecordsCase
{
    const char* name;
    const char* bytes;
    std::vector<MoveRecord> expected;
};

class DecodeRecordsTest : public ::testing::TestWithParam<RecordsCase>
{
};

TEST_P(DecodeRecordsTest, ReadsCurrentThenOlderFormat)
{
    const QByteArray records = hex(GetParam().bytes);
    EXPECT_EQ(decode_records(records), GetParam().expected);
    EXPECT_EQ(decode_moves(gzip(records)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeRecordsTest,
    ::testing::Values(
        RecordsCase{"Current", "0164000000ff0161d4feffff", {{"R", 100}, {"a", -300}}},
        // 3 bytes cannot be a current record: U with a difference of 100.
        RecordsCase{"OlderFormatFallback", "070064", {{"U", 100}}},
        RecordsCase{"OlderFormatRunningTotal",
                    "010064ff026162003205010a",
                    {{"R", 100}, {"ab", 150}, {"L'", 416}}},
        RecordsCase{"OlderFormatCutShortEndsTheList", "01006407010000", {{"R", 100}, {"U", 356}}},
        RecordsCase{"OlderFormatTextCutShort", "010064ff0561", {{"R", 100}}},
        RecordsCase{"CurrentCutShortFallsBackToOlder", "01640000", {{"R", 0x6400}}},
        RecordsCase{"LoneTextMarkerEndsCurrentList", "0164000000ff", {{"R", 100}}},
        RecordsCase{"UnknownIdsReadAsR", "0005000000fa06000000", {{"R", 5}, {"R", 6}}},
        RecordsCase{"NothingButAMarker", "ff", {}},
        RecordsCase{"NoRecords", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MoveCodecTest, BlobsThatAreNotGzipReadAsEmpty)
{
    const QByteArray valid = encode_moves(EXAMPLE);
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"plain text", "R U R' U'"},
        {"records without gzip", encode_records(EXAMPLE)},
        {"magic only", hex("1f8b")},
        {"zlib stream", hex("789c4b040000620062")},
        {"trailing garbage", valid + "xyz"},
        {"damaged data", [&] {
             QByteArray damaged = valid;
             damaged[12] = static_cast<char>(damaged[12] ^ 0x55);
             return damaged;
         }()},
    };
    for (const auto& [name, blob] : cases)
        EXPECT_TRUE(decode_moves(blob).empty()) << name;
}

TEST(MoveCodecTest, EveryTruncationReadsAsEmpty)
{
    std::vector<MoveRecord> moves;
    for (int i = 0; i < 200; ++i)
        moves.push_back({move_for_id(i % MOVE_ID_COUNT + 1), i * 150});
    const QByteArray blob = encode_moves(moves);
    for (qsizetype size = 0; size < blob.size(); ++size)
        EXPECT_TRUE(decode_moves(blob.left(size)).empty()) << size;
}

TEST(MoveCodecTest, RandomGzipBodiesNeverCrash)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 500; ++round) {
        QByteArray blob = hex("1f8b08000000000002ff");
        const int length = round % 64;
        for (int i = 0; i < length; ++i)
            blob += static_cast<char>(byte(rng));
        decode_moves(blob);  // must simply return
    }
    // Valid gzip around random records: every byte sequence reads as something.
    for (int round = 0; round < 500; ++round) {
        QByteArray records;
        for (int i = 0; i < round % 40; ++i)
            records += static_cast<char>(byte(rng));
        const auto moves = decode_moves(gzip(records));
        EXPECT_LE(moves.size(), static_cast<size_t>(records.size()));
    }
}

TEST(MoveCodecTest, ConcatenatedGzipMembersAreOneStream)
{
    const QByteArray records = encode_records(EXAMPLE);
    const QByteArray blob = gzip(records.left(7)) + gzip(records.mid(7));
    EXPECT_EQ(decode_moves(blob), EXAMPLE);
}

TEST(MoveCodecTest, LongTextIsCutAtACharacterBoundary)
{
    struct Case
    {
        const char* name;
        QString move;
        QString stored;
    };
    const QString ascii40 = QString(40, QLatin1Char('a'));
    const QString emoji = QStringLiteral("\U0001F527");
    const auto x = [](int n) { return QString(n, QLatin1Char('x')); };
    const std::vector<Case> cases = {
        {"40 ASCII characters", ascii40, ascii40.left(31)},
        {"exactly 31 bytes", ascii40.left(31), ascii40.left(31)},
        // 11 three-byte characters: the 11th would end at byte 33.
        {"Japanese", QString(11, QChar(0x3042)), QString(10, QChar(0x3042))},
        // Two-byte characters: byte 31 is the middle of the 16th.
        {"accents", QString(16, QChar(0xe9)), QString(15, QChar(0xe9))},
        {"emoji across the limit", x(29) + emoji, x(29)},
        {"emoji inside the limit", x(27) + emoji, x(27) + emoji},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray records = encode_records({{c.move, 42}});
        EXPECT_EQ(static_cast<uint8_t>(records[1]), c.stored.toUtf8().size());
        EXPECT_LE(records[1], MAX_TEXT_BYTES);
        EXPECT_EQ(decode_moves(encode_moves(std::vector<MoveRecord>{{c.move, 42}})),
                  (std::vector<MoveRecord>{{c.stored, 42}}));
    }
}

TEST(MoveCodecTest, TimesOutsideThirtyTwoBitsAreRefused)
{
    constexpr int64_t MAX = std::numeric_limits<int32_t>::max();
    constexpr int64_t MIN = std::numeric_limits<int32_t>::min();
    for (const QString move : {"R", "(1,0)"}) {
        for (int64_t time :
             {MAX + 1, MIN - 1, int64_t{1} << 40, std::numeric_limits<int64_t>::min()}) {
            SCOPED_TRACE(move.toStdString() + " " + std::to_string(time));
            EXPECT_THROW(encode_moves({{"U", 0}, {move, time}}), DatabaseError);
            EXPECT_THROW(encode_records({{move, time}}), DatabaseError);
        }
        const std::vector<MoveRecord> edges = {{move, MAX}, {move, MIN}};
        EXPECT_EQ(decode_moves(encode_moves(edges)), edges);
    }
}

TEST(MoveCodecTest, LooselyTypedListsAreRead)
{
    const QJsonArray entries = QJsonDocument::fromJson(R"([
        {"move": "R", "time": 100},
        ["U'", 250.9],
        ["D", -300.7],
        {"time": 7},
        {"move": "F"},
        {"move": "F2", "time": null},
        {"move": 5, "time": "12"},
        ["x", true],
        ["only one"],
        ["a", 1, 2],
        "R",
        17,
        null,
        {"move": "B", "time": 4294967296}
    ])").array();
    ASSERT_EQ(entries.size(), 14);
    const std::vector<MoveRecord> expected = {{"R", 100}, {"U'", 250}, {"D", -300}, {"", 7},
                                              {"F", 0},   {"F2", 0},   {"", 12},    {"x", 1},
                                              {"B", 4294967296}};
    EXPECT_EQ(moves_from_json(entries), expected);
    // The last time does not fit the blob.
    EXPECT_THROW(encode_json_moves(entries), DatabaseError);
    QJsonArray storable = entries;
    storable.removeLast();
    EXPECT_EQ(decode_moves(encode_json_moves(storable)),
              std::vector<MoveRecord>(expected.begin(), expected.end() - 1));
}

TEST(MoveCodecTest, TimesThatAreNoNumberFailTheList)
{
    for (const char* entry : {R"({"move": "R", "time": "fast"})", R"(["R", [1]])",
                              R"(["R", {"ms": 1}])", R"(["R", 1e300])", R"(["R", "1.5"])"}) {
        const QJsonArray entries =
            QJsonDocument::fromJson(QByteArray("[") + entry + "]").array();
        ASSERT_EQ(entries.size(), 1) << entry;
        EXPECT_THROW(moves_from_json(entries), DatabaseError) << entry;
    }
}

TEST(MoveCodecTest, SplitsTextStyle)
{
    const std::vector<LapRecord> laps = {{"Cross", 2150}, {"F2L #1", 4800}};
    EXPECT_EQ(write_splits(laps),
              R"([{"stage": "Cross", "time": 2150}, {"stage": "F2L #1", "time": 4800}])");
    EXPECT_EQ(write_splits({}), "[]");
    const std::vector<LapRecord> awkward = {{QStringLiteral("十字 \"x\"\\\n"), -5},
                                            {QStringLiteral("\U0001F527"), 0}};
    const QString text = write_splits(awkward);
    EXPECT_EQ(text, R"([{"stage": "\u5341\u5b57 \"x\"\\\n", "time": -5}, )"
                    R"({"stage": "\ud83d\udd27", "time": 0}])");
    EXPECT_EQ(read_splits(text), awkward);
    EXPECT_EQ(read_splits(write_splits(laps)), laps);
}

TEST(MoveCodecTest, SplitsTextThatIsMissingOrOddReadsSafely)
{
    const std::vector<std::pair<QString, std::vector<LapRecord>>> cases = {
        {QString(), {}},
        {"", {}},
        {"null", {}},
        {"not json", {}},
        {R"({"stage": "Cross"})", {}},
        {R"([1, "x", {"stage": "OLL", "time": 9000.7}, {"time": 5}, {"stage": 3, "time": "x"}])",
         {{"OLL", 9000}, {"", 5}, {"", 0}}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(read_splits(text), expected) << text.toStdString();
}

}  // namespace
