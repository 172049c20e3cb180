#include "stats/period_filter.h"

#include <QDateTime>

#include <optional>

namespace period_filter {

namespace {

std::optional<QDateTime> parse_local(const QString& text)
{
    static const char* const formats[] = {"yyyy/M/d H:m:s", "yyyy-M-d H:m:s", "yyyy/M/d H:m",
                                          "yyyy-M-d H:m",   "yyyy/M/d",       "yyyy-M-d"};
    for (const char* format : formats) {
        QDateTime parsed = QDateTime::fromString(text, QString::fromLatin1(format));
        if (parsed.isValid())
            return parsed;
    }
    return std::nullopt;
}

}  // namespace

Period parse(const QString& start_text, const QString& end_text)
{
    Period period;
    const QString start = start_text.trimmed();
    const QString end = end_text.trimmed();
    if (!start.isEmpty()) {
        if (const auto parsed = parse_local(start))
            period.start = static_cast<double>(parsed->toMSecsSinceEpoch()) / 1000.0;
        else
            period.errors << QStringLiteral("Start: '%1'").arg(start);
    }
    if (!end.isEmpty()) {
        if (auto parsed = parse_local(end)) {
            if (end.size() <= 10)
                parsed->setTime(QTime(23, 59, 59));
            // Inclusive: the whole last second (the whole day for a date alone).
            period.end = static_cast<double>(parsed->toSecsSinceEpoch()) + 0.999999;
        } else {
            period.errors << QStringLiteral("End: '%1'").arg(end);
        }
    }
    return period;
}

}  // namespace period_filter
