/*
 * Converts solve histories between separated text and typed values: records, times, penalties,
 * dates, phase splits and puzzle sizes. On the way in, RecordReader settles the separator, then
 * cuts one record at a time out of a buffer it refills from a device; the header record yields the
 * column positions, and the cell readers turn trimmed cells into values. On the way out, RowWriter
 * appends a header and then rows through the matching writers, so the quoting, time and tag forms
 * have to agree in both directions. A record's cells are reused by the next one, so copy what must
 * outlast it. Times are in milliseconds, timestamps in seconds since 1970 UTC.
 */
#include "storage/csv_format.h"

#include "domain/puzzle_registry.h"

#include <QIODevice>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace csv {

namespace {

// Bytes asked of the device per read, 1 MiB; the buffer grows by this much before each read.
constexpr qsizetype READ_PIECE = qsizetype{1} << 20;
// Offsets of every zone change on quarter hours, so one lookup serves a window.
constexpr int64_t WINDOW_SECONDS = 900;
constexpr int64_t DAY_SECONDS = 86400;

// A fixed ASCII set, so the result does not depend on the locale and the bytes of a multi-byte
// character are not taken for blanks.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Changes A to Z alone; the bytes of non-ASCII characters pass through as they are.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Returns a view into the same bytes, so it lives no longer than they do. Text of nothing but
// white space gives an empty view, as the first loop then runs up to `end`.
QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_space(text[begin]))
        ++begin;
    while (end > begin && is_space(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Whether `text` at `at` starts with the lower-case ASCII `word` in any letter case.
bool has_word_at(QByteArrayView text, qsizetype at, QByteArrayView word)
{
    // Tested first so that the loop cannot read past the text's end.
    if (at + word.size() > text.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (lower(text[at + i]) != word[i])
            return false;
    }
    return true;
}

// `word` has to be lower-case already, because has_word_at lowers the text's side alone.
bool contains_lowered(QByteArrayView text, QByteArrayView word)
{
    for (qsizetype at = 0; at + word.size() <= text.size(); ++at) {
        if (has_word_at(text, at, word))
            return true;
    }
    return false;
}

// Rounds down where C++ division rounds toward zero: the second before 1970, -1 / 86400, is 0 in
// C++ but belongs to day -1.
int64_t floor_div(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d)
{
    // Counts years from March, so that a leap day comes last and does not shift the months after
    // it; January and February fall into the year before.
    y -= m <= 2;
    const int64_t era = floor_div(y, 400);
    const int64_t yoe = y - era * 400;
    // Day within the March-based year. For 1 January the month index is 10: (153 * 10 + 2) / 5 =
    // 306, the days from March to December.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years make 146097 days, and 719468 is the day number of 1970-01-01 in this count, so
    // that date comes out as 0.
    return era * 146097 + doe - 719468;
}

// A calendar date with month and day counted from 1, unlike std::tm, whose months start at 0 and
// years at 1900.
struct Civil
{
    int64_t year;
    int month;
    int day;
};

// The inverse of days_from_civil; both have to use the same March-based year and the same 719468
// shift.
Civil civil_from_days(int64_t z)
{
    z += 719468;
    const int64_t era = floor_div(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the era's final
    // day, 146096, which would otherwise land in year 400 instead of 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Undoes the March-based year: January and February belong to the next calendar year.
    return {yoe + era * 400 + (month <= 2), month, day};
}

// `month` must be 1 to 12, since it indexes the table.
int days_in_month(int64_t year, int month)
{
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

// Local time minus UTC at the instant, in seconds.
int64_t local_offset_at(int64_t epoch)
{
    // Reads the local clock's fields as if they were UTC; the difference from the real instant is
    // the offset. One hour ahead of UTC, epoch 0 shows 01:00, which gives 3600. An instant that
    // cannot be converted counts as UTC.
    const std::time_t t = static_cast<std::time_t>(epoch);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return 0;
    const int64_t local_seconds =
        days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * DAY_SECONDS +
        local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return local_seconds - epoch;
}

// Local time minus UTC for a local wall-clock time, as mktime resolves it.
int64_t local_offset_of_wall_time(int64_t local_seconds)
{
    const Civil date = civil_from_days(floor_div(local_seconds, DAY_SECONDS));
    // Seconds since midnight, 0 to 86399 before 1970 as well, thanks to the rounding down.
    const int64_t of_day = local_seconds - floor_div(local_seconds, DAY_SECONDS) * DAY_SECONDS;
    std::tm wall{};
    wall.tm_year = static_cast<int>(date.year - 1900);
    wall.tm_mon = date.month - 1;
    wall.tm_mday = date.day;
    wall.tm_hour = static_cast<int>(of_day / 3600);
    wall.tm_min = static_cast<int>(of_day / 60 % 60);
    wall.tm_sec = static_cast<int>(of_day % 60);
    // A negative value makes mktime find out whether daylight saving time holds on that date; a
    // fixed 0 or 1 would put part of the year off.
    wall.tm_isdst = -1;
    const std::time_t epoch = std::mktime(&wall);
    return local_seconds - static_cast<int64_t>(epoch);
}

// A decimal number as Python's float() reads one: an optional sign, digits with
// a point and an exponent, or nan and inf.
std::optional<double> read_number(QByteArrayView text)
{
    text = trimmed(text);
    // std::from_chars accepts neither leading white space nor a plus sign, so both are removed
    // beforehand.
    if (text.startsWith('+'))
        text = text.sliced(1);
    if (text.isEmpty() || text.startsWith('+'))
        return std::nullopt;
    double value = 0.0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // The number has to use up the whole text: "12abc" is no number, not 12.
    if (ptr != end)
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // strtod gives the overflow as infinity and the underflow as zero.
        const std::string copy(begin, end);
        // strtod needs a terminated string, which a view does not promise, hence the copy.
        return std::strtod(copy.c_str(), nullptr);
    }
    if (ec != std::errc())
        return std::nullopt;
    return value;
}

// Whole minutes: an optional sign and digits.
std::optional<double> read_whole_number(QByteArrayView text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.isEmpty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Summed as a double, so a very long run of digits becomes a huge value for the range test in
    // read_clock rather than an integer overflow.
    double value = 0.0;
    for (char c : text) {
        if (!is_digit(c))
            return std::nullopt;
        value = value * 10.0 + (c - '0');
    }
    return negative ? -value : value;
}

// "12.34" or "1:02.50" (minutes, then seconds up to a second colon) in seconds.
TimeCell read_clock(QByteArrayView text, int64_t extra_allowance_ms)
{
    // Returned as constructed when the text is no number; the status is set only once a value has
    // been read.
    TimeCell cell;
    text = trimmed(text);
    double seconds = 0.0;
    bool negative_part = false;
    const qsizetype colon = text.indexOf(':');
    if (colon < 0) {
        const auto number = read_number(text);
        if (!number)
            return cell;
        seconds = *number;
        negative_part = seconds < 0;
    } else {
        QByteArrayView rest = text.sliced(colon + 1);
        const qsizetype second_colon = rest.indexOf(':');
        if (second_colon >= 0)
            rest = rest.first(second_colon);
        const auto minutes = read_whole_number(text.first(colon));
        const auto part = read_number(rest);
        if (!minutes || !part)
            return cell;
        // "1:02.50" gives 1 * 60 + 2.5 = 62.5 seconds, which ends up as 62500 ms.
        seconds = *minutes * 60.0 + *part;
        // Each part's sign is looked at separately, because the sum can hide it: "2:-5" would pass
        // as 115 seconds.
        negative_part = *minutes < 0 || *part < 0;
    }
    // NaN fails every comparison, so it is caught by the first test.
    const double ms = seconds * 1000.0;
    // This test has to come before the cast below, since converting a NaN or a value beyond
    // int64_t to an integer is undefined. The allowance makes room for a penalty that the cell's
    // time still includes.
    if (!(ms <= static_cast<double>(MAX_IMPORTED_MS + extra_allowance_ms)) || negative_part ||
        ms < 0) {
        cell.status = TimeCell::Status::Impossible;
        return cell;
    }
    cell.status = TimeCell::Status::Ok;
    // Nearest, so "12.345" (12344.999... as a double) reads back as 12345.
    cell.raw_ms = static_cast<int64_t>(std::nearbyint(ms));
    return cell;
}

// `width` is a minimum: 5 at width 2 gives "05", while 123 at width 2 stays "123".
void append_digits(QByteArray& out, int64_t value, int width)
{
    // The longest int64_t takes 20 characters with its sign, so to_chars has room for every value.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    for (auto length = result.ptr - digits; length < width; ++length)
        out.append('0');
    out.append(digits, result.ptr - digits);
}

void append_seconds(QByteArray& out, int64_t ms)
{
    // The sign is written by hand because whole seconds can lose it: -500 / 1000 is 0, yet the
    // text must be "-0.500".
    if (ms < 0)
        out.append('-');
    const int64_t magnitude = ms < 0 ? -ms : ms;
    append_digits(out, magnitude / 1000, 1);
    out.append('.');
    append_digits(out, magnitude % 1000, 3);
}

// What match_date fills in. A part the format does not name keeps its default, so a date written
// without seconds gets second 0.
struct WallClock
{
    int64_t year = 1900;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    double fraction = 0.0;
};

// A small strptime: %Y takes four digits, %m %d %H %M %S one or two (two
// first), %f one to six; a space takes any run of white space; the whole text
// must be used.
bool match_date(const char* format, const char* s, const char* end, WallClock& clock)
{
    // Each call matches one item of the format and leaves the rest to a further call. A failure
    // further on therefore comes back here, where a shorter run of digits can be tried. After a
    // false result `clock` may hold values from abandoned attempts.
    if (*format == '\0')
        return s == end;
    if (*format == ' ') {
        if (s == end || !is_space(*s))
            return false;
        while (s != end && is_space(*s))
            ++s;
        return match_date(format + 1, s, end, clock);
    }
    if (*format != '%')
        return s != end && *s == *format && match_date(format + 1, s + 1, end, clock);
    const char spec = format[1];
    const char* rest = format + 2;
    // Reads exactly `length` digits at `s` without moving it, so the same place can be tried again
    // with another length.
    auto digits = [&](int length, int64_t& value) {
        if (end - s < length)
            return false;
        value = 0;
        for (int i = 0; i < length; ++i) {
            if (!is_digit(s[i]))
                return false;
            value = value * 10 + (s[i] - '0');
        }
        return true;
    };
    int64_t value = 0;
    if (spec == 'Y') {
        if (!digits(4, value))
            return false;
        clock.year = value;
        return match_date(rest, s + 4, end, clock);
    }
    if (spec == 'f') {
        for (int length = 6; length >= 1; --length) {
            if (digits(length, value)) {
                // The divisor follows the number of digits: "5" is 0.5 and "05" is 0.05.
                clock.fraction = static_cast<double>(value) / std::pow(10.0, length);
                if (match_date(rest, s + length, end, clock))
                    return true;
            }
        }
        return false;
    }
    // These limits serve minute and second as they are, so a leap second written as 60 does not
    // match.
    int low = 0;
    int high = 59;
    int* field = nullptr;
    switch (spec) {
    case 'm': low = 1, high = 12, field = &clock.month; break;
    case 'd': low = 1, high = 31, field = &clock.day; break;
    case 'H': high = 23, field = &clock.hour; break;
    case 'M': field = &clock.minute; break;
    case 'S': field = &clock.second; break;
    default: return false;
    }
    for (int length = 2; length >= 1; --length) {
        // A two-digit value out of range is also retried as one digit: for "7:05" the hour cannot
        // take two digits and becomes 7.
        if (digits(length, value) && value >= low && value <= high) {
            *field = static_cast<int>(value);
            if (match_date(rest, s + length, end, clock))
                return true;
        }
    }
    return false;
}

}  // namespace

// Quotes just the fields that would otherwise be split or misread. Inner quotes are doubled, so
// say "hi" becomes "say ""hi""", and parse_record turns it back.
void append_field(QByteArray& out, QByteArrayView utf8, char separator)
{
    const bool quote = std::any_of(utf8.begin(), utf8.end(), [separator](char c) {
        return c == separator || c == '"' || c == '\r' || c == '\n';
    });
    if (!quote) {
        out.append(utf8);
        return;
    }
    out.append('"');
    for (char c : utf8) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

QString quote_field(const QString& field, char separator)
{
    QByteArray out;
    append_field(out, field.toUtf8(), separator);
    return QString::fromUtf8(out);
}

// Looks at the first line alone, so a semicolon in a later comment has no say. A first line
// without one, or an empty text, gives a comma.
char detect_separator(QByteArrayView text)
{
    for (char c : text) {
        if (c == '\r' || c == '\n')
            break;
        if (c == ';')
            return ';';
    }
    return ',';
}

bool is_valid_utf8(QByteArrayView bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = s + bytes.size();
    while (s < end) {
        // Plain ASCII eight bytes at a time.
        if (end - s >= 8) {
            uint64_t word;
            // Copied rather than read through a cast pointer, since `s` need not be aligned for a
            // 64-bit load.
            std::memcpy(&word, s, 8);
            // The mask picks the top bit of each byte; all of them clear means eight ASCII
            // characters.
            if ((word & 0x8080808080808080ULL) == 0) {
                s += 8;
                continue;
            }
        }
        const unsigned char c = *s;
        if (c < 0x80) {
            ++s;
            continue;
        }
        int length = 0;
        uint32_t code = 0;
        uint32_t smallest = 0;
        // The lead byte tells the sequence's length and carries the code's first bits. `smallest`
        // is the lowest code that needs this length.
        if ((c & 0xE0) == 0xC0) {
            length = 2, code = c & 0x1F, smallest = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, code = c & 0x0F, smallest = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, code = c & 0x07, smallest = 0x10000;
        } else {
            // A continuation byte without a lead byte, or a byte that cannot start a sequence.
            return false;
        }
        if (end - s < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((s[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (s[i] & 0x3F);
        }
        // Refuses codes written longer than needed (C0 AF decodes to 0x2F, below 0x80), surrogate
        // halves and anything beyond the end of Unicode.
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        s += length;
    }
    return true;
}

// Wraps the caller's bytes without copying them, so they must outlive the reader. Marking the
// device as done from the start makes the end of the buffer count as the end of the text.
RecordReader::RecordReader(QByteArrayView text, char separator)
    : buffer_(QByteArray::fromRawData(text.data(), text.size()))
    , device_done_(true)
    , separator_(separator)
{}

// Keeps a pointer to the device, which must outlive the reader. Nothing is read until the
// separator or the first record is asked for.
RecordReader::RecordReader(QIODevice& device, char separator)
    : device_(&device)
    , separator_(separator)
{}

// Adds one more piece to the buffer; false means that nothing was added and nothing more will
// come.
bool RecordReader::fill()
{
    if (device_done_ || !device_)
        return false;
    // Everything before the record being read is done with.
    if (pos_ > 0) {
        // Moves the unfinished record to the front, which keeps the buffer from growing to the
        // size of the whole file. Positions and data pointers taken before the call no longer hold
        // after it.
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    const qsizetype old_size = buffer_.size();
    buffer_.resize(old_size + READ_PIECE);
    const qint64 read = device_->read(buffer_.data() + old_size, READ_PIECE);
    // Cuts the buffer back to what arrived; a failed read returns -1 and must not shrink it below
    // its old size.
    buffer_.resize(old_size + std::max<qint64>(read, 0));
    if (read < 0)
        error_ = QStringLiteral("cannot read the file: ") + device_->errorString();
    // Zero bytes count as the end of the input. A failure ends it too, but also leaves `error_`,
    // at which next() stops without parsing the remainder.
    if (read <= 0) {
        device_done_ = true;
        return false;
    }
    return true;
}

// Counts from `pos_`, not from the buffer's start; false when the input ends before that many
// bytes are there.
bool RecordReader::ensure(qsizetype bytes)
{
    while (buffer_.size() - pos_ < bytes) {
        if (!fill())
            return false;
    }
    return true;
}

// Does its work on the first call and must run before any parsing, which next() sees to: it skips
// the byte order mark and, if no separator was given, finds one.
char RecordReader::separator()
{
    if (!started_) {
        started_ = true;
        ensure(3);
        // Left in place, the mark would become part of the first column's name, and a header
        // starting with "time" would not be recognised.
        if (QByteArrayView(buffer_).sliced(pos_).startsWith("\xEF\xBB\xBF"))
            pos_ += 3;
        // Zero asks for detection. More pieces are read until a line end is in the buffer, the
        // record limit is passed or the input ends.
        if (separator_ == 0) {
            // The whole first line, however long.
            while (QByteArrayView(buffer_).sliced(pos_).indexOf('\n') < 0 &&
                   QByteArrayView(buffer_).sliced(pos_).indexOf('\r') < 0 &&
                   buffer_.size() - pos_ <= MAX_RECORD_BYTES && fill()) {
            }
            separator_ = detect_separator(QByteArrayView(buffer_).sliced(pos_));
        }
    }
    return separator_;
}

// Reuses the strings of earlier records to save allocations. `count_` and not the size of `cells_`
// says how many belong to the current record.
std::string& RecordReader::next_cell()
{
    if (static_cast<size_t>(count_) == cells_.size())
        cells_.emplace_back();
    std::string& cell = cells_[static_cast<size_t>(count_++)];
    cell.clear();
    return cell;
}

// A column the record does not have reads as an empty cell, so short rows need no special care.
// The view points into a reused string and goes stale when the next record is parsed.
QByteArrayView RecordReader::field(qsizetype index) const
{
    if (index < 0 || index >= count_)
        return {};
    const std::string& cell = cells_[static_cast<size_t>(index)];
    return QByteArrayView(cell.data(), static_cast<qsizetype>(cell.size()));
}

RecordReader::Parse RecordReader::parse_record()
{
    // Starts over from the record's first byte whenever the buffer ends inside
    // it: records are short, and the next piece comes from a fresh read.
    const char* data = buffer_.constData();
    const qsizetype n = buffer_.size();
    const char sep = separator_;
    qsizetype p = pos_;
    count_ = 0;
    // No bytes are left between records, so a line end at the very end of the text does not
    // produce one more, empty record.
    if (p >= n)
        return device_done_ ? Parse::End : Parse::NeedMore;
    // Needed besides the check at the end of the record: a quote that is never closed asks for
    // more each time, and without this limit the whole input would be loaded.
    if (n - pos_ > MAX_RECORD_BYTES && !device_done_) {
        // The buffer holds more than any record of a history without its end.
        too_long_ = true;
        error_ = QStringLiteral("record %1 is longer than %2 MB").arg(record_number_ + 1).arg(MAX_RECORD_BYTES >> 20);
        return Parse::End;
    }
    for (;;) {
        std::string& cell = next_cell();
        bool ended_inside_quotes = false;
        // A quote opens a quoted cell only as the cell's first byte; further on in an unquoted
        // cell it is an ordinary character.
        if (p < n && data[p] == '"') {
            ++p;
            for (;;) {
                const auto* quote = static_cast<const char*>(
                    std::memchr(data + p, '"', static_cast<size_t>(n - p)));
                if (!quote) {
                    if (!device_done_)
                        return Parse::NeedMore;
                    // An unterminated quote at the end keeps what it holds.
                    cell.append(data + p, static_cast<size_t>(n - p));
                    p = n;
                    ended_inside_quotes = true;
                    break;
                }
                cell.append(data + p, static_cast<size_t>(quote - (data + p)));
                p = quote - data + 1;
                // The next byte decides whether this quote closes the cell or is the first of a
                // doubled pair, so it has to be loaded first.
                if (p == n && !device_done_)
                    return Parse::NeedMore;
                // A doubled quote stands for one: "a""b" is collected as a, then a single quote,
                // then b.
                if (p < n && data[p] == '"') {
                    cell.push_back('"');
                    ++p;
                    continue;
                }
                break;
            }
        }
        if (ended_inside_quotes)
            break;
        // An unquoted cell, or what follows a closing quote, up to the separator or the line end.
        const qsizetype start = p;
        while (p < n && data[p] != sep && data[p] != '\n' && data[p] != '\r')
            ++p;
        // Appended to what the quotes held, so "a"b reads as ab.
        cell.append(data + start, static_cast<size_t>(p - start));
        if (p == n) {
            if (!device_done_)
                return Parse::NeedMore;
            break;
        }
        if (data[p] == sep) {
            // Another cell follows even if nothing comes after the separator: "a;b;" has three
            // cells, the last one empty.
            ++p;
            continue;
        }
        if (data[p] == '\r') {
            // Whether a LF follows decides where the next record starts.
            if (p + 1 == n && !device_done_)
                return Parse::NeedMore;
            ++p;
            if (p < n && data[p] == '\n')
                ++p;
            break;
        }
        ++p;
        break;
    }
    // Catches a long record whose end was found, also in a text that was in memory from the start.
    if (p - pos_ > MAX_RECORD_BYTES) {
        too_long_ = true;
        error_ = QStringLiteral("record %1 is longer than %2 MB").arg(record_number_ + 1).arg(MAX_RECORD_BYTES >> 20);
        return Parse::End;
    }
    // Tested on a complete record only, because a buffer that ends in the middle of a character
    // would fail although the text is valid.
    if (!is_valid_utf8(QByteArrayView(data + pos_, p - pos_))) {
        error_ = QStringLiteral("record %1 is not valid UTF-8").arg(record_number_ + 1);
        return Parse::End;
    }
    // The position moves only once the record is accepted; this is what lets a parse that needs
    // more bytes begin again at the same place.
    pos_ = p;
    ++record_number_;
    return Parse::Record;
}

// False means either the end or an error, and the error text tells them apart. An error stays set,
// so every later call returns false as well.
bool RecordReader::next()
{
    separator();
    for (;;) {
        if (!error_.isEmpty()) {
            count_ = 0;
            return false;
        }
        switch (parse_record()) {
        case Parse::Record: return true;
        case Parse::End: count_ = 0; return false;
        // The result can be ignored: a fill that adds nothing marks the device as done, and the
        // next parse then takes the buffer's end as the end of the text.
        case Parse::NeedMore: fill(); break;
        }
    }
}

// Copies the cells, since the reader reuses its own. Reading stops at the first record that fails,
// and the ones before it are returned.
std::vector<QStringList> split_records(QByteArrayView text, char separator)
{
    RecordReader reader(text, separator);
    std::vector<QStringList> records;
    while (reader.next()) {
        QStringList cells;
        for (qsizetype i = 0; i < reader.size(); ++i)
            cells << QString::fromUtf8(reader.field(i));
        records.push_back(cells);
    }
    return records;
}

Columns columns_from_header(const RecordReader& header)
{
    static const QStringList TIME = {QStringLiteral("time"), QStringLiteral("タイム")};
    static const QStringList COMMENT = {QStringLiteral("comment"), QStringLiteral("コメント")};
    static const QStringList SCRAMBLE = {QStringLiteral("scramble"),
                                         QStringLiteral("スクランブル")};
    static const QStringList DATE = {QStringLiteral("date"), QStringLiteral("datetime"),
                                     QStringLiteral("日時")};
    static const QStringList PENALTY = {QStringLiteral("p."), QStringLiteral("penalty"),
                                        QStringLiteral("status"), QStringLiteral("ペナルティ")};
    std::optional<qsizetype> time, comment, scramble, date, penalty;
    // A column's name is a word or two: a longer cell names none.
    constexpr qsizetype LONGEST_NAME = 64;
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (header.field(i).size() > LONGEST_NAME)
            continue;
        const QString name = QString::fromUtf8(header.field(i)).trimmed().toLower();
        auto take = [&](const QStringList& names, std::optional<qsizetype>& column) {
            // The first column with a matching name wins; a later duplicate is passed over.
            if (!column && names.contains(name))
                column = i;
        };
        take(TIME, time);
        take(COMMENT, comment);
        take(SCRAMBLE, scramble);
        take(DATE, date);
        take(PENALTY, penalty);
    }
    Columns columns;
    // "P.1", "P.2", … in any order of the header, as far as the numbers run on.
    for (int k = 1;; ++k) {
        // With "P.2" before "P.1" in the header, the positions are still stored as phase 1, then
        // phase 2. With "P.1" and "P.3" the search ends after the first.
        const QString name = QStringLiteral("p.%1").arg(k);
        std::optional<qsizetype> at;
        for (qsizetype i = 0; i < header.size() && !at; ++i) {
            if (header.field(i).size() <= LONGEST_NAME && QString::fromUtf8(header.field(i)).trimmed().toLower() == name)
                at = i;
        }
        if (!at)
            break;
        columns.phases.push_back(*at);
    }
    // A column the header does not name keeps the default position from Columns.
    columns.time = time.value_or(columns.time);
    columns.comment = comment.value_or(columns.comment);
    columns.scramble = scramble.value_or(columns.scramble);
    columns.date = date.value_or(columns.date);
    // Passed on as it is, unset when the header names no penalty column, so that the two cases
    // stay distinct.
    columns.penalty = penalty;
    return columns;
}

// A line of bare separators is blank too, as all its cells are empty.
bool is_blank_record(const RecordReader& record)
{
    for (qsizetype i = 0; i < record.size(); ++i) {
        if (!QByteArrayView(record.field(i)).trimmed().isEmpty())
            return false;
    }
    return true;
}

// Reads the forms append_time writes. The penalty is set even when the time itself could not be
// read, so look at the status first.
TimeCell read_time_cell(QByteArrayView cell)
{
    cell = trimmed(cell);
    if (has_word_at(cell, 0, "dnf")) {
        // The marker wherever it stands and the brackets go; what is left is the
        // raw time, in seconds or, as the other timer writes long solves, m:ss.xx.
        QByteArray rest;
        // "DNF(12.34)" leaves "12.34", read as 12340 ms.
        for (qsizetype i = 0; i < cell.size();) {
            if (has_word_at(cell, i, "dnf")) {
                i += 3;
                continue;
            }
            if (cell[i] != '(' && cell[i] != ')')
                rest.append(cell[i]);
            ++i;
        }
        TimeCell time;
        // A bare "DNF" is a valid cell without a known time and gets 0 ms.
        if (trimmed(rest).isEmpty())
            time = {TimeCell::Status::Ok, 0, Penalty::NONE};
        else
            time = read_clock(rest, 0);
        time.penalty = Penalty::DNF;
        return time;
    }
    // "14.34+" is read as 14340 ms and stored as 12340. The limit is raised by the same 2000 ms,
    // so the longest permitted raw time still passes with its penalty added.
    if (cell.endsWith('+')) {
        // The final time: the raw time is 2 s less, never below zero.
        TimeCell time = read_clock(cell.chopped(1), 2000);
        time.raw_ms = std::max<int64_t>(0, time.raw_ms - 2000);
        time.penalty = Penalty::PLUS_2;
        return time;
    }
    return read_clock(cell, 0);
}

// The whole cell must be the marker: "DNF(12.34)" gives no penalty here, and neither does an empty
// cell.
std::optional<Penalty> read_penalty_cell(QByteArrayView cell)
{
    cell = trimmed(cell);
    if (cell.size() == 3 && has_word_at(cell, 0, "dnf"))
        return Penalty::DNF;
    if (cell == QByteArrayView("+2"))
        return Penalty::PLUS_2;
    return std::nullopt;
}

std::optional<double> LocalDateReader::read(QByteArrayView cell)
{
    cell = trimmed(cell);
    static const char* const FORMATS[] = {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M:%S.%f",
                                          "%Y/%m/%d %H:%M:%S", "%Y-%m-%d %H:%M"};
    for (const char* format : FORMATS) {
        // A fresh clock for each format, because a failed match may have filled in some of the
        // fields.
        WallClock clock;
        if (!match_date(format, cell.data(), cell.data() + cell.size(), clock))
            continue;
        // The matcher lets any month have 31 days, so 30 February gets this far. No other format
        // is tried for it, as the text did match.
        if (clock.year < 1 || clock.day > days_in_month(clock.year, clock.month))
            return std::nullopt;
        const int64_t local = days_from_civil(clock.year, clock.month, clock.day) * DAY_SECONDS +
                              clock.hour * 3600 + clock.minute * 60 + clock.second;
        // Times within one quarter hour share an offset, so a run of close dates costs a single
        // mktime call. Local second 1200 falls into window 1, whose offset is looked up at second
        // 900.
        const int64_t window = floor_div(local, WINDOW_SECONDS);
        if (window != cached_window_) {
            cached_offset_ = local_offset_of_wall_time(window * WINDOW_SECONDS);
            cached_window_ = window;
        }
        return static_cast<double>(local - cached_offset_) + clock.fraction;
    }
    return std::nullopt;
}

// Starts with an empty cache on every call; for many dates keep one LocalDateReader instead.
std::optional<double> read_date(QByteArrayView cell)
{
    return LocalDateReader().read(cell);
}

// Puzzles that are not cubes are looked for first, the short name in its exact letter case and the
// type in any. Then comes a cube size such as "4x4", and 3 is the answer when nothing fits.
int size_from_comment(QByteArrayView comment)
{
    for (const PuzzleInfo& p : puzzles::all()) {
        if (!p.is_cube()
            && (comment.indexOf(p.short_name) >= 0 || contains_lowered(comment, p.type)))
            return p.size_code;
    }
    // The first place where digits, "x" and the same digits follow each other.
    for (qsizetype at = 0; at < comment.size(); ++at) {
        qsizetype run = 0;
        while (at + run < comment.size() && is_digit(comment[at + run]))
            ++run;
        // In "13x3" the run "13" is not repeated after the x, so the search moves on one byte and
        // finds "3x3".
        for (qsizetype length = run; length >= 1; --length) {
            const QByteArrayView number = comment.sliced(at, length);
            const qsizetype after = at + length;
            if (after < comment.size() && comment[after] == 'x' &&
                comment.sliced(after + 1).startsWith(number)) {
                int64_t size = 0;
                for (char c : number) {
                    size = size * 10 + (c - '0');
                    // Leaving at the first value above 7 also keeps a long run of digits from
                    // overflowing: "10x10" stops at 10 and gives 3.
                    if (size > 7)
                        return 3;
                }
                return size >= 2 ? static_cast<int>(size) : 3;
            }
        }
    }
    return 3;
}

QString puzzle_name(int cube_size)
{
    return puzzles::short_name(cube_size);
}

// Compares the exact name, letter case included. No result tells read_comment_tag that a bracket
// does not hold a puzzle.
std::optional<int> size_from_puzzle_name(QByteArrayView name)
{
    // The short name the export writes, and the long name.
    for (const PuzzleInfo& p : puzzles::all()) {
        if (name == QByteArrayView(p.short_name) || name == QByteArrayView(p.long_name))
            return p.size_code;
    }
    return std::nullopt;
}

// Builds "[session][puzzle] comment", without the first bracket when the session is empty. Quoting
// comes last and covers the whole cell, since session and comment may both hold special
// characters.
void append_comment_cell(QByteArray& out, QByteArrayView session, int cube_size, QByteArrayView comment)
{
    QByteArray cell;
    cell.reserve(session.size() + comment.size() + 16);
    if (!session.isEmpty()) {
        cell += '[';
        cell += session;
        cell += ']';
    }
    cell += '[';
    cell += puzzle_name(cube_size).toUtf8();
    cell += ']';
    if (!comment.isEmpty()) {
        cell += ' ';
        cell += comment;
    }
    append_field(out, cell);
}

// Writes the name into a tag and reads it back; a name that survives is returned unchanged. One
// like "A][P] b", with P a puzzle's name, would come back as "A" and needs the replacement.
QString tag_safe_session(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    QByteArray cell;
    append_comment_cell(cell, utf8, 3, {});
    // The cell is quoted when the name holds a quote or the separator: the tag is read unquoted.
    RecordReader record(cell, EXPORT_SEPARATOR);
    if (name.isEmpty() || !record.next())
        return name;
    const auto tag = read_comment_tag(record.field(0));
    if (tag && tag->session == name && tag->comment.isEmpty())
        return name;
    QString safe = name;
    // A tag ends at a bracket followed by a plain blank, so a no-break space there looks much the
    // same but no longer ends it.
    safe.replace(QStringLiteral("] "), QStringLiteral("]\u00A0"));
    return safe;
}

std::optional<CommentTag> read_comment_tag(QByteArrayView cell)
{
    if (cell.size() < 3 || cell.front() != '[')
        return std::nullopt;
    // The puzzle's "[Name]" from `open`, when the cell's end or a blank follows it.
    auto puzzle_at = [&](qsizetype open, qsizetype& after) -> std::optional<int> {
        const qsizetype close = cell.indexOf(']', open + 1);
        // Without this condition a bracket with text directly behind it would pass for the end of
        // the tag.
        if (close < 0 || (close + 1 < cell.size() && cell[close + 1] != ' '))
            return std::nullopt;
        after = close + 1;
        return size_from_puzzle_name(cell.sliced(open + 1, close - open - 1));
    };
    auto tag = [&](QByteArrayView session, int size, qsizetype after) {
        // `after` is the position of the blank behind the tag; the comment starts one further on.
        const QByteArrayView rest = after < cell.size() ? cell.sliced(after + 1) : QByteArrayView();
        return CommentTag{QString::fromUtf8(session), size, QString::fromUtf8(rest)};
    };
    qsizetype after = 0;
    // A tag without a session, tried first: the leading bracket itself holds the puzzle.
    if (const auto size = puzzle_at(0, after))
        return tag({}, *size, after);
    // Starting at 2 leaves the session at least one character. The first "][" followed by a known
    // puzzle ends the session, so a name may itself contain "][" in front of other text.
    for (qsizetype at = cell.indexOf("][", 2); at >= 2; at = cell.indexOf("][", at + 1)) {
        if (const auto size = puzzle_at(at + 1, after))
            return tag(cell.sliced(1, at - 1), *size, after);
    }
    return std::nullopt;
}

// 12340 ms is written as "12.340", "14.340+" or "DNF(12.340)". The time is limited before the 2
// seconds are added, and read_time_cell takes them off again.
void append_time(QByteArray& out, int64_t time_ms, Penalty penalty)
{
    time_ms = clamp_record_ms(time_ms);
    switch (penalty) {
    case Penalty::NONE: append_seconds(out, time_ms); break;
    case Penalty::PLUS_2:
        append_seconds(out, time_ms + 2000);
        out.append('+');
        break;
    case Penalty::DNF:
        out.append("DNF(");
        append_seconds(out, time_ms);
        out.append(')');
        break;
    }
}

QString format_time(int64_t time_ms, Penalty penalty)
{
    QByteArray out;
    append_time(out, time_ms, penalty);
    return QString::fromLatin1(out);
}

QByteArrayView penalty_cell(Penalty penalty)
{
    switch (penalty) {
    case Penalty::PLUS_2: return "+2";
    case Penalty::DNF: return "DNF";
    case Penalty::NONE: break;
    }
    return "";
}

void LocalDateWriter::append(QByteArray& out, double timestamp)
{
    timestamp = clamp_date(timestamp);
    // A date is written in whole seconds, rounded down, so -0.5 belongs to second -1. The clamping
    // above has already replaced a NaN, which has no defined integer value.
    const auto epoch = static_cast<int64_t>(std::floor(timestamp));
    const int64_t window = floor_div(epoch, WINDOW_SECONDS);
    if (window != cached_window_) {
        const int64_t start = window * WINDOW_SECONDS;
        // Compares the offsets at the window's first and last second; if they agree, one lookup
        // serves every date inside it.
        cached_offset_ = local_offset_at(start);
        // Old local mean times change on odd seconds: then every instant is looked up.
        window_uniform_ = cached_offset_ == local_offset_at(start + WINDOW_SECONDS - 1);
        cached_window_ = window;
    }
    const int64_t local = epoch + (window_uniform_ ? cached_offset_ : local_offset_at(epoch));
    const int64_t days = floor_div(local, DAY_SECONDS);
    const int64_t of_day = local - days * DAY_SECONDS;
    const Civil date = civil_from_days(days);
    append_digits(out, date.year, 4);
    out.append('-');
    append_digits(out, date.month, 2);
    out.append('-');
    append_digits(out, date.day, 2);
    out.append(' ');
    append_digits(out, of_day / 3600, 2);
    out.append(':');
    append_digits(out, of_day / 60 % 60, 2);
    out.append(':');
    append_digits(out, of_day % 60, 2);
}

QString format_date(double timestamp)
{
    QByteArray out;
    LocalDateWriter().append(out, timestamp);
    return QString::fromLatin1(out);
}

// A NaN fails both comparisons and is not valid.
bool valid_date(double timestamp)
{
    return timestamp >= FIRST_DATE && timestamp <= LAST_DATE;
}

double clamp_date(double timestamp)
{
    // Handled on its own because std::clamp hands a NaN back unchanged.
    if (std::isnan(timestamp))
        return FIRST_DATE;
    return std::clamp(timestamp, FIRST_DATE, LAST_DATE);
}

// Keeps a reference to `out`, which must outlive the writer, and writes the header at once. One
// phase would only repeat the total time, so phase columns start at two.
RowWriter::RowWriter(QByteArray& out, int phase_columns)
    : out_(out)
    , phase_columns_(phase_columns > 1 ? phase_columns : 0)
{
    out_.append("No.;Time;Comment;Scramble;Date;P.");
    for (int k = 1; k <= phase_columns_; ++k) {
        out_.append(";P.");
        append_digits(out_, k, 1);
    }
    out_.append("\r\n");
}

// Returns a reference to one of two members, so use it before the next call. Rows without a
// comment share a stored cell as long as session and puzzle stay the same; rows with one go
// through a buffer of their own and leave the stored cell alone.
const QByteArray& RowWriter::comment_cell(QByteArrayView session, int cube_size, QByteArrayView comment)
{
    if (!comment.isEmpty()) {
        commented_.clear();
        append_comment_cell(commented_, session, cube_size, comment);
        return commented_;
    }
    if (!cell_.isNull() && cube_size == cell_size_ && session == QByteArrayView(cell_session_))
        return cell_;
    // Keeps its own copy of the name, because the caller's view may be gone by the next row.
    cell_session_ = session.toByteArray();
    cell_size_ = cube_size;
    cell_.clear();
    append_comment_cell(cell_, session, cube_size, {});
    return cell_;
}

// Writes the cells in the order of the constructor's header; a change to one needs the same change
// in the other.
void RowWriter::add(QByteArrayView session, int cube_size, int64_t time_ms, Penalty penalty,
                    QByteArrayView scramble, QByteArrayView comment, double timestamp,
                    std::span<const int64_t> phases)
{
    append_digits(out_, ++number_, 1);
    out_.append(';');
    append_time(out_, time_ms, penalty);
    out_.append(';');
    // A name that would end the tag early is written as the readers keep it.
    if (session.contains("] ")) {
        const QByteArray safe = tag_safe_session(QString::fromUtf8(session)).toUtf8();
        out_.append(comment_cell(safe, cube_size, comment));
    } else {
        out_.append(comment_cell(session, cube_size, comment));
    }
    out_.append(';');
    append_field(out_, scramble);
    out_.append(';');
    dates_.append(out_, timestamp);
    out_.append(';');
    out_.append(penalty_cell(penalty));
    // Split points come last first. A total of 12000 with {9000, 4000} gives phases of 4.000 (0 to
    // 4000), 5.000 (4000 to 9000) and 3.000 (9000 to the total).
    const auto splits = static_cast<qsizetype>(phases.size());
    for (qsizetype k = 0; k < phase_columns_; ++k) {
        out_.append(';');
        // The separator is already written, so a solve with fewer phases or none still fills its
        // row with empty cells.
        if (splits == 0 || k > splits)
            continue;
        // Phase k+1 runs from the previous split point (0 for the first) to its own (the total for the last).
        const int64_t end = k == splits ? clamp_record_ms(time_ms) : phases[splits - 1 - k];
        const int64_t start = k == 0 ? 0 : phases[splits - k];
        append_seconds(out_, end - start);
    }
    out_.append("\r\n");
}

// Turns the durations of the phase columns back into the split points RowWriter::add takes. A bad
// cell sets `error` and leaves the phases empty.
PhaseCells read_phase_cells(const RecordReader& record, std::span<const qsizetype> columns)
{
    PhaseCells cells;
    std::vector<int64_t> durations;
    bool ended = false;
    for (const qsizetype column : columns) {
        const QByteArrayView cell = trimmed(record.field(column));
        if (cell.isEmpty()) {
            ended = true;
            continue;
        }
        const TimeCell duration = read_time_cell(cell);
        // Empty cells may stand only at the end, so a duration after a gap is refused, as is one
        // with a penalty mark.
        if (ended || duration.status != TimeCell::Status::Ok || duration.penalty != Penalty::NONE) {
            cells.error = QStringLiteral("phase %1 \"%2\"")
                              .arg(static_cast<qsizetype>(durations.size()) + 1)
                              .arg(QString::fromUtf8(cell));
            return cells;
        }
        durations.push_back(duration.raw_ms);
    }
    // A single duration has no split point inside it, so the result is empty without being an
    // error.
    if (durations.size() < 2)
        return cells;
    int64_t sum = 0;
    // The last duration is left out because its end is the total time: 4000, 5000, 3000 gives 4000
    // and 9000, then reversed to 9000, 4000.
    for (size_t k = 0; k + 1 < durations.size(); ++k) {
        sum += durations[k];
        cells.phases.push_back(sum);
    }
    std::reverse(cells.phases.begin(), cells.phases.end());
    return cells;
}

}  // namespace csv
