// The one list of statistics: its stored keys never change, and every place
// that reads it (the worker on each of its paths, the timer's panel, the copied
// texts) gives each statistic the calculator's figure.
#include "settings/settings_manager.h"
#include "stats/stat_calc_thread.h"
#include "stats/stat_catalogue.h"
#include "stats/stats_calculator.h"
#include "storage/sqlite_statement.h"
#include "support/timer_db_fixture.h"

#include <QSet>

#include <set>

namespace {

using stat_catalogue::Kind;
using stat_catalogue::Stat;

// The expected values are literals, independent of the catalogue, so a changed window, trim or key
// in the catalogue fails here instead of being carried along.
struct Definition
{
    const char* name;
    Kind kind;
    // Number of solves in the window. A Mean with 0 covers the whole list, as calculated() below
    // shows, while Mo3 takes the last three.
    int n;
    // Results dropped at each end of the sorted window: Ao100 drops 5 fastest and 5 slowest and
    // averages the other 90.
    int trim;
    const char* cache_key; // as stored in every history's stats_cache
};

// A statistic added to the catalogue gets its row here.
const Definition DEFINITIONS[] = {
    {"Mean", Kind::Mean, 0, 0, ""},
    {"Median", Kind::Median, 0, 0, ""},
    {"StdDev", Kind::Deviation, 0, 0, ""},
    {"Best", Kind::Fastest, 1, 0, ""},
    {"Worst", Kind::Slowest, 1, 0, ""},
    {"Mo3", Kind::Mean, 3, 0, "best_mo3"},
    {"Ao5", Kind::Average, 5, 1, "best_ao5"},
    {"Ao12", Kind::Average, 12, 1, "best_ao12"},
    {"Ao50", Kind::Average, 50, 2, "best_ao50"},
    {"Ao100", Kind::Average, 100, 5, "best_ao100"},
    {"Ao1000", Kind::Average, 1000, 50, "best_ao1000"},
    {"Mo100", Kind::Mean, 100, 0, ""},
    {"Mo1000", Kind::Mean, 1000, 0, ""},
};

TEST(StatCatalogue, EveryStatisticKeepsItsNameWindowTrimAndStoredKey)
{
    // Fatal on purpose: the loop indexes STATS by the row number, so a shorter catalogue would be
    // read past its end. The order of the entries is pinned too, since row i is compared with
    // entry i.
    ASSERT_EQ(stat_catalogue::STATS.size(), std::size(DEFINITIONS));
    // Labels and best labels go into one set, so a best label that equals another statistic's
    // plain label is caught as well.
    QSet<QString> names;
    for (size_t i = 0; i < std::size(DEFINITIONS); ++i) {
        const Definition& d = DEFINITIONS[i];
        const Stat& stat = stat_catalogue::STATS[i];
        SCOPED_TRACE(d.name);
        EXPECT_EQ(stat.label(), QString::fromLatin1(d.name));
        EXPECT_EQ(stat.kind, d.kind);
        EXPECT_EQ(stat.n, d.n);
        EXPECT_EQ(stat.trim(), d.trim);
        EXPECT_EQ(stat.key(), QString::fromLatin1(d.cache_key));
        // Every figure's name is its key in a run and in the document's links.
        for (const QString& name :
             {stat.label(), stat.has_best() ? stat.best_label() : QString()}) {
            if (name.isEmpty())
                continue;
            EXPECT_FALSE(names.contains(name)) << name.toStdString();
            names.insert(name);
            const auto found = stat_catalogue::find(name);
            ASSERT_TRUE(found);
            // Compares addresses: find() has to return the catalogue's own entry, not a copy with
            // equal fields.
            EXPECT_EQ(found->stat, &stat);
            EXPECT_EQ(found->best, name != stat.label());
        }
    }
}

TEST(StatCatalogue, TheWorkerReadsEnoughForEveryWindow)
{
    for (const Stat& stat : stat_catalogue::STATS) {
        SCOPED_TRACE(stat.label().toStdString());
        EXPECT_LE(stat.n, StatCalcThread::CURRENT_WINDOW);
        // A new solve completes a window together with the n - 1 solves before it, so Ao1000 needs
        // a tail of 999. For n = 0 the difference is -1, and the clamp to 0 keeps the cast from
        // turning it into a huge unsigned number.
        EXPECT_LE(static_cast<size_t>(std::max(stat.n - 1, 0)), IncrementalStats::TAIL);
    }
}

class StatCatalogueRunTest : public TimerDbTest
{
protected:
    // Runs one worker to its end and returns what it reported. The default bounds take in the
    // whole history. Each call builds a new worker, so an appended run cannot rely on members of
    // the previous one.
    StatsRunResult run(bool manual, double start = 0, double end = DatabaseManager::NO_END)
    {
        StatCalcThread worker(db.get());
        StatsRunResult got;
        // The direct connection runs the lambda in the emitting thread. A queued one would need an
        // event loop to deliver the result, and this function runs none. Reading `got` is ordered
        // by the wait below, which returns after the thread has finished.
        QObject::connect(
            &worker, &StatCalcThread::result_ready, &worker,
            [&](const StatsRunResult& result) { got = result; }, Qt::DirectConnection);
        worker.set_filters(start, end, 0, {}, {manual});
        worker.start();
        EXPECT_TRUE(worker.wait(60000));
        return got;
    }

    // The calculator's own figure for a statistic, from the kind alone.
    static QString calculated(const Stat& stat, const std::vector<SolveData>& solves, bool best)
    {
        // Anything with a best that is not an average is treated as a mean, so a best for another
        // kind would need its own branch here.
        if (best)
            return stat.average() ? StatsCalculator::calculate_best_ao(solves, stat.n)
                                  : StatsCalculator::calculate_best_mo(solves, stat.n);
        switch (stat.kind) {
        case Kind::Fastest: return StatsCalculator::get_best(solves);
        case Kind::Slowest: return StatsCalculator::get_worst(solves);
        case Kind::Median: return StatsCalculator::calculate_median(solves);
        case Kind::Deviation: return StatsCalculator::calculate_std_dev(solves);
        case Kind::Mean:
            return stat.n == 0 ? StatsCalculator::calculate_mean(solves)
                               : StatsCalculator::calculate_mo(solves, stat.n);
        case Kind::Average: return StatsCalculator::calculate_ao(solves, stat.n);
        }
        return {};
    }

    // Every figure of the run is the calculator's over the same solves, and
    // copying one gives that figure with its times.
    void expect_calculator_figures(const StatsRunResult& result,
                                   const std::vector<SolveData>& solves)
    {
        // A fatal failure leaves this helper but not the calling test, which goes on with its next
        // path.
        ASSERT_EQ(result.solve_count, static_cast<int64_t>(solves.size()));
        for (const Stat& stat : stat_catalogue::STATS) {
            for (const bool best : {false, true}) {
                if (best && !stat.has_best())
                    continue;
                const QString name = best ? stat.best_label() : stat.label();
                SCOPED_TRACE(name.toStdString());
                // Checked first because value() on a missing key would return an empty string and
                // hide the reason for the failure.
                ASSERT_TRUE(result.texts.contains(name));
                const QString text = result.texts.value(name);
                EXPECT_EQ(text, calculated(stat, solves, best));
                const auto window = result.highlights.value(name);
                if (!window || text == QLatin1String("-"))
                    continue;
                const std::vector<SolveData> shown(window->begin(), window->end());
                // Only the start is compared, because what follows the figure differs: a list of
                // times for a window, or a plus sign after a single penalised solve.
                EXPECT_TRUE(StatsCalculator::copy_text(name, shown)
                                .startsWith(name + QStringLiteral(": ") + text))
                    << StatsCalculator::copy_text(name, shown).toStdString();
            }
        }
    }

    // Times of a few tenths so equal windows are common; DNFs and +2 spread among them.
    std::vector<SolveData> store(int count, int first_index = 0)
    {
        std::vector<SolveData> rows;
        for (int i = first_index; i < first_index + count; ++i) {
            SolveData s;
            // One second per index, so a second call that continues the numbering adds solves
            // newer than those already stored.
            s.timestamp = 1.7e9 + i;
            s.time_ms = 9000 + (i * 7919) % 4000;
            // DNF is tested first, so index 90, which meets both conditions, is a DNF. DNFs lie 29
            // apart: at most 1 in 12 solves, 2 in 50, 4 in 100 and 35 in 1000. That stays within
            // each average's trim, so full average windows have a time, while Mo100 and Mo1000
            // give DNF.
            s.penalty = i % 29 == 3 ? Penalty::DNF : i % 17 == 5 ? Penalty::PLUS_2 : Penalty::NONE;
            s.session_name = QStringLiteral("Main");
            rows.push_back(s);
        }
        EXPECT_EQ(db->bulk_insert_solves(rows), count);
        // Reads back the whole history, including rows from earlier calls, so the calculator gets
        // the solves as the database returns them.
        return db->get_all_solves();
    }
};

TEST_F(StatCatalogueRunTest, EveryPathOfTheWorkerGivesTheCalculatorsFigures)
{
    // Enough for every window; then solves appended to the followed state.
    std::vector<SolveData> solves = store(1030);
    {
        SCOPED_TRACE("complete run");
        expect_calculator_figures(run(false), solves);
    }
    solves = store(7, 1030);
    {
        SCOPED_TRACE("appended");
        const StatsRunResult appended = run(false);
        // Without this check the figures could also match through a complete recount, and the
        // appended path would go untested.
        EXPECT_EQ(appended.path, RunPath::Appended);
        expect_calculator_figures(appended, solves);
    }
    {
        SCOPED_TRACE("manual, from the cache");
        expect_calculator_figures(run(true), solves);
    }
    {
        SCOPED_TRACE("a period");
        // Indices 20 to 139 make 120 solves: enough for Ao100, too few for Ao1000. Both bounds are
        // timestamps of solves that belong to the period, so the count matches only if both ends
        // are included.
        const std::vector<SolveData> period(solves.begin() + 20, solves.begin() + 140);
        expect_calculator_figures(run(false, period.front().timestamp, period.back().timestamp),
                                  period);
    }
    // The worker stored a best for exactly the catalogue's keys.
    std::set<QString> stored;
    SqliteStatement q(db->connection(), "SELECT DISTINCT stat_key FROM stats_cache");
    while (q.step())
        stored.insert(q.text(0));
    std::set<QString> keys;
    for (const Stat* stat : stat_catalogue::BESTS)
        keys.insert(stat->key());
    // Set equality fails for a missing key as well as for a stray one.
    EXPECT_EQ(stored, keys);
}

TEST_F(StatCatalogueRunTest, AShortHistoryWithDnfsToo)
{
    // The last five are 9.5 s with its penalty, 11 s, DNF, 8.1 s and 12 s, so Ao5 keeps 9.5, 11
    // and 12 s. Each window of three holds a DNF, so there is no best Mo3, and Ao12 and longer
    // lack solves.
    for (const auto& [ms, penalty] :
         std::vector<std::pair<int64_t, Penalty>>{{9000, Penalty::NONE},
                                                  {8000, Penalty::DNF},
                                                  {7500, Penalty::PLUS_2},
                                                  {11000, Penalty::NONE},
                                                  {9900, Penalty::DNF},
                                                  {8100, Penalty::NONE},
                                                  {12000, Penalty::NONE}})
        add(ms, penalty);
    expect_calculator_figures(run(false), db->get_all_solves());
}

TEST_F(StatCatalogueRunTest, ThePanelShowsTheCalculatorsFigures)
{
    const std::vector<SolveData> solves = store(130);
    const std::vector<stat_catalogue::Figure> figures = stat_catalogue::panel_figures(solves);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(figures.empty());
    for (const stat_catalogue::Figure& figure : figures) {
        SCOPED_TRACE(figure.name.toStdString());
        const auto named = stat_catalogue::find(figure.name);
        ASSERT_TRUE(named);
        // Current figures and bests have separate panel flags, so a best listed under the current
        // flag alone fails.
        EXPECT_TRUE(
            named->stat->shows(named->best ? stat_catalogue::PANEL_BEST : stat_catalogue::PANEL));
        EXPECT_EQ(figure.text, calculated(*named->stat, solves, named->best));
        if (!figure.window.empty()) {
            EXPECT_TRUE(StatsCalculator::copy_text(figure.name, figure.window)
                            .startsWith(figure.name + ": " + figure.text));
        }
    }
}

} // namespace
