#pragma once

#include <QString>

namespace console {

// Background and storage failures are reported on standard output and work goes on.
void print(const QString& line);

}  // namespace console
