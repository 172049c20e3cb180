#pragma once

// The process's memory as Linux reports it, for the benchmarks' peak figures.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

namespace bench {

// kB of a field of /proc/self/status ("VmHWM", "VmRSS").
inline int64_t status_kb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Starts the peak anew, so it tells the operation's own peak, not the set-up's.
inline void reset_peak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

}  // namespace bench
