/*
 * Turns the text or HTML of a speedsolving reconstruction into a ParsedReplay: who solved, in what
 * time, at which competition, with which scramble, and the solution as moves tagged with stages.
 * Plain text is tried in a strict short form first and then in a looser line-by-line form; both
 * share one record and one ParseState, so a header read by the first still serves the second. HTML
 * is flattened once into page text plus a tag list, and tags, labels and line shapes then locate
 * the fields; if no scramble or no moves turn up, the remaining page lines go through the plain
 * text path. All routes meet in parse_move_line, which needs the puzzle type settled beforehand
 * because Square-1 text is cut up differently. Two further functions find moves written without
 * blanks and rewrite them on request.
 */
#include "replay/replay_data_parser.h"

#include "common/console.h"
#include "puzzle/nxn_cube_model.h"

#include <QDate>
#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

// Everything here scans by hand: pages come from outside and may be hostile,
// so no step may backtrack, and every search moves forward through the text.

namespace {

// Pages may write turns with U+2019 in place of the apostrophe; is_prime accepts both, so "R’" and
// "R'" are each one move.
const QChar TYPOGRAPHIC_PRIME(0x2019);
constexpr qsizetype MAX_HEADER_LINE = 1000; // longer lines are no header
// Bounds how many characters scramble_after_label reads behind one label, so a page with many
// labels cannot make each of them scan the whole text.
constexpr qsizetype MAX_SCRAMBLE_SCAN = 20000;
// Bounds how many elements of class "scramble" parse_page opens. Each attempt may walk all later
// tags, so an unlimited number would make the work grow with the square of the page.
constexpr int MAX_ELEMENT_TRIES = 20;

// ---------------------------------------------------------------- characters

bool is_digit(QChar c)
{
    // Limited to ASCII on purpose of the arithmetic: callers subtract '0' from the character,
    // which would give nonsense for the digits of other scripts that QChar::isDigit accepts.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool is_ascii_letter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool is_hex_digit(QChar c)
{
    const char16_t u = c.unicode();
    return is_digit(c) || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool is_prime(QChar c)
{
    return c == QLatin1Char('\'') || c == TYPOGRAPHIC_PRIME;
}

bool is_suffix_char(QChar c)
{
    // Digits other than 2 and 3 are no turn suffix, so "R2" and "R3" pass as moves while "R4" does
    // not.
    return is_prime(c) || c == QLatin1Char('2') || c == QLatin1Char('3');
}

// Whether `c` is one of the ASCII characters of `set`.
bool in_set(QChar c, const char* set)
{
    // strchr also finds the terminating zero, so a null character must be refused first. The limit
    // of 0x80 keeps the cast to char from folding a wider character onto an ASCII one.
    return c.unicode() != 0 && c.unicode() < 0x80 &&
           std::strchr(set, static_cast<char>(c.unicode())) != nullptr;
}

bool is_face_letter(QChar c)
{
    return in_set(c, "UDLRFBudlrfb");
}

bool is_bracket(QChar c)
{
    return c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('[') ||
           c == QLatin1Char(']');
}

bool is_blank(QChar c)
{
    return c.isSpace();
}

// ---------------------------------------------------------------- small texts

QStringView strip_brackets(QStringView token)
{
    // Brackets are removed from each end without being matched, since a group such as "(R U R')"
    // is split at blanks into "(R", "U" and "R')". A token made of brackets alone becomes empty,
    // which callers must expect.
    qsizetype begin = 0;
    qsizetype end = token.size();
    while (begin < end && is_bracket(token.at(begin)))
        ++begin;
    while (end > begin && is_bracket(token.at(end - 1)))
        --end;
    return token.mid(begin, end - begin);
}

bool all_suffix(QStringView text, qsizetype from)
{
    // Also true when `from` is at the end of the text, which is how a bare letter such as "R"
    // counts as a complete move.
    for (qsizetype i = from; i < text.size(); ++i) {
        if (!is_suffix_char(text.at(i)))
            return false;
    }
    return true;
}

// Blank-separated pieces; views into `text`.
std::vector<QStringView> split_blanks(QStringView text)
{
    // The pieces point into the caller's text, so that text must outlive them; to_list makes
    // owning copies where this cannot be promised.
    std::vector<QStringView> tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && is_blank(text.at(i)))
            ++i;
        const qsizetype start = i;
        while (i < n && !is_blank(text.at(i)))
            ++i;
        if (i > start)
            tokens.push_back(text.mid(start, i - start));
    }
    return tokens;
}

QStringList to_list(const std::vector<QStringView>& views)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(views.size()));
    for (QStringView v : views)
        list.append(v.toString());
    return list;
}

QStringView before_comment(QStringView line)
{
    // Cuts exactly at the slashes, so "R U'//cross" keeps "R U'". tokens_before_comment differs:
    // it drops the whole token that holds the slashes and would keep just "R".
    const qsizetype cut = line.indexOf(QLatin1String("//"));
    return cut < 0 ? line : line.left(cut);
}

// The tokens up to the first one holding "//".
std::vector<QStringView> tokens_before_comment(QStringView line)
{
    std::vector<QStringView> tokens;
    for (QStringView token : split_blanks(line)) {
        if (token.contains(QLatin1String("//")))
            break;
        tokens.push_back(token);
    }
    return tokens;
}

bool starts_with_ci(QStringView text, QLatin1String prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// -?digits; at most 9 digits so the value fits.
bool read_int(QStringView text, qsizetype& pos, int& value)
{
    // `pos` and `value` are written on success alone, so after a failure the caller can try
    // another reading from the same place.
    qsizetype p = pos;
    bool negative = false;
    if (p < text.size() && text.at(p) == QLatin1Char('-')) {
        negative = true;
        ++p;
    }
    const qsizetype start = p;
    int v = 0;
    while (p < text.size() && is_digit(text.at(p))) {
        // A tenth digit fails the whole number instead of cutting it short. The largest value
        // accepted, 999999999, fits a 32-bit int.
        if (p - start >= 9)
            return false;
        v = v * 10 + (text.at(p).unicode() - '0');
        ++p;
    }
    if (p == start)
        return false;
    value = negative ? -v : v;
    pos = p;
    return true;
}

bool is_integer(QStringView text)
{
    // Checks the shape alone and converts nothing, so the length needs no limit here. A lone "-"
    // and an empty text are refused by the test after the sign.
    qsizetype i = 0;
    if (i < text.size() && text.at(i) == QLatin1Char('-'))
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (!is_digit(text.at(i)))
            return false;
    }
    return true;
}

// "12", "12.345": whole milliseconds, the fraction beyond them cut off (no
// rounding through binary reals, so 8.32 s is 8320 ms).
std::optional<int64_t> seconds_to_ms(QStringView text)
{
    // For "8.32" the whole part gives 8000, then 3 adds 300 and 2 adds 20, which makes 8320. The
    // entire text must be a number: a sign, a colon or a trailing letter gives nothing.
    qsizetype i = 0;
    int64_t whole = 0;
    while (i < text.size() && is_digit(text.at(i))) {
        // Twelve digits at most before the point, so that the value times 1000 stays well inside
        // 64 bits.
        if (i >= 12)
            return std::nullopt;
        whole = whole * 10 + (text.at(i).unicode() - '0');
        ++i;
    }
    if (i == 0)
        return std::nullopt;
    int64_t ms = whole * 1000;
    if (i < text.size()) {
        // A point must have a digit after it, so "12." is refused.
        if (text.at(i) != QLatin1Char('.') || i + 1 == text.size())
            return std::nullopt;
        int64_t scale = 100;
        for (++i; i < text.size(); ++i) {
            if (!is_digit(text.at(i)))
                return std::nullopt;
            ms += scale * (text.at(i).unicode() - '0');
            // After three decimals the scale reaches 0, so further digits are still checked but
            // add nothing: "12.3456" gives 12345.
            scale /= 10;
        }
    }
    return ms;
}

// A time at `pos`: minutes ":" seconds, or seconds. Moves `pos` past it.
std::optional<int64_t> read_time(QStringView text, qsizetype& pos)
{
    auto digits_end = [&](qsizetype p) {
        while (p < text.size() && is_digit(text.at(p)))
            ++p;
        return p;
    };
    auto fraction_end = [&](qsizetype p) {
        // A point belongs to the time only when a digit follows, so in "12.50." the last point is
        // left for the caller to look at.
        if (p + 1 < text.size() && text.at(p) == QLatin1Char('.') && is_digit(text.at(p + 1)))
            return digits_end(p + 1);
        return p;
    };
    const qsizetype start = pos;
    const qsizetype first = digits_end(start);
    // Nine digits at most keep the later multiplication of minutes by 60000 within 64 bits.
    if (first == start || first - start > 9)
        return std::nullopt;
    // A colon without a digit behind it does not make the number minutes: "12:" is read as 12
    // seconds and `pos` stops at the colon.
    if (first + 1 < text.size() && text.at(first) == QLatin1Char(':') &&
        is_digit(text.at(first + 1))) {
        const qsizetype seconds_end = fraction_end(digits_end(first + 1));
        const auto seconds = seconds_to_ms(text.mid(first + 1, seconds_end - first - 1));
        if (!seconds)
            return std::nullopt;
        pos = seconds_end;
        // "1:02.50" gives 60000 + 2500 = 62500. The seconds are not held below 60, so "1:75" is
        // accepted as 135000.
        return text.mid(start, first - start).toLongLong() * 60000 + *seconds;
    }
    const qsizetype end = fraction_end(first);
    const auto ms = seconds_to_ms(text.mid(start, end - start));
    if (ms)
        pos = end;
    return ms;
}

QString today_text()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QString now_text()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

// ---------------------------------------------------------------- dates

struct DateSpan
{
    // Position and length refer to the searched text, while `text` is normalised and may be
    // longer: "2024-3-5" has length 8 but the text "2024-03-05". Cut or skip by `length`, not by
    // the size of `text`.
    qsizetype start = -1;
    qsizetype length = 0;
    QString text; // yyyy-MM-dd
};

// A year-month-day date (4, 1-2 and 1-2 digits) that begins at `i`.
std::optional<DateSpan> date_at(QStringView text, qsizetype i)
{
    const qsizetype n = text.size();
    // A digit just before means `i` lies inside a longer number, where no date may begin.
    if (i > 0 && is_digit(text.at(i - 1)))
        return std::nullopt;
    qsizetype p = i;
    auto run = [&](int min, int max, int& value) {
        const qsizetype start = p;
        value = 0;
        // Reading stops after `max` digits, so a surplus digit is left in place and makes the
        // following test for a hyphen fail.
        while (p < n && is_digit(text.at(p)) && p - start < max) {
            value = value * 10 + (text.at(p).unicode() - '0');
            ++p;
        }
        return p - start >= min;
    };
    int year = 0, month = 0, day = 0;
    if (!run(4, 4, year) || p >= n || text.at(p) != QLatin1Char('-'))
        return std::nullopt;
    ++p;
    if (!run(1, 2, month) || p >= n || text.at(p) != QLatin1Char('-'))
        return std::nullopt;
    ++p;
    // A third digit after the day refuses the match, as in "2024-03-123", instead of taking the
    // first two.
    if (!run(1, 2, day) || (p < n && is_digit(text.at(p))))
        return std::nullopt;
    const QDate date(year, month, day);
    // The shape alone is not enough: "2023-02-30" passes the digit tests and is refused here.
    if (!date.isValid())
        return std::nullopt;
    return DateSpan{i, p - i, date.toString(QStringLiteral("yyyy-MM-dd"))};
}

std::vector<DateSpan> find_dates(QStringView text, bool first_only)
{
    std::vector<DateSpan> dates;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // The shortest date, such as "2024-3-5", takes 8 characters, so no date can begin after this
    // bound.
    while (i + 8 <= n) {
        if (!is_digit(text.at(i))) {
            ++i;
            continue;
        }
        if (auto date = date_at(text, i)) {
            dates.push_back(*date);
            if (first_only)
                break;
            i += date->length;
            continue;
        }
        // Skips the rest of the digit run, because date_at refuses any start behind a digit. This
        // keeps the search to one forward pass over long numbers.
        while (i < n && is_digit(text.at(i)))
            ++i;
    }
    return dates;
}

// ---------------------------------------------------------------- Square-1

// "(a,b)" with optional brackets and blanks around the numbers, from `pos`.
bool read_pair(QStringView text, qsizetype& pos, int& a, int& b, bool brackets_required)
{
    // `pos` moves on success alone, but `a` and `b` may already be overwritten when the result is
    // false, so callers must not use them then.
    const qsizetype n = text.size();
    qsizetype p = pos;
    auto skip = [&] {
        while (p < n && is_blank(text.at(p)))
            ++p;
    };
    bool opened = false;
    // Round and square brackets are interchangeable, and the closing one need not be of the kind
    // that opened the pair.
    if (p < n && (text.at(p) == QLatin1Char('(') || text.at(p) == QLatin1Char('['))) {
        opened = true;
        ++p;
    }
    if (brackets_required && !opened)
        return false;
    skip();
    if (!read_int(text, p, a))
        return false;
    skip();
    if (p >= n || text.at(p) != QLatin1Char(','))
        return false;
    ++p;
    skip();
    if (!read_int(text, p, b))
        return false;
    skip();
    // Without `brackets_required` a closing bracket is consumed even if none was opened, so "1,0)"
    // leaves nothing behind to be read as a stray token.
    if (p < n && (text.at(p) == QLatin1Char(')') || text.at(p) == QLatin1Char(']'))) {
        ++p;
    } else if (brackets_required) {
        return false;
    }
    pos = p;
    return true;
}

// "20", "-20", "2-3", "-1-1": two single digits, each with an optional minus.
bool read_short_pair(QStringView token, int& a, int& b)
{
    qsizetype p = 0;
    auto digit = [&](int& value) {
        bool negative = false;
        if (p < token.size() && token.at(p) == QLatin1Char('-')) {
            negative = true;
            ++p;
        }
        if (p >= token.size() || !is_digit(token.at(p)))
            return false;
        value = token.at(p).unicode() - '0';
        if (negative)
            value = -value;
        ++p;
        return true;
    };
    // Each call takes an optional minus and one digit, and the token must then be used up: "2-3"
    // gives 2 and -3, "-20" gives -2 and 0, while "201" fails on its third digit.
    return digit(a) && digit(b) && p == token.size();
}

void append_pair(int a, int b, const QString& stage, std::vector<ImportedMove>& out)
{
    auto pair = [](int top, int bottom) { return QStringLiteral("(%1,%2)").arg(top).arg(bottom); };
    // A turn of both layers becomes two moves, top first: (1,-3) is stored as "(1,0)" and
    // "(0,-3)". When either number is 0, one move is enough, and "(0,0)" is also kept as one.
    if (a != 0 && b != 0) {
        out.push_back({pair(a, 0), 0, stage});
        out.push_back({pair(0, b), 0, stage});
    } else {
        out.push_back({pair(a, b), 0, stage});
    }
}

bool is_square1_rotation(QStringView token)
{
    static const QStringList rotations = {"x", "x'", "x2", "y", "y'", "y2", "z", "z'", "z2"};
    for (const QString& r : rotations) {
        if (token.compare(r, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void parse_square1_part(QStringView part, const QString& stage, std::vector<ImportedMove>& out)
{
    const qsizetype n = part.size();
    qsizetype pos = 0;
    while (pos < n) {
        while (pos < n && is_blank(part.at(pos)))
            ++pos;
        if (pos >= n)
            break;
        int a = 0, b = 0;
        // The pair is tried at the position, before any split at blanks, because "(1, 0)" contains
        // a blank and "(1,0)(0,3)" contains none between its pairs. When it fails `pos` has not
        // moved, so the token below starts at the same character.
        if (read_pair(part, pos, a, b, false)) {
            append_pair(a, b, stage, out);
            continue;
        }
        const qsizetype start = pos;
        while (pos < n && !is_blank(part.at(pos)))
            ++pos;
        const QStringView token = part.mid(start, pos - start);
        // What is neither a rotation nor a short pair is dropped silently, so stray words between
        // moves do no harm to the list.
        if (is_square1_rotation(token))
            out.push_back({token.toString(), 0, stage});
        else if (read_short_pair(token, a, b))
            append_pair(a, b, stage, out);
    }
}

void parse_square1_moves(QStringView moves, const QString& stage, std::vector<ImportedMove>& out)
{
    qsizetype start = 0;
    bool first = true;
    while (true) {
        const qsizetype slash = moves.indexOf(QLatin1Char('/'), start);
        // The slash is stored at the start of the pass after it was found, so the moves in front
        // of it come first: "(1,0)/(3,0)" gives "(1,0)", "/", "(3,0)". A leading or trailing slash
        // is kept too, with an empty part beside it.
        if (!first)
            out.push_back({QStringLiteral("/"), 0, stage});
        first = false;
        parse_square1_part(moves.mid(start, (slash < 0 ? moves.size() : slash) - start), stage,
                           out);
        if (slash < 0)
            break;
        start = slash + 1;
    }
}

// "/" and at least three "(a,b)" groups.
bool is_square1_scramble(QStringView line)
{
    if (!line.contains(QLatin1Char('/')))
        return false;
    // Three bracketed pairs are demanded so that an ordinary line with one slash and a remark in
    // brackets does not pass. Brackets are mandatory in this test, unlike when the moves
    // themselves are read.
    int pairs = 0;
    qsizetype i = line.indexOf(QLatin1Char('('));
    while (i >= 0) {
        qsizetype p = i;
        int a = 0, b = 0;
        if (read_pair(line, p, a, b, true) && ++pairs >= 3)
            return true;
        i = line.indexOf(QLatin1Char('('), i + 1);
    }
    return false;
}

// "a,b" or "(a,b)" as one token.
bool looks_like_pair(QStringView token)
{
    // Expects a token without blanks. "(1," and "0)", the halves of a pair written with a blank,
    // both fail, which is why whole lines are tested with is_square1_scramble first.
    const QStringView core = strip_brackets(token);
    qsizetype p = 0;
    int a = 0, b = 0;
    if (!read_int(core, p, a) || p >= core.size() || core.at(p) != QLatin1Char(','))
        return false;
    ++p;
    return read_int(core, p, b) && p == core.size();
}

// ---------------------------------------------------------------- moves

bool is_move_view(QStringView raw)
{
    // The token grammar shared by all puzzles: the tests run from Square-1 forms through numbered
    // layers to plain letters. It answers only whether the text has the shape of a move, not
    // whether the puzzle at hand can perform it.
    const QStringView trimmed = raw.trimmed();
    // A comma is enough to pass, whatever else the token holds, so both halves of a Square-1 pair
    // that was split at a blank count as moves.
    if (trimmed.contains(QLatin1Char(',')) || trimmed == QLatin1String("/") ||
        trimmed == QLatin1String("/'") || trimmed == QLatin1String("(/") ||
        trimmed == QLatin1String("/)"))
        return true;
    const QStringView t = strip_brackets(trimmed);
    if (t.isEmpty())
        return false;
    // Square-1 pairs may be written as bare numbers such as "30". The price is that a lone number
    // passes for every puzzle, so statistics and filler lines have to be filtered out before their
    // tokens reach this test.
    if (is_integer(t))
        return true;
    const qsizetype n = t.size();
    qsizetype p = 0;
    while (p < n && is_digit(t.at(p)))
        ++p;
    if (p > 0) {
        if (p < n && t.at(p) == QLatin1Char('-')) { // layer range "2-3Rw"
            // Both ends of the range must be present and a face letter must follow: "2-3Rw'"
            // passes, "2-Rw" and "2-3M" do not.
            const qsizetype second = ++p;
            while (p < n && is_digit(t.at(p)))
                ++p;
            if (p == second || p >= n || !is_face_letter(t.at(p)))
                return false;
            ++p;
            if (p < n && (t.at(p) == QLatin1Char('w') || t.at(p) == QLatin1Char('W')))
                ++p;
            return all_suffix(t, p);
        }
        if (p >= n || !is_face_letter(t.at(p)))
            return false;
        ++p;
        if (p < n && t.at(p) == QLatin1Char('w'))
            ++p;
        // A layer number may stand with or without the w, as in "3R" and "3Rw2", but just in front
        // of a face letter: "2M" has already been refused.
        return all_suffix(t, p);
    }
    const QChar c = t.at(0);
    if (is_face_letter(c) && n >= 2 && t.at(1) == QLatin1Char('w') && all_suffix(t, 2))
        return true;
    // A letter of any turn, rotation or slice, followed by turn suffixes.
    if (!in_set(c, "udlrfbmesMESxyzXYZUDLRFB"))
        return false;
    if (all_suffix(t, 1))
        return true;
    // Face letters with a w were settled above, so this concerns w after a slice or rotation
    // letter, such as "Mw2", and admits the listed endings alone.
    if (n >= 2 && t.at(1) == QLatin1Char('w')) {
        static const QStringList rests = {"", "'", "2", "3", "2'", "'2", "3'", "'3"};
        return rests.contains(t.mid(2).toString());
    }
    return false;
}

// Plain and primed R U L B, and rotations: the only forms a Skewb text has.
bool is_skewb_form(QStringView token, bool& face_turn)
{
    const QStringView t = strip_brackets(token.trimmed());
    if (t.isEmpty())
        return false;
    if (in_set(t.at(0), "RULB")) {
        // The flag is set but never cleared here, so one variable can gather the answer over a
        // whole token list. The caller has to start it at false.
        face_turn = true;
        // At most one prime may follow, so a single "R2" is enough to show that a text is not a
        // Skewb's.
        return t.size() == 1 || (t.size() == 2 && is_prime(t.at(1)));
    }
    return in_set(t.at(0), "xyzXYZ") && all_suffix(t, 1);
}

bool is_statistics_word_line(QStringView line)
{
    // These are prefixes compared without regard to case, so a line that merely begins with one of
    // them counts as statistics as well.
    static const QLatin1String words[] = {
        QLatin1String("Total"), QLatin1String("Time"), QLatin1String("Split"), QLatin1String("STM"),
        QLatin1String("STPS"),  QLatin1String("ETM"),  QLatin1String("ETPS")};
    for (QLatin1String word : words) {
        if (starts_with_ci(line, word))
            return true;
    }
    return false;
}

// "Time<tab>…<tab>seconds": the lap that closes the first two layers.
void read_time_line(QStringView line, ParsedReplay& record)
{
    if (!starts_with_ci(line, QLatin1String("Time")))
        return;
    const auto fields = line.split(QLatin1Char('\t'));
    // The lap stands in the third tab-separated column: "Time", an empty field and "8.32" give a
    // split of 8320. With fewer columns, or a third one that is not plain seconds, no split is
    // stored.
    if (fields.size() < 3)
        return;
    if (const auto ms = seconds_to_ms(fields.at(2).trimmed()))
        record.splits.push_back({QStringLiteral("F2L All"), *ms});
}

void parse_move_line(QStringView line, ParsedReplay& record, const QString& puzzle_type)
{
    // The remark after "//" names the stage for all moves of its line, so "R U R' // 1st pair"
    // adds three moves with the stage f2l_1. Without a remark the stage is "solve".
    const qsizetype cut = line.indexOf(QLatin1String("//"));
    const QStringView moves = cut < 0 ? line : line.left(cut);
    const QString stage =
        ReplayDataParser::_stage_of_comment(cut < 0 ? QString() : line.mid(cut + 2).toString());
    // Square-1 needs the unsplit text, since its pairs may contain blanks and its slashes need
    // none around them. The puzzle type must therefore be known before the first solution line is
    // read.
    if (puzzle_type == QLatin1String("square1")) {
        parse_square1_moves(moves, stage, record.moves);
        return;
    }
    for (QStringView token : split_blanks(moves)) {
        // Tokens that are not moves are skipped without notice, and brackets around groups are
        // removed before the move is stored.
        if (is_move_view(token))
            record.moves.push_back({strip_brackets(token).toString(), 0, stage});
    }
}

QStringList move_texts(const ParsedReplay& record)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(record.moves.size()));
    for (const ImportedMove& m : record.moves)
        list.append(m.move);
    return list;
}

// ---------------------------------------------------------------- puzzles

struct NamedPuzzle
{
    QString type; // empty: none named
    // Cubes carry their number of layers. The other puzzles get a negative marker in its place: -1
    // for Square-1, -2 for Skewb, -3 for Pyraminx.
    int size = 3;
};

bool word_start(QStringView text, qsizetype i)
{
    return i == 0 || !text.at(i - 1).isLetterOrNumber();
}

bool word_end(QStringView text, qsizetype i)
{
    return i >= text.size() || !text.at(i).isLetterOrNumber();
}

// The puzzle a lower-cased text names: a cube as NxN or NxNxN, a special
// puzzle by the words reconstruction pages use for it, as words anywhere.
NamedPuzzle puzzle_named_in(QStringView text)
{
    // Expects lower-case text, since it compares with a small "x" and small words. A cube size is
    // looked for first and wins over any puzzle word in the same text.
    const qsizetype n = text.size();
    for (qsizetype i = 1; i + 1 < n; ++i) {
        if (text.at(i) != QLatin1Char('x'))
            continue;
        const QChar a = text.at(i - 1);
        // Both neighbours of the x must be the same digit from 2 to 7, and the digit must begin a
        // word: "3x3" passes, while "3x4" and "13x3" do not.
        if (a != text.at(i + 1) || a.unicode() < '2' || a.unicode() > '7' ||
            !word_start(text, i - 1))
            continue;
        qsizetype end = i + 2;
        // Takes in a third dimension: for "4x4x4" the end moves from 3 to 5 and the word ends
        // there. For "4x4x5" it stays at 3, in front of an x, so the word test fails.
        if (end + 1 < n && text.at(end) == QLatin1Char('x') && text.at(end + 1) == a)
            end += 2;
        if (word_end(text, end))
            return {QStringLiteral("cube"), a.unicode() - '0'};
    }
    // The search for "sq" also hits the start of "square", but the u behind it fails the test for
    // 1, so "square" alone names no puzzle. "sq1", "sq-1" and "square 1" all do.
    for (QLatin1String stem : {QLatin1String("square"), QLatin1String("sq")}) {
        for (qsizetype i = text.indexOf(stem); i >= 0; i = text.indexOf(stem, i + 1)) {
            if (!word_start(text, i))
                continue;
            qsizetype p = i + stem.size();
            if (p < n && (text.at(p) == QLatin1Char('-') || text.at(p) == QLatin1Char(' ')))
                ++p;
            if (p < n && text.at(p) == QLatin1Char('1') && word_end(text, p + 1))
                return {QStringLiteral("square1"), -1};
        }
    }
    const std::pair<QLatin1String, NamedPuzzle> words[] = {
        {QLatin1String("skewb"), {QStringLiteral("skewb"), -2}},
        {QLatin1String("pyraminx"), {QStringLiteral("pyraminx"), -3}}};
    for (const auto& [word, puzzle] : words) {
        for (qsizetype i = text.indexOf(word); i >= 0; i = text.indexOf(word, i + 1)) {
            if (word_start(text, i) && word_end(text, i + word.size()))
                return puzzle;
        }
    }
    return {};
}

// At least five tokens (or a Square-1 scramble line) that form a puzzle's moves.
bool passes_scramble_test(QStringView line)
{
    if (is_square1_scramble(line))
        return true;
    const auto tokens = tokens_before_comment(line);
    // Five tokens keep short lines, such as a name that happens to be made of move letters, from
    // being taken for a scramble.
    return tokens.size() >= 5 &&
           !ReplayDataParser::_detect_puzzle_type_from_moves(to_list(tokens)).isEmpty();
}

// ---------------------------------------------------------------- headers

struct Header
{
    QString name;
    int64_t ms = 0;
    // What follows the time, where parse_general_form and parse_page look for the name of the
    // puzzle.
    QString rest;
};

// "Name - 1:02.50 rest" (blanks around the hyphen optional).
std::optional<Header> match_header(QStringView line)
{
    const qsizetype n = line.size();
    bool seen_name = false;
    // Hyphens are tried from the left, and the first one with a proper time behind it divides the
    // line. In "A-B - 12.34 3x3" the first hyphen is followed by a letter, so the name is "A-B",
    // the time 12340 and the rest "3x3".
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        if (c != QLatin1Char('-')) {
            seen_name = seen_name || !is_blank(c);
            continue;
        }
        if (!seen_name) {
            seen_name = true; // a leading hyphen belongs to the name
            continue;
        }
        qsizetype p = i + 1;
        while (p < n && is_blank(line.at(p)))
            ++p;
        const auto ms = read_time(line, p);
        if (!ms)
            continue;
        // The number must end at a blank, an opening bracket, a bar or the end of the line. This
        // keeps "Name - 3x3" from being read as a time of three seconds.
        if (p < n) {
            const QChar next = line.at(p);
            if (!is_blank(next) && next != QLatin1Char('[') && next != QLatin1Char('|') &&
                next != QLatin1Char('('))
                continue;
        }
        return Header{line.left(i).trimmed().toString(), *ms, line.mid(p).trimmed().toString()};
    }
    return std::nullopt;
}

struct ShortHeader
{
    QString name;
    // The text in round brackets after the name, for example "Practice/OH"; it becomes the session
    // path and stays empty without brackets.
    QString path;
    int64_t ms = 0;
    QString size_text;
};

// "Name (Practice/OH) - 12.34 [3x3]".
std::optional<ShortHeader> match_short_header(QStringView raw)
{
    // Works from the right end, where the form is strict, towards the free text of the name: size
    // in square brackets, time, hyphen, optional path. "Name (Practice/OH) - 12.34 [3x3]" gives
    // the size "3x3", 12340 ms, the path "Practice/OH" and the name "Name".
    const QStringView line = raw.trimmed();
    if (line.size() > MAX_HEADER_LINE || !line.endsWith(QLatin1Char(']')))
        return std::nullopt;
    const qsizetype open = line.lastIndexOf(QLatin1Char('['));
    if (open < 0)
        return std::nullopt;
    ShortHeader header;
    header.size_text = line.mid(open + 1, line.size() - open - 2).trimmed().toString();
    QStringView head = line.left(open).trimmed();
    qsizetype start = head.size();
    // Colons are not walked over, so a time such as "1:02.50" leaves a text ending in ":" and
    // fails the hyphen test below. Such a line is left to match_header, which reads minutes.
    while (start > 0 && (is_digit(head.at(start - 1)) || head.at(start - 1) == QLatin1Char('.')))
        --start;
    const auto ms = seconds_to_ms(head.mid(start));
    if (!ms)
        return std::nullopt;
    header.ms = *ms;
    head = head.left(start).trimmed();
    if (!head.endsWith(QLatin1Char('-')))
        return std::nullopt;
    head = head.chopped(1).trimmed();
    if (head.endsWith(QLatin1Char(')'))) {
        const qsizetype paren = head.lastIndexOf(QLatin1Char('('));
        const QStringView name = paren < 0 ? QStringView() : head.left(paren).trimmed();
        // The brackets are a path only if a name stands in front of them; "(OH) - 12.34 [3x3]"
        // keeps "(OH)" as the name.
        if (!name.isEmpty()) {
            header.path = head.mid(paren + 1, head.size() - paren - 2).trimmed().toString();
            head = name;
        }
    }
    if (head.isEmpty())
        return std::nullopt;
    header.name = head.toString();
    return header;
}

// ---------------------------------------------------------------- competition

void strip_colour_styles(QString& text)
{
    const QLatin1String key("color:");
    qsizetype i = text.indexOf(key, 0, Qt::CaseInsensitive);
    while (i >= 0) {
        qsizetype p = i + key.size();
        while (p < text.size() && is_blank(text.at(p)))
            ++p;
        qsizetype hex = 0;
        if (p < text.size() && text.at(p) == QLatin1Char('#')) {
            ++p;
            while (p < text.size() && hex < 6 && is_hex_digit(text.at(p))) {
                ++p;
                ++hex;
            }
        }
        // Only a hash with three to six hex digits is removed, so "color:#ff0000;Open" becomes
        // "Open" while "color: red" stays as it is.
        if (hex >= 3) {
            if (p < text.size() && text.at(p) == QLatin1Char(';'))
                ++p;
            text.remove(i, p - i);
            // After a removal the following text has moved up to `i`, so the search resumes there.
            // Without a removal it must go one further, or it would find the same place for ever.
            i = text.indexOf(key, i, Qt::CaseInsensitive);
        } else {
            i = text.indexOf(key, i + 1, Qt::CaseInsensitive);
        }
    }
}

// The competition line: its date, and the text after its first hyphen.
void consume_competition(QStringView line, ParsedReplay& record)
{
    // For "Solve - 2024-05-01 - Some Open - reconstruction" the date is stored, the text before
    // the first hyphen and the closing remark are cut off, the leading date with its hyphen goes
    // too, and "Some Open" remains.
    const auto dates = find_dates(line, false);
    // A date already known is kept, so the first competition line that has one decides.
    if (!dates.empty() && record.date.isEmpty())
        record.date = dates.front().text;
    qsizetype hyphen = -1;
    for (qsizetype i = line.indexOf(QLatin1Char('-')); i >= 0;
         i = line.indexOf(QLatin1Char('-'), i + 1)) {
        const bool in_date = std::any_of(dates.begin(), dates.end(), [i](const DateSpan& d) {
            // Hyphens inside a date do not divide the line; otherwise a line beginning with a date
            // would be cut after its year.
            return i > d.start && i < d.start + d.length;
        });
        if (!in_date) {
            hyphen = i;
            break;
        }
    }
    if (hyphen < 0)
        return;
    // From here on the text shrinks in a fixed order: closing remark, leading square brackets,
    // leading date, colour styles. The date test looks at position 0, so it works only after the
    // brackets in front have gone.
    QStringView rest = line.mid(hyphen + 1);
    for (qsizetype i = rest.indexOf(QLatin1Char('-')); i >= 0;
         i = rest.indexOf(QLatin1Char('-'), i + 1)) {
        const QStringView after = rest.mid(i + 1).trimmed();
        if (starts_with_ci(after, QLatin1String("reconstruction"))) {
            rest = rest.left(i);
            break;
        }
    }
    QString text = rest.trimmed().toString();
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close >= 0)
            text = text.mid(close + 1).trimmed();
    }
    if (auto date = date_at(text, 0)) {
        text = text.mid(date->length).trimmed();
        if (text.startsWith(QLatin1Char('-')))
            text = text.mid(1).trimmed();
    }
    strip_colour_styles(text);
    text = text.simplified();
    if (text.endsWith(QLatin1Char('-')))
        text = text.chopped(1).trimmed();
    // When nothing useful remains, the competition stays empty unless the line says "unofficial"
    // somewhere. In the general form an empty competition means the next line gets its chance.
    if (!text.isEmpty() && text.compare(QLatin1String("unofficial"), Qt::CaseInsensitive) != 0)
        record.competition = text;
    else if (line.contains(QLatin1String("unofficial"), Qt::CaseInsensitive))
        record.competition = QStringLiteral("unofficial");
}

// ---------------------------------------------------------------- text forms

struct ParseState
{
    bool puzzle_named = false; // the header named the puzzle: it wins over the moves
    // Set once parse_short_form has read the first line as a header. If that form then gives up,
    // parse_general_form starts at the second line and relies on the name and time already in the
    // record.
    bool skip_first_line = false;
};

void set_puzzle(ParsedReplay& record, const NamedPuzzle& puzzle)
{
    record.puzzle_type = puzzle.type;
    record.cube_size = puzzle.size;
}

// The puzzle of a scramble's tokens; a cube gets its size too.
void take_puzzle_of_scramble(ParsedReplay& record, const QString& detected,
                             const QStringList& tokens)
{
    // A cube's size is taken from the scramble only while the record still holds the plain cube of
    // 3, so a size or puzzle set earlier is not overwritten.
    if (detected == QLatin1String("square1"))
        set_puzzle(record, {detected, -1});
    else if (detected == QLatin1String("skewb"))
        set_puzzle(record, {detected, -2});
    else if (detected == QLatin1String("cube") && record.puzzle_type == QLatin1String("cube") &&
             record.cube_size == 3)
        record.cube_size = ReplayDataParser::_detect_cube_size_from_moves(tokens);
}

void fill_defaults(ParsedReplay& record)
{
    // A missing name becomes a time stamp and a missing competition the date of the solve, or
    // today. The date field itself is left empty if none was found.
    if (record.cuber_name.isEmpty())
        record.cuber_name = now_text();
    if (record.competition.isEmpty())
        record.competition = record.date.isEmpty() ? today_text() : record.date;
}

std::optional<ParsedReplay> parse_short_form(const QStringList& lines, ParsedReplay& record,
                                             ParseState& state)
{
    if (lines.isEmpty())
        return std::nullopt;
    const auto header = match_short_header(lines.first());
    if (!header)
        return std::nullopt;
    // The header goes into the shared record at once, even though later steps may still return
    // nothing, because the general form continues from it.
    record.cuber_name = header->name;
    record.session_path = header->path;
    record.total_time_ms = header->ms;
    const NamedPuzzle named = puzzle_named_in(header->size_text.toLower());
    if (!named.type.isEmpty()) {
        set_puzzle(record, named);
        state.puzzle_named = true;
    }
    state.skip_first_line = true;

    qsizetype next = 1;
    while (next < lines.size() && lines.at(next).trimmed().isEmpty())
        ++next;
    if (next >= lines.size())
        return std::nullopt;
    const QString scramble = before_comment(lines.at(next)).trimmed().toString();
    // Square-1 is tested on the whole line first. Split at blanks, "(1, 0)" falls into "(1," and
    // "0)", which pass as moves without looking like a pair, and the line would be reported as a
    // cube.
    const QString detected =
        is_square1_scramble(scramble)
            ? QStringLiteral("square1")
            : ReplayDataParser::_detect_puzzle_type_from_moves(to_list(split_blanks(scramble)));
    if (detected.isEmpty())
        return std::nullopt; // no scramble: perhaps a competition line, for the general form
    // A puzzle the header names wins: R, U, L and B alone read as a Skewb too.
    if (record.puzzle_type == QLatin1String("cube") && !state.puzzle_named) {
        if (detected == QLatin1String("square1"))
            set_puzzle(record, {detected, -1});
        else if (detected == QLatin1String("skewb"))
            set_puzzle(record, {detected, -2});
    }
    // Scramble and moves are collected in a copy. If the attempt fails, the shared record holds no
    // half-read solution when the general form starts over on the same lines.
    ParsedReplay attempt = record;
    attempt.scramble = scramble;
    for (qsizetype i = next + 1; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (!line.isEmpty())
            parse_move_line(line, attempt, attempt.puzzle_type);
    }
    if (attempt.scramble.isEmpty() || attempt.moves.empty())
        return std::nullopt;
    // Scramble and solution count together, so a 3x3-looking scramble with a wide move of a deeper
    // layer in the solution still raises the size.
    if (attempt.puzzle_type == QLatin1String("cube") && !state.puzzle_named)
        attempt.cube_size = ReplayDataParser::_detect_cube_size_from_moves(
            to_list(split_blanks(attempt.scramble)) + move_texts(attempt));
    if (attempt.competition.isEmpty())
        attempt.competition = today_text();
    if (attempt.date.isEmpty())
        attempt.date = today_text();
    return attempt;
}

std::optional<ParsedReplay> parse_general_form(const QStringList& lines, ParsedReplay& record,
                                               ParseState& state)
{
    // Before the scramble is found, each line is tried as a header, then as a competition, then as
    // the scramble. Finding the scramble sets `started`, and from then on lines are statistics or
    // moves.
    bool started = false;
    for (qsizetype i = state.skip_first_line ? 1 : 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        if (!started) {
            // A line of moves is the scramble, never a header or a competition.
            const bool scramble_like = passes_scramble_test(line);
            if (record.cuber_name.isEmpty() && !scramble_like && line.size() <= MAX_HEADER_LINE) {
                if (const auto header = match_header(line)) {
                    record.cuber_name = header->name;
                    record.total_time_ms = header->ms;
                    const NamedPuzzle named = puzzle_named_in(header->rest.toLower());
                    if (!named.type.isEmpty()) {
                        set_puzzle(record, named);
                        state.puzzle_named = true;
                    }
                    continue;
                }
            }
            // Once a name is known, lines that do not look like a scramble are offered to
            // consume_competition until one yields a competition. Overlong lines are dropped
            // unread. A scramble may also come straight after the header, which leaves the
            // competition to fill_defaults.
            if (!record.cuber_name.isEmpty() && record.competition.isEmpty() && !scramble_like) {
                if (line.size() <= MAX_HEADER_LINE)
                    consume_competition(line, record);
                continue;
            }
            if (record.scramble.isEmpty()) {
                if (is_square1_scramble(line)) {
                    // Kept as written, since the blanks and slashes of Square-1 are part of its
                    // notation. Other scrambles are rebuilt below from their tokens, with single
                    // blanks between them.
                    record.scramble = before_comment(line).trimmed().toString();
                    if (!state.puzzle_named)
                        set_puzzle(record, {QStringLiteral("square1"), -1});
                    started = true;
                    continue;
                }
                const QStringList tokens = to_list(tokens_before_comment(line));
                if (tokens.size() >= 5) {
                    const QString detected =
                        ReplayDataParser::_detect_puzzle_type_from_moves(tokens);
                    if (!detected.isEmpty()) {
                        record.scramble = tokens.join(QLatin1Char(' '));
                        if (!state.puzzle_named)
                            take_puzzle_of_scramble(record, detected, tokens);
                        started = true;
                    }
                }
                // Before the scramble, a line that fits nothing is skipped, so introductory text
                // never reaches the move list.
                continue;
            }
        }
        if (line.contains(QLatin1String("alg.cubing.net"), Qt::CaseInsensitive))
            continue;
        // Has to come before parse_move_line: a bare number passes as a move, so the 60 in a row
        // such as "Total 60" would otherwise enter the solution.
        if (is_statistics_word_line(line)) {
            read_time_line(line, record);
            continue;
        }
        parse_move_line(line, record, record.puzzle_type);
    }
    // The scramble has already had its say through take_puzzle_of_scramble. Only when that left
    // the size at 3 can the solution's moves raise it, and a size named in the header is final.
    if (record.puzzle_type == QLatin1String("cube") && record.cube_size == 3 &&
        !state.puzzle_named && !record.moves.empty()) {
        record.cube_size = ReplayDataParser::_detect_cube_size_from_moves(move_texts(record));
    }
    if (record.scramble.isEmpty() || record.moves.empty())
        return std::nullopt;
    fill_defaults(record);
    return record;
}

// ---------------------------------------------------------------- HTML

QString decode_entities(QStringView text)
{
    // Matched without regard to case. Decoded characters go straight to the output and are not
    // looked at again, so "&amp;lt;" becomes "&lt;" and not "<".
    static const std::pair<QLatin1String, QChar> entities[] = {
        {QLatin1String("&amp;"), QLatin1Char('&')},   {QLatin1String("&lt;"), QLatin1Char('<')},
        {QLatin1String("&gt;"), QLatin1Char('>')},    {QLatin1String("&#39;"), QLatin1Char('\'')},
        {QLatin1String("&#x27;"), QLatin1Char('\'')}, {QLatin1String("&apos;"), QLatin1Char('\'')},
        {QLatin1String("&quot;"), QLatin1Char('"')},  {QLatin1String("&nbsp;"), QLatin1Char(' ')}};
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'), i);
        if (amp < 0) {
            out.append(text.mid(i));
            break;
        }
        out.append(text.mid(i, amp - i));
        i = amp + 1;
        QChar decoded;
        for (const auto& [name, c] : entities) {
            if (text.mid(amp).startsWith(name, Qt::CaseInsensitive)) {
                decoded = c;
                i = amp + name.size();
                break;
            }
        }
        if (decoded.isNull()) {
            // Any other numeric reference, such as the typographic prime &#8217;.
            const qsizetype semicolon = text.mid(amp, 10).indexOf(QLatin1Char(';'));
            // A semicolon beyond position 2 guarantees at least one character after "&#". For
            // "&#8217;" it stands at 6, so the four characters from position 2 are the number and
            // give U+2019. Looking at ten characters only keeps text full of ampersands cheap.
            if (semicolon > 2 && text.at(amp + 1) == QLatin1Char('#')) {
                const QStringView digits = text.mid(amp + 2, semicolon - 2);
                bool ok = false;
                const uint code = digits.startsWith(QLatin1Char('x'), Qt::CaseInsensitive)
                                      ? digits.mid(1).toUInt(&ok, 16)
                                      : digits.toUInt(&ok, 10);
                // Codes below 0xD800 fit a single QChar and are no surrogates. Zero is excluded
                // because a null `decoded` means that nothing was recognised.
                if (ok && code > 0 && code < 0xD800) {
                    decoded = QChar(static_cast<char16_t>(code));
                    i = amp + semicolon + 1;
                }
            }
        }
        // For an unknown reference only the ampersand is written here, and `i` stands just behind
        // it, so the rest of it is copied unchanged as ordinary text.
        out.append(decoded.isNull() ? QChar(QLatin1Char('&')) : decoded);
    }
    return out;
}

struct HtmlTag
{
    QString name; // lower case
    bool closing = false;
    bool self_closing = false;
    // Points into the HTML given to scan_html, so that string has to stay alive and unchanged as
    // long as the tags are used.
    QStringView attributes; // raw, into the page
    qsizetype text_pos = 0; // the line break that stands for the tag in the page text
};

struct HtmlDoc
{
    QString text; // tags as line breaks, entities decoded, no scripts or styles
    // In page order, so text_pos rises along the list; element_range depends on this when it looks
    // forward for a closing tag.
    std::vector<HtmlTag> tags;
};

HtmlTag read_tag(QStringView inside)
{
    HtmlTag tag;
    qsizetype p = 0;
    if (p < inside.size() && inside.at(p) == QLatin1Char('/')) {
        tag.closing = true;
        ++p;
    }
    const qsizetype start = p;
    // Stopping at a slash as well lets "br/" give the name "br", with the slash left over to mark
    // the tag as self-closing.
    while (p < inside.size() && !is_blank(inside.at(p)) && inside.at(p) != QLatin1Char('/'))
        ++p;
    tag.name = inside.mid(start, p - start).toString().toLower();
    QStringView attrs = inside.mid(p);
    if (attrs.endsWith(QLatin1Char('/'))) {
        tag.self_closing = true;
        attrs.chop(1);
    }
    tag.attributes = attrs;
    return tag;
}

// One forward pass: a '<' inside a tag (outside a quoted value) makes what came
// before it text; an unterminated tag or comment makes the rest of the page text.
HtmlDoc scan_html(const QString& html)
{
    HtmlDoc doc;
    doc.text.reserve(html.size());
    const QStringView page(html);
    const qsizetype n = page.size();
    // Everything before this position has been copied or deliberately skipped; the stretch from
    // here to `i` is text still waiting for flush.
    qsizetype text_start = 0;
    qsizetype i = 0;
    auto flush = [&](qsizetype end) {
        if (end > text_start)
            doc.text.append(decode_entities(page.mid(text_start, end - text_start)));
    };
    while (i < n) {
        if (page.at(i) != QLatin1Char('<')) {
            ++i;
            continue;
        }
        if (page.mid(i, 4) == QLatin1String("<!--")) {
            flush(i);
            // Leaves a line break in place of the comment, so the words on either side of it do
            // not run together.
            doc.text.append(QLatin1Char('\n'));
            const qsizetype end = page.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            text_start = i;
            continue;
        }
        const QChar next = i + 1 < n ? page.at(i + 1) : QChar();
        // A '<' followed by anything else, as in "a < b", is ordinary text and stays in the
        // stretch to be copied.
        if (!is_ascii_letter(next) && next != QLatin1Char('/') && next != QLatin1Char('!') &&
            next != QLatin1Char('?')) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        QChar quote;
        // A quote mark opens a value only after "=", with blanks allowed between. A stray
        // apostrophe elsewhere in a tag therefore does not hide the '>' that ends it.
        bool value_next = false;
        bool aborted = false;
        while (j < n) {
            const QChar c = page.at(j);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('>')) {
                break;
            } else if (c == QLatin1Char('<')) {
                aborted = true;
                break;
            } else if (c == QLatin1Char('=')) {
                value_next = true;
                ++j;
                // Skips the reset at the bottom of the loop, which would clear value_next again at
                // once, since "=" is not a blank.
                continue;
            } else if (value_next && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
                quote = c;
            }
            if (!is_blank(c))
                value_next = false;
            ++j;
        }
        if (aborted) {
            // Scanning resumes at the inner '<', not behind the outer one, so no character is
            // examined over and over. text_start is unchanged, which is what keeps the abandoned
            // part as text.
            i = j; // what came before this '<' stays text
            continue;
        }
        if (j >= n)
            break; // unterminated: the rest is text
        // The text must be flushed before text_pos is taken, or the position would not be that of
        // the line break appended next.
        flush(i);
        HtmlTag tag = read_tag(page.mid(i + 1, j - i - 1));
        tag.text_pos = doc.text.size();
        doc.text.append(QLatin1Char('\n'));
        i = j + 1;
        text_start = i;
        const bool raw_text =
            !tag.closing && !tag.self_closing &&
            (tag.name == QLatin1String("script") || tag.name == QLatin1String("style"));
        // Built before the tag is moved into the list, because its name may be gone afterwards;
        // raw_text is settled earlier for the same reason.
        const QString closer = QLatin1String("</") + tag.name;
        doc.tags.push_back(std::move(tag));
        if (raw_text) {
            const qsizetype end = page.indexOf(closer, i, Qt::CaseInsensitive);
            // Stops at the closing tag, not behind it, so the next pass records that tag and
            // element_range can find the end. The content in between is neither copied nor
            // searched for tags; without a closer the rest of the page is skipped.
            i = end < 0 ? n : end;
            text_start = i;
        }
    }
    flush(n);
    return doc;
}

// The value of an attribute (decoded); nothing when the tag lacks it.
std::optional<QString> attribute(QStringView attrs, QLatin1String wanted)
{
    // The first attribute of that name decides. One written without a value gives an empty string,
    // which is different from the empty optional for an absent one.
    const qsizetype n = attrs.size();
    qsizetype p = 0;
    while (p < n) {
        while (p < n && is_blank(attrs.at(p)))
            ++p;
        const qsizetype name_start = p;
        while (p < n && !is_blank(attrs.at(p)) && attrs.at(p) != QLatin1Char('='))
            ++p;
        const QStringView name = attrs.mid(name_start, p - name_start);
        while (p < n && is_blank(attrs.at(p)))
            ++p;
        QStringView value;
        if (p < n && attrs.at(p) == QLatin1Char('=')) {
            ++p;
            while (p < n && is_blank(attrs.at(p)))
                ++p;
            if (p < n && (attrs.at(p) == QLatin1Char('"') || attrs.at(p) == QLatin1Char('\''))) {
                const QChar quote = attrs.at(p);
                const qsizetype close = attrs.indexOf(quote, p + 1);
                // A quote that is not closed takes in everything up to the end of the tag. `p` may
                // then pass the end by one, which the loop condition allows for.
                const qsizetype end = close < 0 ? n : close;
                value = attrs.mid(p + 1, end - p - 1);
                p = end + 1;
            } else {
                const qsizetype start = p;
                while (p < n && !is_blank(attrs.at(p)))
                    ++p;
                value = attrs.mid(start, p - start);
            }
        }
        if (!name.isEmpty() && name.compare(wanted, Qt::CaseInsensitive) == 0)
            return decode_entities(value);
        // Guarantees progress in a pass that consumed nothing, so the loop always ends.
        if (p == name_start)
            ++p;
    }
    return std::nullopt;
}

bool has_class(const HtmlTag& tag, QLatin1String wanted)
{
    const auto classes = attribute(tag.attributes, QLatin1String("class"));
    if (!classes)
        return false;
    for (QStringView c : split_blanks(*classes)) {
        // Whole class names are compared: "scramble-box" is not "scramble", but one name among
        // several separated by blanks is found.
        if (c.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool is_void_element(const QString& name)
{
    // Elements that have no closing tag in HTML. Without this list element_range would search on
    // for one and give them the rest of the page.
    static const QSet<QString> names = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                        "input", "link", "meta", "param", "source", "track", "wbr"};
    return names.contains(name);
}

// Where the page text between an element's tag and its closing tag lies.
struct TextRange
{
    // The end is exclusive and the default range is empty, so a range that was never set contains
    // no position.
    qsizetype start = 0;
    qsizetype end = 0;

    bool contains(qsizetype pos) const { return pos >= start && pos < end; }
};

TextRange element_range(const HtmlDoc& doc, size_t open)
{
    const HtmlTag& tag = doc.tags[open];
    const qsizetype start = tag.text_pos + 1;
    if (tag.self_closing || is_void_element(tag.name))
        return {start, start};
    int depth = 0;
    for (size_t k = open + 1; k < doc.tags.size(); ++k) {
        const HtmlTag& t = doc.tags[k];
        // Other elements are ignored, so wrongly nested tags of other names do not disturb the
        // count.
        if (t.name != tag.name || t.self_closing)
            continue;
        if (!t.closing)
            ++depth;
        else if (depth-- == 0)
            return {start, t.text_pos};
    }
    // An element that is never closed reaches to the end of the page text.
    return {start, doc.text.size()};
}

QString element_text(const HtmlDoc& doc, size_t open)
{
    const TextRange range = element_range(doc, open);
    return doc.text.mid(range.start, range.end - range.start);
}

// ---------------------------------------------------------------- page lines

bool is_address_line(QStringView line)
{
    // Callers must test this before looking for "//", since the slashes of an address would
    // otherwise pass for the start of a stage remark.
    return line.contains(QLatin1String("://")) || starts_with_ci(line, QLatin1String("www."));
}

bool is_page_statistics_line(QStringView line)
{
    if (is_statistics_word_line(line))
        return true;
    for (QLatin1String word : {QLatin1String("F2L"), QLatin1String("LL"), QLatin1String("OLS"),
                               QLatin1String("view at"), QLatin1String("alg.cubing")}) {
        if (starts_with_ci(line, word))
            return true;
    }
    // PLL must stand as a whole word, so that a longer word beginning with it is not counted as a
    // statistics row.
    if (starts_with_ci(line, QLatin1String("PLL")) &&
        (line.size() == 3 || !line.at(3).isLetterOrNumber()))
        return true;
    // "Cross" counts only in the form "Cross+1", blanks allowed around the plus sign. A line with
    // the bare word is no statistics row.
    if (starts_with_ci(line, QLatin1String("Cross"))) {
        qsizetype p = 5;
        while (p < line.size() && is_blank(line.at(p)))
            ++p;
        if (p < line.size() && line.at(p) == QLatin1Char('+')) {
            ++p;
            while (p < line.size() && is_blank(line.at(p)))
                ++p;
            return p < line.size() && is_digit(line.at(p));
        }
    }
    return false;
}

// "45%", "12.5 %", "12.34", "n/a", and table rows with "|".
bool is_filler_line(QStringView line)
{
    if (line.compare(QLatin1String("n/a"), Qt::CaseInsensitive) == 0 ||
        line.contains(QLatin1Char('|')))
        return true;
    QStringView number = line;
    if (number.endsWith(QLatin1Char('%')))
        number = number.chopped(1).trimmed();
    if (number.startsWith(QLatin1Char('-')))
        number = number.mid(1);
    // Covers a line that is one plain number. "45" alone would pass as a move, so this test has to
    // come before the search for lines made of moves.
    return seconds_to_ms(number).has_value();
}

std::vector<QStringView> page_lines(const QString& text)
{
    std::vector<QStringView> lines;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Trimmed lines are still views into `text`. Its owner must stay alive, and
        // read_reconstruction_block even computes positions from these pointers.
        line = line.trimmed();
        if (!line.isEmpty())
            lines.push_back(line);
    }
    return lines;
}

bool all_tokens_moves(QStringView line)
{
    const auto tokens = split_blanks(line);
    // A line without tokens is refused explicitly, because all_of is true for an empty range.
    return !tokens.empty() && std::all_of(tokens.begin(), tokens.end(), is_move_view);
}

bool any_token_move(QStringView line)
{
    const auto tokens = split_blanks(line);
    return std::any_of(tokens.begin(), tokens.end(), is_move_view);
}

// The commented move lines of the page: the first block that gives moves.
// Lines inside `scramble_range` (where the page shows the scramble) are skipped.
void read_reconstruction_block(const HtmlDoc& doc, const std::vector<QStringView>& lines,
                               const TextRange& scramble_range, ParsedReplay& record)
{
    const QString scramble = record.scramble.simplified();
    bool in_block = false;
    for (QStringView line : lines) {
        bool ends = false;
        // The difference of the pointers is the line's position in the page text. This holds only
        // for lines made by page_lines from this same doc.text, and only while that string is not
        // modified.
        if (scramble_range.contains(line.data() - doc.text.constData())) {
            continue;
        } else if (is_page_statistics_line(line) || is_address_line(line)) {
            // The same kind of line has two meanings: before a block it is noise, inside one it
            // marks the end.
            if (!in_block)
                continue;
            ends = true;
        } else if (is_filler_line(line)) {
            continue;
        } else if (line.contains(QLatin1String("//"))) {
            // A remark opens the block, and a commented line is accepted even without any moves.
            // Lines without a remark need at least one move to continue it.
            in_block = true;
            parse_move_line(line, record, record.puzzle_type);
        } else if (in_block) {
            if (any_token_move(line))
                parse_move_line(line, record, record.puzzle_type);
            else
                ends = true;
        } else if (all_tokens_moves(line) && line.toString().simplified() != scramble) {
            // A line of bare moves may open the block unless it equals the scramble. That
            // comparison matters when the scramble came from an attribute, where no text range was
            // recorded to skip it by.
            in_block = true;
            parse_move_line(line, record, record.puzzle_type);
        }
        if (ends) {
            // A block that gave no moves is not the solution, so the search goes on with the lines
            // after it.
            if (!record.moves.empty())
                return;
            in_block = false;
        }
    }
}

// The move characters a scramble after "Scramble:" is written with.
bool is_scramble_char(QChar c)
{
    if (is_face_letter(c) || is_digit(c) || is_prime(c))
        return true;
    // The line break is not in this set, and each tag leaves one in the page text, so a scramble
    // ends at the next tag.
    return in_set(c, "wxyzMESmes \t(),/-");
}

// The move text after "Scramble:" (and the tag that closes the label), and
// where it lies.
QString scramble_after_label(const QString& text, TextRange& range)
{
    const QLatin1String label("scramble:");
    const qsizetype n = text.size();
    for (qsizetype at = text.indexOf(label, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(label, at + label.size(), Qt::CaseInsensitive)) {
        qsizetype p = at + label.size();
        // Up to 200 blanks are skipped, line breaks included, because the tag that closes the
        // label leaves one before the moves.
        const qsizetype skip_limit = std::min(n, p + 200);
        while (p < skip_limit && is_blank(text.at(p)))
            ++p;
        const qsizetype start = p;
        const qsizetype limit = std::min(n, start + MAX_SCRAMBLE_SCAN);
        while (p < limit && is_scramble_char(text.at(p)))
            ++p;
        QStringView found = QStringView(text).mid(start, p - start);
        // In "R U R' Filters" the scan accepts the F and stops at the i, leaving "R U R' F". A
        // letter at the stop shows that a word was cut, so the text goes back to its last blank:
        // "R U R'".
        if (p < n && text.at(p).isLetterOrNumber()) {
            // Stopped inside a word: drop its beginning.
            const qsizetype last_blank = found.lastIndexOf(QLatin1Char(' '));
            found = last_blank < 0 ? QStringView() : found.left(last_blank);
        }
        const QString scramble = found.toString().simplified();
        if (!scramble.isEmpty()) {
            // Runs from the label to the last character kept, so read_reconstruction_block passes
            // over both the label's line and the scramble.
            range = {at, start + found.size()};
            return scramble;
        }
    }
    return {};
}

// "TPS: 7.85" / "Method: CFOP": the value after a label word, across line breaks.
QString value_after_word(const QString& text, QLatin1String word, bool number)
{
    const qsizetype n = text.size();
    for (qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(word, at + 1, Qt::CaseInsensitive)) {
        qsizetype p = at + word.size();
        // A letter on either side means the word is part of a longer one: the "TPS" in "STPS" is
        // not taken.
        if ((at > 0 && text.at(at - 1).isLetter()) || (p < n && text.at(p).isLetter()))
            continue;
        const qsizetype limit = std::min(n, p + 50);
        while (p < limit && is_blank(text.at(p)))
            ++p;
        // The colon is optional, and blanks before and after it may include line breaks, so a
        // label and its value may sit in neighbouring elements. Blanks and colon together may take
        // 50 characters.
        if (p < limit && text.at(p) == QLatin1Char(':'))
            ++p;
        while (p < limit && is_blank(text.at(p)))
            ++p;
        const qsizetype start = p;
        const qsizetype end_limit = std::min(n, start + 100);
        if (number) {
            while (p < end_limit && (is_digit(text.at(p)) || text.at(p) == QLatin1Char('.')))
                ++p;
        } else {
            while (p < end_limit &&
                   (text.at(p).isLetterOrNumber() || text.at(p) == QLatin1Char('-') ||
                    text.at(p) == QLatin1Char('_')))
                ++p;
        }
        // An occurrence without a usable value, such as "TPS: n/a" when a number is wanted, is
        // passed over for the next one.
        if (p > start)
            return text.mid(start, p - start);
    }
    return {};
}

bool is_navigation_line(QStringView line)
{
    // Menu and filter words of reconstruction pages, compared as prefixes. They are used solely to
    // thin out the lines for the plain text fallback in parse_page.
    static const QLatin1String words[] = {
        QLatin1String("Home"),     QLatin1String("reconstructions"),
        QLatin1String("algs"),     QLatin1String("about"),
        QLatin1String("faq"),      QLatin1String("Filters"),
        QLatin1String("Official"), QLatin1String("Unofficial"),
        QLatin1String("oll"),      QLatin1String("pll"),
        QLatin1String("loading")};
    for (QLatin1String word : words) {
        if (starts_with_ci(line, word))
            return true;
    }
    return false;
}

std::optional<ParsedReplay> parse_page(const QString& html, const QString& url)
{
    // `doc` holds views into `html`, and `lines` further down holds views into doc.text, so both
    // must stay unchanged until the function returns. The order matters as well: the scramble
    // comes before the moves, because it can settle the puzzle and its place must be skipped.
    const HtmlDoc doc = scan_html(html);
    ParsedReplay record;
    record.source_url = url;
    NamedPuzzle named;

    for (size_t k = 0; k < doc.tags.size(); ++k) {
        const HtmlTag& tag = doc.tags[k];
        if (tag.name != QLatin1String("title") || tag.closing)
            continue;
        const QString title = element_text(doc, k).simplified();
        if (title.size() <= MAX_HEADER_LINE) {
            if (const auto header = match_header(title)) {
                record.cuber_name = header->name;
                record.total_time_ms = header->ms;
                // Kept apart from the record, since the scramble is examined first; it is applied
                // near the end, and only if the record still says cube.
                named = puzzle_named_in(header->rest.toLower());
            }
        }
        // Only the first title counts, whether or not it could be read as a header.
        break;
    }

    for (const HtmlTag& tag : doc.tags) {
        if (tag.name != QLatin1String("meta"))
            continue;
        // The key is accepted under `property` as well as under `name`, since pages write it
        // either way.
        const auto property = attribute(tag.attributes, QLatin1String("property"));
        const auto name = attribute(tag.attributes, QLatin1String("name"));
        const QLatin1String og("og:description");
        if (!(property && property->compare(og, Qt::CaseInsensitive) == 0) &&
            !(name && name->compare(og, Qt::CaseInsensitive) == 0))
            continue;
        const QString content =
            attribute(tag.attributes, QLatin1String("content")).value_or(QString());
        for (qsizetype at = content.indexOf(QLatin1String("at "), 0, Qt::CaseInsensitive); at >= 0;
             at = content.indexOf(QLatin1String("at "), at + 1, Qt::CaseInsensitive)) {
            // "at " must begin a word, so the end of "that " is passed over. The competition is
            // the text after it up to the next hyphen.
            if (at > 0 && content.at(at - 1).isLetterOrNumber())
                continue;
            QString competition = content.mid(at + 3);
            const qsizetype hyphen = competition.indexOf(QLatin1Char('-'));
            if (hyphen >= 0)
                competition.truncate(hyphen);
            record.competition = competition.simplified();
            break;
        }
        break;
    }

    // Searches the raw HTML, not the page text, so a date that stands only in a script or an
    // attribute is found as well.
    if (const auto dates = find_dates(html, true); !dates.empty())
        record.date = dates.front().text;

    TextRange scramble_range;
    int tries = 0;
    for (size_t k = 0; k < doc.tags.size() && record.scramble.isEmpty(); ++k) {
        const HtmlTag& tag = doc.tags[k];
        if (tag.closing)
            continue;
        // An attribute is preferred to the text of the same element, as it needs no cleaning. It
        // leaves scramble_range empty, having no place in the page text.
        if (const auto value = attribute(tag.attributes, QLatin1String("data-scramble")))
            record.scramble = value->simplified();
        if (record.scramble.isEmpty() && has_class(tag, QLatin1String("scramble")) &&
            tries++ < MAX_ELEMENT_TRIES) {
            scramble_range = element_range(doc, k);
            QString text =
                doc.text.mid(scramble_range.start, scramble_range.end - scramble_range.start);
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            record.scramble = text.simplified();
        }
    }
    if (record.scramble.isEmpty())
        record.scramble = scramble_after_label(doc.text, scramble_range);
    // Has to happen before the moves are read, since parse_move_line chooses the Square-1 reading
    // by the record's type.
    if (is_square1_scramble(record.scramble))
        set_puzzle(record, {QStringLiteral("square1"), -1});

    const auto lines = page_lines(doc.text);
    read_reconstruction_block(doc, lines, scramble_range, record);

    // Second attempt, for pages whose solution forms no recognisable block of lines: the first
    // element with one of three class names, or failing that the first "pre" element.
    if (record.moves.empty()) {
        std::optional<size_t> chosen;
        for (size_t k = 0; k < doc.tags.size() && !chosen; ++k) {
            const HtmlTag& tag = doc.tags[k];
            if (!tag.closing && (has_class(tag, QLatin1String("reconstruction")) ||
                                 has_class(tag, QLatin1String("moves")) ||
                                 has_class(tag, QLatin1String("solution"))))
                chosen = k;
        }
        for (size_t k = 0; k < doc.tags.size() && !chosen; ++k) {
            if (!doc.tags[k].closing && doc.tags[k].name == QLatin1String("pre"))
                chosen = k;
        }
        if (chosen) {
            // Needs a variable of its own, because page_lines returns views into it.
            const QString block = element_text(doc, *chosen);
            for (QStringView line : page_lines(block)) {
                if (!is_page_statistics_line(line) && !is_address_line(line) &&
                    !is_filler_line(line))
                    parse_move_line(line, record, record.puzzle_type);
            }
        }
    }

    const QString tps = value_after_word(doc.text, QLatin1String("TPS"), true);
    bool tps_ok = false;
    const double tps_value = tps.toDouble(&tps_ok);
    const QString method = value_after_word(doc.text, QLatin1String("Method"), false);

    if (record.scramble.isEmpty() || record.moves.empty()) {
        // What the page scan gathered so far is given up here: the remaining lines are read as
        // plain text, and the result takes over just the address, the TPS and, if it has none, the
        // method.
        QStringList kept;
        for (QStringView line : lines) {
            if (!is_navigation_line(line) && !is_page_statistics_line(line) &&
                !is_address_line(line) && !is_filler_line(line))
                kept.append(line.toString());
        }
        auto parsed = ReplayDataParser::parse(kept.join(QLatin1Char('\n')));
        if (!parsed) {
            console::print(QStringLiteral("Reconstruction Error: no reconstruction found in ") +
                           url);
            return std::nullopt;
        }
        parsed->source_url = url;
        if (tps_ok)
            parsed->tps = tps_value;
        if (parsed->method.isEmpty())
            parsed->method = method;
        return parsed;
    }

    if (tps_ok)
        record.tps = tps_value;
    record.method = method;
    if (record.puzzle_type == QLatin1String("cube")) {
        // A puzzle named in the title wins over the moves, as R, U, L and B alone would read as a
        // Skewb.
        if (!named.type.isEmpty()) {
            set_puzzle(record, named);
        } else {
            const QStringList scramble_tokens = to_list(split_blanks(record.scramble));
            const QString detected =
                ReplayDataParser::_detect_puzzle_type_from_moves(scramble_tokens);
            if (detected == QLatin1String("skewb"))
                set_puzzle(record, {detected, -2});
            else
                record.cube_size = ReplayDataParser::_detect_cube_size_from_moves(
                    scramble_tokens + move_texts(record));
        }
    }
    if (record.cuber_name.isEmpty())
        record.cuber_name = QStringLiteral("reco_") + now_text();
    if (record.competition.isEmpty())
        record.competition = record.date.isEmpty() ? today_text() : record.date;
    return record;
}

// Candidate moves of a token written without blanks: "3d'd'" gives 3d' and d'.
QStringList split_candidates(QStringView token)
{
    QStringList candidates;
    const qsizetype n = token.size();
    qsizetype i = 0;
    auto is_candidate_letter = [](QChar c) { return in_set(c, "UDLRFBudlrfbMESxyz"); };
    while (i < n) {
        qsizetype p = i;
        while (p < n && is_digit(token.at(p)))
            ++p;
        // A layer range such as "2-3Rw" is taken whole. If no letter follows the second number,
        // `p` stays on the hyphen and the next test rejects the token.
        if (p < n && token.at(p) == QLatin1Char('-')) {
            qsizetype q = p + 1;
            while (q < n && is_digit(token.at(q)))
                ++q;
            if (q < n && is_candidate_letter(token.at(q)))
                p = q;
        }
        if (p >= n || !is_candidate_letter(token.at(p)))
            return {}; // a character no candidate covers
        ++p;
        if (p < n && token.at(p) == QLatin1Char('w'))
            ++p;
        if (p < n && is_prime(token.at(p)))
            ++p;
        // A 2 or 3 goes to the move before it: "R3U" gives R3 and U, not R and 3U. With the prime
        // tests on both sides, "R2'" and "R'2" are each one move.
        if (p < n && (token.at(p) == QLatin1Char('2') || token.at(p) == QLatin1Char('3')))
            ++p;
        if (p < n && is_prime(token.at(p)))
            ++p;
        candidates.append(token.mid(i, p - i).toString());
        i = p;
    }
    return candidates;
}

bool is_token_char(QChar c)
{
    // Brackets, commas and slashes are not part of a token, so "RU" inside "(RU)" stands alone.
    // This matches detect_concatenated_moves, which strips the brackets before it reports a token.
    return c.isLetterOrNumber() || is_prime(c) || c == QLatin1Char('-');
}

} // namespace

// ---------------------------------------------------------------- public

bool ReplayDataParser::_is_move(const QString& token, const QString& puzzle_type)
{
    Q_UNUSED(puzzle_type); // every puzzle's text shares one token grammar
    return is_move_view(token);
}

QString ReplayDataParser::_stage_of_comment(const QString& comment)
{
    // The first hit wins, so a longer name must be tested before a shorter one it contains:
    // "xcross" before "cross", "1st pair" before "pair", and "ll" after all names that end in it.
    // New stages have to be placed by the same rule.
    const QString c = comment.toLower();
    auto has = [&c](const char* word) { return c.contains(QLatin1String(word)); };
    if (has("inspection") || has("insp"))
        return QStringLiteral("inspection");
    if (has("xcross") || has("x-cross"))
        return QStringLiteral("xcross");
    if (has("cross"))
        return QStringLiteral("cross");
    if (has("1st pair") || has("first pair"))
        return QStringLiteral("f2l_1");
    if (has("2nd pair") || has("second pair"))
        return QStringLiteral("f2l_2");
    if (has("3rd pair") || has("third pair"))
        return QStringLiteral("f2l_3");
    if (has("4th pair") || has("fourth pair") || has("last pair"))
        return QStringLiteral("f2l_4");
    if (has("pair") || has("f2l"))
        return QStringLiteral("f2l");
    if (has("zbls") || has("ols"))
        return QStringLiteral("ols");
    // Matches anywhere in the remark, so "COLL" is filed under oll as well.
    if (has("oll"))
        return QStringLiteral("oll");
    if (has("zbll"))
        return QStringLiteral("zbll");
    if (has("pll"))
        return QStringLiteral("pll");
    if (has("ll"))
        return QStringLiteral("ll");
    // Also the answer for an empty remark, so a move line without "//" gets this stage.
    return QStringLiteral("solve");
}

QString ReplayDataParser::_detect_puzzle_type_from_moves(const QStringList& tokens)
{
    // An empty result means that at least one token is no move, or that there are none; callers
    // use it to recognise a scramble. The tests go from the narrowest notation to the widest,
    // since Skewb moves are valid cube moves too.
    if (tokens.isEmpty())
        return {};
    bool slash = false;
    bool pair = false;
    for (const QString& token : tokens) {
        const QStringView t = QStringView(token).trimmed();
        slash = slash || t == QLatin1String("/") || t == QLatin1String("/'");
        pair = pair || looks_like_pair(t);
    }
    // Both signs are required: a slash alone or a pair alone does not make a Square-1.
    if (slash && pair)
        return QStringLiteral("square1");

    bool skewb = true;
    bool face_turn = false;
    for (const QString& token : tokens) {
        if (!is_skewb_form(token, face_turn)) {
            skewb = false;
            break;
        }
    }
    // Rotations fit either puzzle, so without at least one turn of R, U, L or B the tokens are
    // left to the cube test.
    if (skewb && face_turn)
        return QStringLiteral("skewb");
    for (const QString& token : tokens) {
        if (!is_move_view(token))
            return {};
    }
    return QStringLiteral("cube");
}

int ReplayDataParser::_detect_cube_size_from_moves(const QStringList& tokens)
{
    // Starts at 3 and can only grow, so moves alone never yield a smaller cube; a 2x2 has to be
    // named in a header.
    int size = 3;
    for (const QString& token : tokens) {
        const QStringView core = strip_brackets(QStringView(token).trimmed());
        if (core.isEmpty() || !is_move_view(core))
            continue;
        const ParsedMove move = NxNCubeModel::parse_move(core.toString());
        if (!move.is_move())
            continue;
        // A layer k needs a cube of k + 1: layer N would turn the whole cube.
        int needed = 0;
        // A range that ends at layer 3 needs a cube of 4. Kinds of move not handled here leave
        // `needed` at 0 and so do not affect the size.
        if (move.depth == ParsedMove::LAYER_RANGE)
            needed = move.last_layer + 1;
        else if (move.depth >= 1)
            needed = move.depth + 1;
        else if (move.depth == ParsedMove::INNER_SLICES)
            needed = 3;
        // Capped at 7, so a large layer number in the text cannot ask for a bigger cube.
        size = std::max(size, std::min(needed, 7));
    }
    return std::min(size, 7);
}

std::optional<ParsedReplay> ReplayDataParser::parse(const QString& text)
{
    try {
        const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
        ParsedReplay record;
        ParseState state;
        // The strict form goes first. When it declines, it may have filled name, time and path in
        // `record`, and the call below continues with them.
        if (auto short_form = parse_short_form(lines, record, state))
            return short_form;
        return parse_general_form(lines, record, state);
    } catch (const std::exception& e) {
        console::print(QStringLiteral("Reconstruction Error: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

QList<QPair<QString, QString>> ReplayDataParser::detect_concatenated_moves(const QString& text)
{
    QList<QPair<QString, QString>> found;
    QSet<QString> reported;
    bool after_scramble = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QStringView line = before_comment(QStringView(raw).trimmed());
        const auto tokens = split_blanks(line);
        if (!after_scramble) {
            // Tokens before this point are only counted. The first line with at least five tokens,
            // seven in ten of them moves, is taken as the scramble: 4 of 5 pass (40 >= 35), 3 of 5
            // do not (30 < 35). That line is not itself searched for joined moves.
            const auto passing = std::count_if(tokens.begin(), tokens.end(), [](QStringView t) {
                return is_move_view(strip_brackets(t));
            });
            after_scramble =
                tokens.size() >= 5 && passing * 10 >= static_cast<qsizetype>(tokens.size()) * 7;
            continue;
        }
        for (QStringView raw_token : tokens) {
            const QStringView token = strip_brackets(raw_token);
            if (token.isEmpty() || is_move_view(token))
                continue;
            const QString written = token.toString();
            // Each spelling is reported once, which is enough because fix_concatenated_moves
            // replaces every whole occurrence.
            if (reported.contains(written))
                continue;
            const QStringList candidates = split_candidates(token);
            // A single candidate would suggest the token itself, and an empty list means that it
            // cannot be split. Each piece must also be a move on its own: "RU'" passes as "R U'".
            if (candidates.size() < 2 ||
                !std::all_of(candidates.begin(), candidates.end(),
                             [](const QString& c) { return is_move_view(c); }))
                continue;
            reported.insert(written);
            found.append({written, candidates.join(QLatin1Char(' '))});
        }
    }
    return found;
}

QString ReplayDataParser::fix_concatenated_moves(const QString& text,
                                                 const QList<QPair<QString, QString>>& pairs)
{
    // Whole tokens only: "RU" must not be split inside "RUR'".
    QString result = text;
    for (const auto& [token, replacement] : pairs) {
        if (token.isEmpty())
            continue;
        // The result is built in a new string, so an inserted replacement is not searched again in
        // the same pass. The next pair then works on the text this one produced.
        QString out;
        out.reserve(result.size());
        qsizetype from = 0;
        for (qsizetype at = result.indexOf(token); at >= 0; at = result.indexOf(token, from)) {
            const qsizetype end = at + token.size();
            // The neighbours are checked on both sides: in "RUR'" the R behind "RU" is a token
            // character, so that occurrence is copied unchanged.
            const bool whole = (at == 0 || !is_token_char(result.at(at - 1))) &&
                               (end == result.size() || !is_token_char(result.at(end)));
            out.append(QStringView(result).mid(from, at - from));
            out.append(whole ? replacement : token);
            // Both cases continue behind the occurrence, so the search moves forward even when
            // nothing was replaced.
            from = end;
        }
        out.append(QStringView(result).mid(from));
        result = out;
    }
    return result;
}

std::optional<ParsedReplay> ReplayDataParser::parse_reconstruction_page(const QString& html,
                                                                        const QString& url)
{
    try {
        return parse_page(html, url);
    } catch (const std::exception& e) {
        // A standard exception ends here as a console line and an empty result, so callers have
        // one kind of failure to handle, the same as with parse.
        console::print(QStringLiteral("Reconstruction Error: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}
