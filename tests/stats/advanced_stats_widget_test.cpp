#include "settings/settings_manager.h"
#include "stats/advanced_stats_widget.h"
#include "stats/performance_graph_widget.h"
#include "support/scripted_prompt.h"
#include "support/timer_db_fixture.h"
#include "support/widgets.h"
#include "tables/virtualized_solve_table_model.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QClipboard>
#include <QTest>
#include <QTextBrowser>

namespace {

double local(const char* text)
{
    return static_cast<double>(QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss").toSecsSinceEpoch());
}

TEST(PeriodTest, EndIsInclusiveAndBadTextsAreReported)
{
    struct Case
    {
        const char* start;
        const char* end;
        double start_ts;
        double end_ts;
        QStringList errors;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"", "", 0, inf, {}},
        {"", "2024/05/01", 0, local("2024-05-01 23:59:59") + 0.999999, {}},
        {"", "2024/05/01 12:30:15", 0, local("2024-05-01 12:30:15") + 0.999999, {}},
        {"", "2024/05/01 12:30", 0, local("2024-05-01 12:30:00") + 0.999999, {}},
        {"2024-5-1", "2024-05-02", local("2024-05-01 00:00:00"), local("2024-05-02 23:59:59") + 0.999999, {}},
        {" 2024/05/01 08:00:00 ", "", local("2024-05-01 08:00:00"), inf, {}},
        {"yesterday", "2024/13/40", 0, inf, {"Start: 'yesterday'", "End: '2024/13/40'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " | " + c.end);
        const auto period = AdvancedStatsWidget::parse_period(c.start, c.end);
        EXPECT_DOUBLE_EQ(period.start, c.start_ts);
        EXPECT_DOUBLE_EQ(period.end, c.end_ts);
        EXPECT_EQ(period.errors, c.errors);
    }
}

class StatsTabTest : public TimerDbTest
{
protected:
    void fill(int n, const QString& session = "Main", double first_ts = 1.7e9)
    {
        std::vector<SolveData> rows(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            rows[i].timestamp = first_ts + i * 3600.0;
            rows[i].time_ms = 10000 + (i * 7919) % 5000;
            rows[i].session_name = session;
        }
        ASSERT_EQ(db->bulk_insert_solves(rows), n);
    }

    void open()
    {
        widget = std::make_unique<AdvancedStatsWidget>(db.get());
        widget->resize(1100, 800);
        widget->show();
        wait_for_result();
    }

    // The document replaces "Loading..." when a result arrives.
    void wait_for_result()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !widget->worker()->isRunning() && widget->log_model()
                   && !child<QTextBrowser>(widget.get(), "browser")->toHtml().contains("Loading...");
        }, 20000));
        QTest::qWait(20);
    }

    QList<int64_t> selected_ids() const
    {
        QList<int64_t> ids;
        for (const QModelIndex& index : child<QTableView>(widget.get(), "log_view")->selectionModel()->selectedRows())
            ids << *widget->log_model()->get_solve_at_index(index)->id;
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::unique_ptr<AdvancedStatsWidget> widget;
};

TEST_F(StatsTabTest, FirstShowComputesTheDocumentGraphAndLog)
{
    fill(60);
    open();
    EXPECT_TRUE(child<QTextBrowser>(widget.get(), "browser")->toPlainText().contains("Stats (60)"));
    EXPECT_EQ(widget->log_model()->rowCount(), 60);
    EXPECT_TRUE(child<PerformanceGraphWidget>(widget.get(), "graph")->has_rows());
    EXPECT_EQ(child<PerformanceGraphWidget>(widget.get(), "graph")->points().size(), 60u);
}

TEST_F(StatsTabTest, ClickingAFigureSelectsItsSolves)
{
    fill(3000);  // the best window lies far outside the rows fetched so far
    open();
    ASSERT_TRUE(widget->highlights().value("Best Ao12").has_value());
    QList<int64_t> expected;
    const auto best_ao12 = widget->highlights().value("Best Ao12");  // kept: the loop reads into it
    for (const SolveData& s : *best_ao12)
        expected << *s.id;
    widget->on_link_clicked("Best Ao12");
    EXPECT_EQ(selected_ids(), expected);
    EXPECT_EQ(child<QTableView>(widget.get(), "log_view")->currentIndex().row(),
              widget->log_model()->find_rows_by_ids({expected.front()}).front().first);

    widget->on_link_clicked("Mean");  // no solves behind it: nothing changes
    EXPECT_EQ(selected_ids(), expected);
    widget->on_link_clicked("Best Ao1000");  // a window of 1000 exists here
    EXPECT_EQ(selected_ids().size(), 1000);
}

TEST_F(StatsTabTest, AFigureCopiesWithTheTimesBehindIt)
{
    fill(30);
    open();
    const auto window = widget->highlights().value("Best Ao5");
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(widget->copy_figure("Best Ao5"));
    const std::vector<SolveData> solves(window->begin(), window->end());
    const QString text = QApplication::clipboard()->text();
    EXPECT_EQ(text, StatsCalculator::copy_text("Best Ao5", solves));
    EXPECT_TRUE(text.startsWith("Best Ao5: ")) << text.toStdString();
    EXPECT_EQ(text.count('('), 2);  // the best and the worst of five dropped
    EXPECT_FALSE(widget->copy_figure("Mean"));  // no window behind it
    EXPECT_EQ(QApplication::clipboard()->text(), text);
}

TEST_F(StatsTabTest, EnterNarrowsThePeriodToTheSelection)
{
    fill(40);
    open();
    auto* selection = child<QTableView>(widget.get(), "log_view")->selectionModel();
    for (int row : {3, 17, 30})
        selection->select(widget->log_model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QList<double> stamps;
    for (int row : {3, 17, 30})
        stamps << widget->log_model()->get_solve_at_index(widget->log_model()->index(row, 0))->timestamp;
    child<QTableView>(widget.get(), "log_view")->setFocus();
    QTest::keyClick(child<QTableView>(widget.get(), "log_view"), Qt::Key_Return);
    auto text = [](double ts) {
        return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(ts)).toString("yyyy/MM/dd HH:mm:ss");
    };
    EXPECT_EQ(child<QLineEdit>(widget.get(), "start_edit")->text(), text(*std::min_element(stamps.begin(), stamps.end())));
    EXPECT_EQ(child<QLineEdit>(widget.get(), "end_edit")->text(), text(*std::max_element(stamps.begin(), stamps.end())));
    wait_for_result();
    EXPECT_EQ(widget->log_model()->rowCount(), 28);  // rows 3 to 30 of one solve an hour
}

TEST_F(StatsTabTest, LatestFilterWins)
{
    fill(4000, "Big");
    fill(7, "Small", 1.6e9);
    open();
    child<QComboBox>(widget.get(), "session_combo")->setCurrentIndex(child<QComboBox>(widget.get(), "session_combo")->findData("Big"));
    child<QComboBox>(widget.get(), "session_combo")->setCurrentIndex(child<QComboBox>(widget.get(), "session_combo")->findData("Small"));
    wait_for_result();
    QTest::qWait(200);  // a superseded result would have arrived by now
    EXPECT_TRUE(child<QTextBrowser>(widget.get(), "browser")->toPlainText().contains("Stats (7)")) << child<QTextBrowser>(widget.get(), "browser")->toPlainText().toStdString();
    EXPECT_EQ(widget->log_model()->rowCount(), 7);
    EXPECT_EQ(SettingsManager::instance().stats_tab_session, "Small");
}

// The old run's result is already queued when the new filter starts its run: it
// must be dropped, never shown for a moment.
TEST_F(StatsTabTest, QueuedResultOfASupersededRunIsNeverShown)
{
    fill(4000, "Big");
    fill(7, "Small", 1.6e9);
    open();
    QStringList shown;
    QObject::connect(child<QTextBrowser>(widget.get(), "browser"), &QTextEdit::textChanged, widget.get(),
            [&] { shown << child<QTextBrowser>(widget.get(), "browser")->toPlainText(); });
    child<QComboBox>(widget.get(), "session_combo")->setCurrentIndex(child<QComboBox>(widget.get(), "session_combo")->findData("Big"));
    ASSERT_TRUE(widget->worker()->wait(20000));  // its result waits in the event queue
    child<QComboBox>(widget.get(), "session_combo")->setCurrentIndex(child<QComboBox>(widget.get(), "session_combo")->findData("Small"));
    wait_for_result();
    QTest::qWait(100);
    EXPECT_TRUE(child<QTextBrowser>(widget.get(), "browser")->toPlainText().contains("Stats (7)"));
    EXPECT_EQ(widget->log_model()->rowCount(), 7);
    EXPECT_EQ(child<PerformanceGraphWidget>(widget.get(), "graph")->points().size(), 7u);
    ASSERT_FALSE(shown.isEmpty());
    for (const QString& text : shown)
        EXPECT_FALSE(text.contains("Stats (4000)")) << text.toStdString();
}

TEST_F(StatsTabTest, DeletingSelectedSolvesSortedByTimeWithRenumbering)
{
    SettingsManager::instance().auto_reindex_ids = true;
    fill(30);
    open();
    child<QTableView>(widget.get(), "log_view")->sortByColumn(2, Qt::AscendingOrder);
    auto* selection = child<QTableView>(widget.get(), "log_view")->selectionModel();
    QList<SolveData> chosen;
    for (int row : {0, 5, 9}) {
        selection->select(widget->log_model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        chosen << *widget->log_model()->get_solve_at_index(widget->log_model()->index(row, 0));
    }
    ScriptedPrompt prompt;
    prompt.answer(true);
    widget->delete_selected();
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(prompt.asked.front().text, "Delete 3 logs?");
    const auto left = db->get_all_solves();
    ASSERT_EQ(left.size(), 27u);
    for (const SolveData& gone : chosen) {
        for (const SolveData& s : left)
            EXPECT_NE(s.timestamp, gone.timestamp);  // timestamps identify the solves
    }
}

TEST_F(StatsTabTest, EditTimeAndPenaltyFromTheMenu)
{
    fill(10);
    open();
    child<QTableView>(widget.get(), "log_view")->selectRow(0);
    const SolveData first = *widget->log_model()->get_solve_at_index(widget->log_model()->index(0, 0));
    ScriptedPrompt prompt;
    prompt.answer("not a time");
    widget->edit_selected_time();
    EXPECT_EQ(db->get_all_solves()[*first.id - 1].time_ms, first.time_ms);
    EXPECT_EQ(prompt.initial_texts.front(), QString::number(first.time_ms / 1000.0, 'f', 3));
    wait_for_result();
    child<QTableView>(widget.get(), "log_view")->selectRow(0);
    prompt.answer("12.3456");
    widget->edit_selected_time();
    EXPECT_EQ(db->get_all_solves()[*first.id - 1].time_ms, 12346);
    wait_for_result();
    child<QTableView>(widget.get(), "log_view")->selectRow(0);
    widget->set_selected_penalty(Penalty::DNF);
    EXPECT_EQ(db->get_all_solves()[*first.id - 1].penalty, Penalty::DNF);
}

TEST_F(StatsTabTest, CommentsShowInTheLogAndAreWrittenFromItsMenu)
{
    fill(10);
    db->set_solve_comment(3, QStringLiteral("lockup on the last U"));
    open();
    VirtualizedSolveTableModel* log = widget->log_model();
    const int status = SolveTableModel::all_columns().indexOf(SolveTableModel::STATUS);
    auto row_of = [&](int64_t id) {
        for (int r = 0; r < log->rowCount(); ++r) {
            if (log->get_solve_at_index(log->index(r, 0))->id == id)
                return r;
        }
        return -1;
    };
    const int commented = row_of(3);
    ASSERT_GE(commented, 0);
    EXPECT_EQ(log->data(log->index(commented, 0), Qt::ToolTipRole).toString(), "lockup on the last U");
    EXPECT_TRUE(log->data(log->index(commented, status)).toString().endsWith(" 💬"));
    EXPECT_FALSE(log->data(log->index(row_of(4), 0), Qt::ToolTipRole).isValid());

    // From the row menu: the prompt shows the current one and the answer is stored.
    child<QTableView>(widget.get(), "log_view")->selectRow(commented);
    ScriptedPrompt prompt;
    prompt.answer(QStringLiteral("  pop  "));
    widget->comment_selected();
    ASSERT_EQ(prompt.initial_texts.size(), 1);
    EXPECT_EQ(prompt.initial_texts.front(), "lockup on the last U");
    EXPECT_EQ(db->get_solve_comment(3), QStringLiteral("pop"));
    wait_for_result();
    log = widget->log_model();
    EXPECT_EQ(log->data(log->index(row_of(3), 0), Qt::ToolTipRole).toString(), "pop");
}

TEST_F(StatsTabTest, MaintenanceButtonsFollowTheSettings)
{
    fill(5);
    SettingsManager::instance().auto_reindex_ids = true;
    SettingsManager::instance().stats_calc_mode = "auto";
    open();
    EXPECT_FALSE(child<QPushButton>(widget.get(), "reindex_button")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(widget.get(), "reindex_button")->toolTip().startsWith("ID re-indexing is set to automatic mode."));
    EXPECT_FALSE(child<QPushButton>(widget.get(), "recalc_button")->isVisible());
    SettingsManager::instance().auto_reindex_ids = false;
    SettingsManager::instance().stats_calc_mode = "manual";
    widget->_update_reindex_button_state();
    widget->_update_recalc_button_state();
    EXPECT_TRUE(child<QPushButton>(widget.get(), "reindex_button")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(widget.get(), "recalc_button")->isVisible());

    db->delete_solve(2, false);
    ScriptedPrompt prompt;
    prompt.answer(true);
    child<QPushButton>(widget.get(), "reindex_button")->click();
    ASSERT_GE(prompt.asked.size(), 2);
    EXPECT_TRUE(prompt.asked[0].text.startsWith("Re-index all 4 records?\n全4件のIDを詰め直しますか？"));
    EXPECT_EQ(prompt.asked[1].title, "Complete / 完了");
    EXPECT_EQ(db->get_max_solve_id(), 4);
    EXPECT_EQ(child<QPushButton>(widget.get(), "reindex_button")->text(), "🔧 Re-index IDs");
}

TEST_F(StatsTabTest, BadPeriodIsReportedAndLeftOpen)
{
    fill(12);
    ScriptedPrompt prompt;
    open();
    child<QLineEdit>(widget.get(), "start_edit")->setText("yesterday");
    widget->apply_filter();
    wait_for_result();
    ASSERT_EQ(prompt.asked.size(), 1);  // once per request, not again with the result
    EXPECT_EQ(prompt.asked.front().title, "Date Format Error");
    EXPECT_TRUE(prompt.asked.front().text.startsWith("Could not parse: Start: 'yesterday'\n\nSupported formats:"));
    EXPECT_TRUE(child<QTextBrowser>(widget.get(), "browser")->toPlainText().contains("Stats (12)"));
}

QStringList qt_warnings;

void record_warning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        qt_warnings << text;
}

TEST_F(StatsTabTest, ClickedLinksAndASingleDeletionSpeakPlainly)
{
    fill(30);
    open();
    qt_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(record_warning);
    emit child<QTextBrowser>(widget.get(), "browser")->anchorClicked(QUrl(QStringLiteral("Best Ao12")));
    qInstallMessageHandler(previous);
    EXPECT_EQ(qt_warnings, QStringList());
    EXPECT_EQ(selected_ids().size(), 12);

    child<QTableView>(widget.get(), "log_view")->clearSelection();
    child<QTableView>(widget.get(), "log_view")->selectRow(0);
    ScriptedPrompt prompt;
    prompt.answer(false);
    widget->delete_selected();
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(prompt.asked.front().text, "Delete 1 log?");
}

}  // namespace
