#pragma once

// The CSV layout of the timer's exchange files: reading and writing cells,
// no database. Cells are UTF-8 bytes; the reader never decodes more than the
// caller asks for, so a million rows stay cheap.
#include "domain/solve_data.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QIODevice;

namespace csv {

// No record of a history is this long (the longest scramble and comment are a
// few tens of kilobytes): a longer one is not a history, and a file without
// line ends, such as a device of zeros, is not read on without end.
inline constexpr qsizetype MAX_RECORD_BYTES = qsizetype{4} << 20;

inline constexpr char EXPORT_SEPARATOR = ';';

// The dates every history reader takes and every writer writes, in Unix
// seconds: the first second after 1970 up to 9999-12-30 UTC, a day inside
// the year 9999 so that the local date of any zone still has four digits.
// Anything outside is damage: readers take a neighbour's date and say so,
// writers clamp.
inline constexpr double FIRST_DATE = 1.0;
inline constexpr double LAST_DATE = 253402128000.0;
bool valid_date(double timestamp);  // false for NaN and infinities too
double clamp_date(double timestamp);

// Appends the cell, enclosed in double quotes (inner quotes doubled) when it
// holds the separator, a double quote or a line break; otherwise as it is.
void append_field(QByteArray& out, QByteArrayView utf8, char separator = EXPORT_SEPARATOR);
QString quote_field(const QString& field, char separator = EXPORT_SEPARATOR);

// ';' when the first line holds one, else ','.
char detect_separator(QByteArrayView text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(QByteArrayView bytes);

// Reads records the way RFC 4180 writes them, and leniently as spreadsheet
// programs and other timers do: quoted cells holding the separator, doubled
// quotes and line breaks; CR LF, LF or a lone CR ending a record; a UTF-8
// byte-order mark at the start. A device is read in pieces, so a large file
// never sits in memory whole.
class RecordReader
{
public:
    // A separator of 0 is found from the first line. The text is read where it
    // is, not copied: it must outlive the reader.
    explicit RecordReader(QByteArrayView text, char separator = 0);
    explicit RecordReader(QIODevice& device, char separator = 0);

    // The next record; false at the end of the text, or when it cannot be read
    // or decoded (then error() says why and nothing more is read).
    bool next();
    qsizetype size() const { return count_; }
    // Empty past the record's last cell.
    QByteArrayView field(qsizetype index) const;
    // 1 for the first record.
    int64_t record_number() const { return record_number_; }
    const QString& error() const { return error_; }
    // Whether reading stopped at a record longer than MAX_RECORD_BYTES (else,
    // with an error, at text that is not UTF-8 or a failed read).
    bool too_long() const { return too_long_; }
    char separator();

private:
    bool fill();
    bool ensure(qsizetype bytes);
    std::string& next_cell();
    enum class Parse { Record, NeedMore, End };
    Parse parse_record();

    QIODevice* device_ = nullptr;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool device_done_ = false;
    bool started_ = false;
    char separator_ = 0;
    std::vector<std::string> cells_;
    qsizetype count_ = 0;
    int64_t record_number_ = 0;
    QString error_;
    bool too_long_ = false;
};

// Every record of the text as decoded cells.
std::vector<QStringList> split_records(QByteArrayView text, char separator = 0);

// Where each known column stands in the rows of an imported file, found by the
// header's names (English or Japanese, any letter case; the first column of a
// name counts). Names that are missing keep our export's places.
struct Columns
{
    qsizetype time = 1;
    qsizetype comment = 2;
    qsizetype scramble = 3;
    qsizetype date = 4;
    std::optional<qsizetype> penalty; // no default place
    std::vector<qsizetype> phases;    // "P.1", "P.2", … as far as they are numbered on
};
Columns columns_from_header(const RecordReader& header);

// Whether every cell of the record is empty or white space.
bool is_blank_record(const RecordReader& record);

// What a time cell holds.
struct TimeCell
{
    enum class Status { Ok, Unreadable, Impossible };
    Status status = Status::Unreadable;
    int64_t raw_ms = 0; // before the penalty
    Penalty penalty = Penalty::NONE;

    bool operator==(const TimeCell&) const = default;
};

// A raw time beyond a day, below zero or not finite cannot be a solve.
inline constexpr int64_t MAX_IMPORTED_MS = 86'400'000;

// "12.34", "1:02.50", "12.34+" (the final time of a +2), "DNF", "DNF(12.34)"
// in any letter case. Seconds are rounded to the nearest millisecond.
TimeCell read_time_cell(QByteArrayView cell);
// "DNF" or "+2" in any letter case, else none.
std::optional<Penalty> read_penalty_cell(QByteArrayView cell);

// Local dates as "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M:%S.%f" (up to six
// digits), "%Y/%m/%d %H:%M:%S" or "%Y-%m-%d %H:%M", tried in this order; the
// seconds since the epoch, or none when no format fits.
class LocalDateReader
{
public:
    std::optional<double> read(QByteArrayView cell);

private:
    // The local clock's offset is looked up once per quarter hour of local time.
    int64_t cached_window_ = INT64_MIN;
    int64_t cached_offset_ = 0;
};
std::optional<double> read_date(QByteArrayView cell);

// A special puzzle's short name, or its type in any case, gives its pseudo size, else
// the first NxN with equal numbers (sizes 2..7; any other is an unknown
// puzzle), else 3.
int size_from_comment(QByteArrayView comment);

// The registry's short name of the size, else "NxN".
QString puzzle_name(int cube_size);
// The size of a puzzle_name (short or long name), none for any other text.
std::optional<int> size_from_puzzle_name(QByteArrayView name);

// The name as our comment tag can carry it: a blank after a "]" that would
// end the tag early (a name such as "3x3] b") becomes a no-break space, which
// looks the same; every other name is returned as it is.
QString tag_safe_session(const QString& name);

// The comment cell of our export: a tag "[Session][Puzzle]" ("[Puzzle]" for a
// session without a name), then, when the solve has a comment of the user's,
// a blank and that comment. Puzzle names hold no bracket, session names and
// comments may: the tag ends at the first "][Puzzle]" (or the leading
// "[Puzzle]") that the cell's end or a blank follows, so a comment can hold
// anything; only a session name holding "][Puzzle] " itself reads otherwise.
struct CommentTag
{
    QString session;  // empty for "[Puzzle]"
    int cube_size = 3;
    QString comment;  // the user's, empty when none
};
void append_comment_cell(QByteArray& out, QByteArrayView session, int cube_size, QByteArrayView comment);
// None when the cell does not start with our tag (another timer's comment).
std::optional<CommentTag> read_comment_tag(QByteArrayView cell);

// "12.345", "14.345+" for +2 (the final time), "DNF(12.345)".
void append_time(QByteArray& out, int64_t time_ms, Penalty penalty);
QString format_time(int64_t time_ms, Penalty penalty);

// "" for none, "+2", "DNF".
QByteArrayView penalty_cell(Penalty penalty);

// The local date and time "yyyy-MM-dd HH:mm:ss" of a timestamp, truncated to the second.
class LocalDateWriter
{
public:
    void append(QByteArray& out, double timestamp);

private:
    int64_t cached_window_ = INT64_MIN;
    int64_t cached_offset_ = 0;
    bool window_uniform_ = false;
};
QString format_date(double timestamp);

// Our CSV export a row at a time: the header, then for each solve
// "No.;Time;Comment;Scramble;Date;P." and, when the file has phase columns,
// "P.1;P.2;…" with each phase's own duration in seconds (empty for a solve
// with fewer phases).
class RowWriter
{
public:
    // `phase_columns`: the most phases any solve of the file has (0 or 1: none).
    RowWriter(QByteArray& out, int phase_columns);
    // `phases` as the history keeps them: the split points after the total,
    // last phase first.
    void add(QByteArrayView session, int cube_size, int64_t time_ms, Penalty penalty,
             QByteArrayView scramble, QByteArrayView comment, double timestamp,
             std::span<const int64_t> phases);

private:
    const QByteArray& comment_cell(QByteArrayView session, int cube_size, QByteArrayView comment);

    QByteArray& out_;
    int phase_columns_ = 0;
    int64_t number_ = 0;
    LocalDateWriter dates_;
    // Consecutive rows of one session without a comment share their cell.
    QByteArray cell_session_;
    int cell_size_ = 0;
    QByteArray cell_;
    QByteArray commented_;
};

// A solve's phases from the "P.k" durations of a row (in seconds, as
// read_time_cell reads them), in the history's order; none when the row
// has fewer than two, and an error text when a cell cannot be a duration.
struct PhaseCells
{
    std::vector<int64_t> phases;
    QString error;
};
PhaseCells read_phase_cells(const RecordReader& record, std::span<const qsizetype> columns);

}  // namespace csv
