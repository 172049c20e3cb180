#pragma once

#include <QList>
#include <QString>

#include <functional>

class QObject;
class QTableView;

namespace column_widths {

// The least a column is narrowed to when stored widths do not fit the view,
// and what the stretching last column keeps.
inline constexpr int MIN_CLAMPED = 60;

// Remembers the widths of a table's first `columns` columns under `key` in the
// settings whenever the user drags one. Only a drag counts: layout passes
// resize the stretching last column too, and must not rewrite the settings
// file at start-up. `wanted` can refuse (another tab's view, a restore).
void remember_drags(QObject* context, QTableView* view, const QString& key, int columns,
                    std::function<bool()> wanted = {});

// Gives the first widths.size() columns these widths, kept inside the view:
// widths stored at a wide window would otherwise bring a horizontal scroll bar
// to a normal one. When they need more room than the view has, the widest
// give way (never below MIN_CLAMPED) and take their width back as the view
// grows. A drag makes the dragged widths the new ones.
void restore(QTableView* view, const QList<int>& widths);

// A column at least this wide whatever the clamping does (a date, an id).
void at_least(QTableView* view, int column, int width);

}  // namespace column_widths
