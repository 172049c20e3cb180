#pragma once

// The "Filter Period" texts of the statistics pages read as dates. No
// widgets, so the parser is tested and fuzzed on its own.
#include <QString>
#include <QStringList>

#include <limits>

namespace period_filter {

struct Period
{
    double start = 0;
    double end = std::numeric_limits<double>::infinity();
    QStringList errors;  // "Start: 'text'" for each text that is no date
};

// Local dates "yyyy/M/d" or "yyyy-M-d", with "H:m" or "H:m:s" or alone; an
// empty text leaves that end open, and the end is inclusive (its whole day
// when only a date is given).
Period parse(const QString& start_text, const QString& end_text);

}  // namespace period_filter
