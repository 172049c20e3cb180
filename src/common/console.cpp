#include "common/console.h"

#include <cstdio>
#include <mutex>

namespace console {

void print(const QString& line)
{
    // Workers print too; keep their lines whole.
    static std::mutex mutex;
    const QByteArray bytes = line.toUtf8();
    std::lock_guard lock(mutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace console
