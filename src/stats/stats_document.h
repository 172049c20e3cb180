#pragma once

#include "stats/stat_calc_thread.h"
#include "stats/stat_catalogue.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <vector>

// The one writer of the statistics documents: the statistics tab's, Graphic
// Mode's summary and the timer screen's panel. Figures come computed; the
// statistics come from the catalogue and the colours from the theme.
class StatsDocument
{
public:
    // A run's figures as the statistics tab's document, or what the run says instead.
    static QString render(const StatsRunResult& result, bool dark);
    // Every statistic in the catalogue's order, each figure a link whose target
    // is its name ("Best Ao12"); a name missing from texts shows "-".
    static QString document(int64_t solve_count, const QMap<QString, QString>& texts, bool dark);
    // Graphic Mode's statistics as plain text; "No solves recorded." without solves.
    static QString summary(int64_t solve_count, const QMap<QString, QString>& texts, bool dark);
    // The panel: the count (and the whole count when it was cut), then the figures in order.
    static QString panel(const QString& title_suffix,
                         const std::vector<stat_catalogue::Figure>& figures, int64_t shown,
                         int64_t counted, bool dark);
    // The panel when its filter holds no solve.
    static QString empty_panel(const QString& title_suffix);
    static QString no_data();
    static QString loading();
    // While a new filter is computed, in the heading's colour.
    static QString loading(bool dark);
};
