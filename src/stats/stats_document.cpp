/*
 * Builds the HTML of the statistics views from figures computed elsewhere; no figure is calculated
 * or kept here. document() and summary() share tables(), which walks the catalogue and asks a
 * callback for each cell, so they differ in the statistics they take and in whether a figure is a
 * link. render() chooses between document() and a short message by the run's outcome, while
 * panel() writes its own markup from a ready list of figures.
 */
#include "stats/stats_document.h"

#include "ui/theme.h"

namespace {

using stat_catalogue::Stat;

QString colour(const char* name)
{
    return QString::fromLatin1(name);
}

// The document's rules; the hover rule only where figures are links.
QString document_style(bool dark, bool with_links)
{
    const theme::DocumentColors c = theme::document_colors(dark);
    // A figure's link carries its colour and text-decoration inline, and inline style outranks a
    // stylesheet rule, so the hover rule needs !important to show.
    const QString links = with_links ? QStringLiteral("a:hover { color: %1 !important;"
                                                      " text-decoration: underline !important; }")
                                           .arg(colour(c.heading))
                                     : QString();
    return QStringLiteral("<style>"
                          "th { text-align: left; color: %1; padding-right: 15px;"
                          " font-weight: normal; }"
                          "td { text-align: right; font-weight: bold; color: %2; }"
                          "h3 { margin: 5px 0px; color: %3; border-bottom: 1px solid %4; }"
                          "table { margin-bottom: 10px; }"
                          "%5"
                          "</style>")
        .arg(colour(c.label), colour(c.value), colour(c.heading), colour(c.rule), links);
}

// Both strings go in as they are, so a cell may hold a link and its callback does the escaping.
// One arg() call fills them in a single pass, so a %2 inside a label is not taken for a
// placeholder.
QString row(const QString& label, const QString& cell)
{
    return QStringLiteral("<tr><th>%1</th><td>%2</td></tr>").arg(label, cell);
}

QString table(const QString& heading, const QString& rows)
{
    return QStringLiteral("<h3>%1</h3><table cellspacing=\"0\" cellpadding=\"0\">%2</table>")
        .arg(heading, rows);
}

// The catalogue's statistics that `include` takes, in three tables: the whole
// list's figures, the windows with a best as "current / best", the windows
// without. `cell` writes one figure by its name; an empty table is left out.
template <class Include, class Cell> QString tables(int64_t solve_count, Include include, Cell cell)
{
    // Rows are gathered per table in one walk, so the catalogue's order holds inside each table
    // however the kinds are mixed.
    QString stats, averages, means;
    for (const Stat& stat : stat_catalogue::STATS) {
        if (!include(stat))
            continue;
        const QString name = stat.label();
        // With a best, the row takes two cells: an Ao12 of 11.40 whose best is 10.88 reads "11.40
        // / 10.88". The filter was asked about the statistic alone, so its best comes along
        // without a check of its own.
        if (!stat.windowed())
            stats += row(name, cell(name));
        else if (stat.has_best())
            averages += row(name, cell(name) + QStringLiteral(" / ") + cell(stat.best_label()));
        else
            means += row(name, cell(name));
    }
    QString html;
    // The pairs copy the row strings, so this list has to come after the walk; its order is the
    // order of the tables in the document.
    for (const auto& [heading, rows] :
         {std::pair{QStringLiteral("Stats (%1)").arg(solve_count), stats},
          std::pair{QStringLiteral("Averages (Cur / Best)"), averages},
          std::pair{QStringLiteral("Big Means (Cur)"), means}}) {
        if (!rows.isEmpty())
            html += table(heading, rows);
    }
    return html;
}

} // namespace

QString StatsDocument::render(const StatsRunResult& result, bool dark)
{
    switch (result.message) {
    case RunMessage::None: break;
    case RunMessage::NoDatabase: return QStringLiteral("<h3>No Database</h3>");
    case RunMessage::NoData: return no_data();
    case RunMessage::Error:
        return QStringLiteral("<h3 style='color: %1;'>Error</h3><p>")
                   .arg(colour(theme::DOCUMENT_ERROR)) +
               result.error + QStringLiteral("</p>");
    }
    return document(result.solve_count, result.texts, dark);
}

QString StatsDocument::document(int64_t solve_count, const QMap<QString, QString>& texts, bool dark)
{
    if (solve_count == 0)
        return no_data();
    const QString link_colour = colour(theme::document_colors(dark).link);
    // The target is the bare name, so the statistics tab can look the figure up as is.
    const auto link = [&](const QString& name) {
        // Called once for the current figure and once for its best, so the two halves of a cell
        // are separate links. Name and text are both escaped, as one lands in an attribute and the
        // other in the body.
        return QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none;\">%3</a>")
            .arg(name.toHtmlEscaped(), link_colour,
                 texts.value(name, QStringLiteral("-")).toHtmlEscaped());
    };
    const auto every = [](const Stat&) { return true; };
    return document_style(dark, true) + tables(solve_count, every, link);
}

QString StatsDocument::summary(int64_t solve_count, const QMap<QString, QString>& texts, bool dark)
{
    if (solve_count == 0)
        return QStringLiteral("<p>No solves recorded.</p>");
    // Figures are plain text here: nothing to click.
    const auto text = [&](const QString& name) {
        return texts.value(name, QStringLiteral("-")).toHtmlEscaped();
    };
    const auto graphic = [](const Stat& stat) { return stat.shows(stat_catalogue::GRAPHIC); };
    return document_style(dark, false) + tables(solve_count, graphic, text);
}

QString StatsDocument::panel(const QString& title_suffix,
                             const std::vector<stat_catalogue::Figure>& figures, int64_t shown,
                             int64_t counted, bool dark)
{
    // The panel's own rules: its table keeps the label's spacing.
    const theme::DocumentColors c = theme::document_colors(dark);
    QString html =
        QStringLiteral(
            "<style>th { text-align: left; font-weight: normal; padding-right: 15px; color: %1; }"
            " td { text-align: right; font-weight: bold; color: %2; }"
            " h3 { margin-top: 5px; margin-bottom: 5px; color: %3; border-bottom: 1px solid %4; }"
            " table { margin-bottom: 10px; }</style>")
            .arg(colour(c.label), colour(c.value), colour(c.heading), colour(c.rule));
    // The suffix follows the word directly, so a caller wanting a gap puts the space in it. The
    // table opened here stays open until the last figure is in.
    html += QStringLiteral("<h3>Stats%1</h3><table>").arg(title_suffix);
    // With 1000 shown and 25000 counted, the panel has 1000 beside Solves and "(of 25000)" below
    // it; with equal counts the second line is left out.
    html += QStringLiteral("<tr><th>Solves</th><td>%1</td></tr>").arg(shown);
    // The whole count gets a line of its own, so no figure is pushed out of the narrow pane.
    if (shown != counted)
        html +=
            QStringLiteral("<tr><td colspan=\"2\" style=\"font-weight: normal;\">(of %1)</td></tr>")
                .arg(counted);
    for (const stat_catalogue::Figure& figure : figures)
        html += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>").arg(figure.name, figure.text);
    html += QStringLiteral("</table>");
    return html;
}

QString StatsDocument::empty_panel(const QString& title_suffix)
{
    return QStringLiteral("<h3>Stats%1</h3><p>No Data</p>").arg(title_suffix);
}

QString StatsDocument::no_data()
{
    return QStringLiteral("<h3>No Data</h3>");
}

QString StatsDocument::loading()
{
    return QStringLiteral("<h3>Loading...</h3>");
}

QString StatsDocument::loading(bool dark)
{
    // The colour is set inline because this string has no style block to take it from.
    return QStringLiteral("<h3 style='color: %1;'>Loading...</h3>")
        .arg(colour(theme::document_colors(dark).heading));
}
