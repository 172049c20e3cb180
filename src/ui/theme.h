#pragma once

#include "ui/column_widths.h"

#include <QFontMetrics>
#include <QPalette>
#include <QString>
#include <QTableView>

namespace theme {

// The application's palette. Disabled texts are dimmed in both themes: set
// once for every group, a disabled entry read exactly like an enabled one.
inline QPalette application_palette(bool dark)
{
    QPalette palette;
    auto set = [&palette](QPalette::ColorRole role, const QColor& color) { palette.setColor(role, color); };
    set(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(245, 245, 245));
    set(QPalette::WindowText, dark ? Qt::white : Qt::black);
    set(QPalette::Base, dark ? QColor(15, 15, 15) : QColor(255, 255, 255));
    set(QPalette::AlternateBase, dark ? QColor(30, 30, 30) : QColor(240, 240, 240));
    set(QPalette::Text, dark ? Qt::white : Qt::black);
    set(QPalette::Button, dark ? QColor(50, 50, 50) : QColor(220, 220, 220));
    set(QPalette::ButtonText, dark ? Qt::white : Qt::black);
    set(QPalette::Highlight, QColor(0, 120, 215));
    set(QPalette::HighlightedText, Qt::white);
    // Readable hints ("New Session Name") on the dark base as well.
    set(QPalette::PlaceholderText, dark ? QColor(128, 128, 128) : QColor(140, 140, 140));
    const QColor dimmed = dark ? QColor(110, 110, 110) : QColor(150, 150, 150);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Button, dark ? QColor(40, 40, 40) : QColor(232, 232, 232));
    palette.setColor(QPalette::Disabled, QPalette::Base, dark ? QColor(25, 25, 25) : QColor(245, 245, 245));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, dimmed);
    // Fusion etches disabled menu texts with the light colour: none on the dark theme.
    palette.setColor(QPalette::Disabled, QPalette::Light, dark ? QColor(30, 30, 30) : Qt::white);
    return palette;
}

// The statistics documents (the statistics tab, Graphic Mode's summary, the
// timer screen's panel), as written into their HTML and style sheets.
struct DocumentColors
{
    const char* label;      // a row's name
    const char* value;      // a figure
    const char* heading;    // a table's heading, a hovered figure, "Loading..."
    const char* rule;       // the line under a heading
    const char* link;       // a figure that selects its solves
    const char* pane;       // behind the document
    const char* pane_text;  // text outside the tables
};

inline DocumentColors document_colors(bool dark)
{
    return dark ? DocumentColors{"#aaa", "#fff", "#00BCD4", "#444", "#fff", "#222", "white"}
                : DocumentColors{"#666", "#000", "#00796B", "#ccc", "#333", "white", "#333"};
}

// The heading of a calculation that failed, in both themes.
inline constexpr const char* DOCUMENT_ERROR = "red";

// The browser a statistics document is shown in.
inline QString document_pane_style(bool dark)
{
    const DocumentColors colors = document_colors(dark);
    return QStringLiteral("background: %1; padding: 5px; border: none; color: %2;")
        .arg(QLatin1String(colors.pane), QLatin1String(colors.pane_text));
}

// The timer screen's texts, as written into its style sheets.
struct TimerColors
{
    const char* time;              // the big time at rest and while running
    const char* scramble;
    const char* muted;             // the status line, the scramble's type, the reverse scramble
    const char* caption;           // the bar's captions and "Inspection Running"
    const char* input_background;  // the manual entry
    const char* input_text;
    const char* input_border;
};

inline TimerColors timer_colors(bool dark)
{
    return dark ? TimerColors{"white", "#DDD", "#888", "#AAA", "#333", "#FFF", "#666"}
                : TimerColors{"black", "#000", "#666", "#666", "#FFF", "#000", "#CCC"};
}

// Signals that read the same in both themes.
inline constexpr const char* INPUT_FOCUS = "#4CAF50";  // the manual entry's border while typing
inline constexpr const char* ALERT = "#FF5555";        // holding, inspection over, a failure to tell
inline constexpr const char* CAUTION = "#FFD700";      // inspection nearly over
inline constexpr const char* GO = "#00FF00";           // released: the solve starts

// The performance graph.
struct GraphColors
{
    QColor background;
    QColor text;
    QColor grid;
    QColor dots;
    QColor mean;
    QColor ao5;
    QColor ao12;
    QColor bars;
    QColor bar_edges;
};

inline GraphColors graph_colors(bool dark)
{
    return {dark ? QColor(30, 30, 30) : QColor(255, 255, 255),
            dark ? QColor(Qt::white) : QColor(Qt::black),
            dark ? QColor(80, 80, 80) : QColor(180, 180, 180),
            QColor(0, 188, 212),
            QColor(Qt::green),
            QColor(255, 50, 50),
            QColor(255, 165, 0),
            QColor(0, 188, 212, 200),
            QColor(Qt::black)};
}

// Black or white, whichever reads better on `background`.
inline QColor text_on(const QColor& background)
{
    // Relative luminance with the sRGB weights; the midpoint favours black.
    const double luminance = 0.2126 * background.redF() + 0.7152 * background.greenF() + 0.0722 * background.blueF();
    return luminance > 0.45 ? QColor(Qt::black) : QColor(Qt::white);
}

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

// The tab bar of the session tables: the selected tab stands out in both
// themes (left to the palette, it came out white on white on X11).
inline QString session_tabs_style(bool dark)
{
    const QString common = QStringLiteral(
        "QTabBar::scroller { width: 40px; }"
        "QTabBar::close-button { subcontrol-position: right; margin-left: 2px; }"
        "QTabBar::tab { padding: 4px 10px; margin-right: 1px; border-top-left-radius: 3px;"
        " border-top-right-radius: 3px; }");
    return common
           + (dark ? QStringLiteral(
                         "QTabWidget::pane { border: 1px solid #444; }"
                         "QTabBar::tab { background: #2b2b2b; color: #aaa; border: 1px solid #444; }"
                         "QTabBar::tab:selected { background: #0078d7; color: white; border-color: #0078d7; }"
                         "QTabBar::tab:hover:!selected { background: #383838; color: white; }")
                   : QStringLiteral(
                         "QTabWidget::pane { border: 1px solid #ccc; }"
                         "QTabBar::tab { background: #e6e6e6; color: #444; border: 1px solid #ccc; }"
                         "QTabBar::tab:selected { background: #0078d7; color: white; border-color: #0078d7; }"
                         "QTabBar::tab:hover:!selected { background: #f4f4f4; color: black; }"));
}

// Widens a column that is too narrow for `sample` (the longest date, the
// largest id); a wider column, the user's choice, stays.
inline void fit_column(QTableView* view, int column, const QString& sample)
{
    column_widths::at_least(view, column, view->fontMetrics().horizontalAdvance(sample) + 16);
}

inline const QString& longest_date()
{
    static const QString sample = QStringLiteral("2088-08-28 08:28:28");
    return sample;
}

}  // namespace theme
