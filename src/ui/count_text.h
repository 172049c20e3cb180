#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

// Counts as the tools write them in both languages.
namespace count_text {

// "1,234,567": English grouping in both languages, as the tools' texts mix them.
inline QString with_separators(int64_t value)
{
    return QLocale(QLocale::English).toString(static_cast<qlonglong>(value));
}

// "1 solve / 1件", "1,234 solves / 1,234件".
inline QString solves(int64_t count)
{
    return QStringLiteral("%1 %2 / %1件")
        .arg(with_separators(count), count == 1 ? QStringLiteral("solve") : QStringLiteral("solves"));
}

}  // namespace count_text
