/*
 * Turns typed text into milliseconds and a penalty. parse_entry() takes off the DNF or "+" marking
 * and passes the rest to parse_time(), which chooses a reading by colon, decimal point or bare
 * digits.
 */
#include "timer/typed_time.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace typed_time {

std::optional<int64_t> parse_time(const QString& raw, int decimal_digits)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+$"));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    double seconds = 0;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QString minutes = text.left(colon).trimmed();
        const QString rest = text.mid(colon + 1).trimmed();
        if (!integer.match(minutes).hasMatch() || !decimal.match(rest).hasMatch())
            return std::nullopt;
        // "1:30.55" gives 60 + 30.55 = 90.55 s, so 90550 ms.
        seconds = minutes.toDouble() * 60.0 + rest.toDouble();
    } else if (text.contains(QLatin1Char('.'))) {
        if (!decimal.match(text).hasMatch())
            return std::nullopt;
        seconds = text.toDouble();
    } else if (digits.match(text).hasMatch()) {
        // Anything but 3 counts as two decimals.
        const int d = decimal_digits == 3 ? 3 : 2;
        bool ok = false;
        const qulonglong n = text.toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        // "355" with two decimals is 3 + 55/100 = 3.55 s; with three it is 0.355 s.
        const qulonglong scale = d == 3 ? 1000 : 100;
        seconds = static_cast<double>(n / scale) + static_cast<double>(n % scale) / static_cast<double>(scale);
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(seconds))
        return std::nullopt;
    // Kept within what a millisecond count can hold; the caller refuses the huge ones.
    return static_cast<int64_t>(std::llround(std::clamp(seconds * 1000.0, -9.0e18, 9.0e18)));
}

Entry parse_entry(const QString& raw, int decimal_digits)
{
    static const QRegularExpression dnf(QStringLiteral("^dnf\\s*(?:\\((.*)\\))?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QString text = raw.trimmed();
    if (const QRegularExpressionMatch match = dnf.match(text); match.hasMatch()) {
        // Bare "DNF" gives 0 ms, while "DNF()" captures an empty text and so has no time.
        if (!match.hasCaptured(1))
            return {0, Penalty::DNF};
        return {parse_time(match.captured(1), decimal_digits), Penalty::DNF};
    }
    // "12.34+" gives 12340 ms and PLUS_2; the two seconds are not added here.
    if (text.endsWith(QLatin1Char('+')))
        return {parse_time(text.chopped(1), decimal_digits), Penalty::PLUS_2};
    return {parse_time(text, decimal_digits), Penalty::NONE};
}

}  // namespace typed_time
