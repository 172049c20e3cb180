#pragma once

#include <QString>

#include <functional>

class QObject;
class QTableView;

namespace column_widths {

// Remembers the widths of a table's first `columns` columns under `key` in the
// settings whenever the user drags one. Only a drag counts: layout passes
// resize the stretching last column too, and must not rewrite the settings
// file at start-up. `wanted` can refuse (another tab's view, a restore).
void remember_drags(QObject* context, QTableView* view, const QString& key, int columns,
                    std::function<bool()> wanted = {});

}  // namespace column_widths
