#pragma once

#include <QString>

namespace theme {

// Every solve table (session tables, statistics logs) looks the same. No item
// text colour is set, so the models' DNF and +2 colours show through.
inline QString solve_table_style(bool dark)
{
    return dark ? QStringLiteral(
                      "QTableView { background-color: #1e1e1e; color: white; gridline-color: #444; }"
                      "QTableView::item:selected { background-color: #0078d7; color: white; }"
                      "QHeaderView::section { background-color: #333; color: white; border: 1px solid #444; }")
                : QStringLiteral(
                      "QTableView { background-color: white; color: black; gridline-color: #ccc; }"
                      "QTableView::item:selected { background-color: #0078d7; color: white; }"
                      "QHeaderView::section { background-color: #f0f0f0; color: black; border: 1px solid #ccc; }");
}

}  // namespace theme
