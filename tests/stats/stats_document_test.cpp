// The statistics documents take every colour from the theme: each document
// shows its theme's colours and no colour of its own.
#include "stats/stat_catalogue.h"
#include "stats/stats_document.h"
#include "ui/theme.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Role = const char* theme::DocumentColors::*;

QMap<QString, QString> every_figure()
{
    QMap<QString, QString> texts;
    for (const stat_catalogue::Stat& stat : stat_catalogue::STATS) {
        texts[stat.label()] = QStringLiteral("12.34");
        if (stat.has_best())
            texts[stat.best_label()] = QStringLiteral("9.87");
    }
    return texts;
}

std::vector<SolveData> solves(int count)
{
    std::vector<SolveData> list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        list[i].id = i + 1;
        list[i].time_ms = 9000 + (i * 373) % 3000;
        list[i].penalty = i % 7 == 2 ? Penalty::DNF : i % 5 == 1 ? Penalty::PLUS_2 : Penalty::NONE;
    }
    return list;
}

// Every colour written into a document: hex codes anywhere, and the words of
// colour, background and border declarations that are no length or line style.
QSet<QString> colours_in(const QString& html)
{
    QSet<QString> found;
    static const QRegularExpression hex(QStringLiteral("#[0-9a-fA-F]{3,8}\\b"));
    for (auto it = hex.globalMatch(html); it.hasNext();)
        found.insert(it.next().captured(0));
    static const QRegularExpression declaration(QStringLiteral(
        "(?<![\\w-])(?:color|background(?:-color)?|border(?:-[a-z]+)*)\\s*:\\s*([^;}\"']+)"));
    static const QRegularExpression words(QStringLiteral("\\s+"));
    static const QSet<QString> not_colours = {QStringLiteral("solid"), QStringLiteral("none"),
                                              QStringLiteral("!important")};
    for (auto it = declaration.globalMatch(html); it.hasNext();) {
        for (const QString& word : it.next().captured(1).split(words, Qt::SkipEmptyParts)) {
            if (!word.front().isDigit() && !not_colours.contains(word))
                found.insert(word);
        }
    }
    return found;
}

struct Document
{
    const char* name;
    std::function<QString(bool dark)> html;
    std::vector<Role> shown; // the theme's colours it must show
    bool error = false;      // shows the error heading's colour
};

const std::vector<Document>& documents()
{
    static const std::vector<Document> all = {
        {"tab",
         [](bool dark) { return StatsDocument::document(42, every_figure(), dark); },
         {&theme::DocumentColors::label, &theme::DocumentColors::value,
          &theme::DocumentColors::heading, &theme::DocumentColors::rule,
          &theme::DocumentColors::link}},
        {"run",
         [](bool dark) {
             StatsRunResult result;
             result.texts = every_figure();
             result.solve_count = 42;
             return StatsDocument::render(result, dark);
         },
         {&theme::DocumentColors::label, &theme::DocumentColors::value,
          &theme::DocumentColors::heading, &theme::DocumentColors::rule,
          &theme::DocumentColors::link}},
        {"graphic summary",
         [](bool dark) {
             return StatsDocument::summary(
                 30, stat_catalogue::texts_at(stat_catalogue::GRAPHIC, solves(30)), dark);
         },
         {&theme::DocumentColors::label, &theme::DocumentColors::value,
          &theme::DocumentColors::heading, &theme::DocumentColors::rule}},
        {"panel",
         [](bool dark) {
             return StatsDocument::panel(" (3x3)", stat_catalogue::panel_figures(solves(60)), 60,
                                         80, dark);
         },
         {&theme::DocumentColors::label, &theme::DocumentColors::value,
          &theme::DocumentColors::heading, &theme::DocumentColors::rule}},
        {"loading",
         [](bool dark) { return StatsDocument::loading(dark); },
         {&theme::DocumentColors::heading}},
        {"error",
         [](bool dark) {
             StatsRunResult result;
             result.message = RunMessage::Error;
             result.error = QStringLiteral("disk I/O error");
             return StatsDocument::render(result, dark);
         },
         {},
         true},
    };
    return all;
}

TEST(StatsDocument, EveryColourIsTheThemes)
{
    for (const bool dark : {true, false}) {
        const theme::DocumentColors colours = theme::document_colors(dark);
        QSet<QString> allowed = {QString::fromLatin1(theme::DOCUMENT_ERROR)};
        for (Role role : {&theme::DocumentColors::label, &theme::DocumentColors::value,
                          &theme::DocumentColors::heading, &theme::DocumentColors::rule,
                          &theme::DocumentColors::link, &theme::DocumentColors::pane,
                          &theme::DocumentColors::pane_text})
            allowed.insert(QString::fromLatin1(colours.*role));
        for (const Document& document : documents()) {
            SCOPED_TRACE(std::string(document.name) + (dark ? " dark" : " light"));
            const QString html = document.html(dark);
            const QSet<QString> found = colours_in(html);
            for (const QString& colour : found)
                EXPECT_TRUE(allowed.contains(colour))
                    << colour.toStdString() << " in " << html.toStdString();
            for (Role role : document.shown)
                EXPECT_TRUE(found.contains(QString::fromLatin1(colours.*role))) << colours.*role;
            EXPECT_EQ(found.contains(QString::fromLatin1(theme::DOCUMENT_ERROR)), document.error);
        }
    }
}

} // namespace
