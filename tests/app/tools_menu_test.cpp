// The Tools menu through the real window: its entries, CSV out and back in,
// compaction (also while the statistics are being computed) and what each
// entry refreshes afterwards.
#include "app/app_main_window.h"
#include "stats/advanced_stats_widget.h"
#include "stats/stat_calc_thread.h"
#include "storage/database_manager.h"
#include "support/kestrune_test.h"
#include "support/scripted_prompt.h"
#include "support/widgets.h"
#include "timer/main_timer_tab.h"
#include "timer/session_tab_manager.h"
#include "tools/benchmark_dialog.h"
#include "tools/data_management_dialog.h"
#include "tools/rotation_debug_dialog.h"

#include <QAction>
#include <QWheelEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <functional>

namespace {

class ToolsMenuTest : public KestruneTest
{
protected:
    void SetUp() override
    {
        KestruneTest::SetUp();
        window = std::make_unique<AppMainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        KestruneTest::TearDown();
    }
    void add_solves(int count, const QString& session, int cube_size = 3)
    {
        std::vector<SolveData> rows;
        for (int i = 0; i < count; ++i) {
            SolveData s;
            s.timestamp = 1.7e9 + i * 60.0;
            s.time_ms = 9000 + (i * 37) % 5000;
            s.penalty = i % 10 == 0 ? Penalty::PLUS_2 : (i % 17 == 0 ? Penalty::DNF : Penalty::NONE);
            s.scramble = QStringLiteral("R U R' U' F%1").arg(i % 3 == 0 ? "2" : "'");
            s.session_name = session;
            s.cube_size = cube_size;
            rows.push_back(s);
        }
        ASSERT_EQ(window->timer_db()->bulk_insert_solves(rows), count);
    }
    // Runs a menu entry whose dialog is modal: `inside` sees the dialog, then it closes.
    template <typename Dialog>
    void with_dialog(const QString& key, const std::function<void(Dialog*)>& inside)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            inside(dialog);
            dialog->reject();
        });
        window->tool_action(key)->trigger();
        EXPECT_TRUE(seen);
    }

    std::unique_ptr<AppMainWindow> window;
};

TEST_F(ToolsMenuTest, EntriesInTheirOrderBetweenFileAndLanguage)
{
    const QList<QAction*> menus = window->menuBar()->actions();
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[1]->text(), "Tools / ツール");
    EXPECT_EQ(menus[3]->text(), "ヘルプ");  // last, after the languages
    QStringList entries;
    for (QAction* action : menus[1]->menu()->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, QStringList({"🔧 Benchmark Generator / ベンチマーク生成", "🗂️ Data Management / データ管理", "-",
                                    "📤 Export All to CSV / CSV出力", "📥 Import from CSV / CSVインポート",
                                    "📥 Import History (csTimer, Twisty Timer, CSV)… / 履歴インポート",
                                    "📤 Export to csTimer… / csTimer形式で出力", "-",
                                    "🧹 Clean Timer DB / タイマーDB最適化", "🧹 Clean Replay DB / リプレイDB最適化",
                                    "♻️ Restore from Backup… / バックアップから復元", "-",
                                    "🧪 Rotation Debugger / 回転デバッガー"}));
    window->language_action("en")->trigger();
    EXPECT_EQ(window->menuBar()->actions()[1]->text(), "Tools / ツール");
    EXPECT_EQ(window->menuBar()->actions()[3]->text(), "Help");
    EXPECT_EQ(window->shortcuts_action()->text(), "Keyboard Shortcuts…\tF1");
}

TEST_F(ToolsMenuTest, ExportThenImportIntoAChosenSession)
{
    add_solves(40, QStringLiteral("Main"));
    add_solves(5, QStringLiteral("Big"), 5);
    ScriptedPrompt prompt;
    prompt.answer(path("out.csv"));
    window->tool_action("export_csv")->trigger();
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].title, "Export CSV");
    EXPECT_EQ(prompt.asked[1].title, "Export Complete");
    EXPECT_EQ(prompt.asked[1].text,
              "Exported to: " + path("out.csv") + "\n\nFormat: csTimer compatible (semicolon-separated)");

    prompt.asked.clear();
    prompt.answer(path("out.csv"));
    prompt.answer(QStringLiteral("  Moved "));
    window->stats_widget()->reload_data();  // so the import has something to mark stale
    window->tool_action("import_csv")->trigger();
    ASSERT_EQ(prompt.asked.size(), 3u);
    EXPECT_EQ(prompt.asked[1].title, "Session Name / セッション名");
    EXPECT_EQ(prompt.initial_texts.last(), "Imported");
    EXPECT_EQ(prompt.asked[2].title, "Import Complete");
    EXPECT_EQ(prompt.asked[2].text, "Successfully imported 45 solves into session 'Moved'.\n"
                                    "45件のソルブをセッション 'Moved' にインポートしました。");
    auto* sessions = child<SessionTabManager>(window->timer_tab(), "session_tabs");
    EXPECT_EQ(sessions->current_session_name(), "Moved");
    EXPECT_TRUE(window->stats_need_update());

    const std::vector<SolveData> all = window->timer_db()->get_all_solves();
    ASSERT_EQ(all.size(), 90u);
    for (size_t i = 0; i < 45; ++i) {
        const SolveData& a = all[i];
        const SolveData& b = all[i + 45];
        EXPECT_EQ(b.session_name, "Moved");
        EXPECT_EQ(b.time_ms, a.time_ms);
        EXPECT_EQ(b.penalty, a.penalty);
        EXPECT_EQ(b.scramble, a.scramble);
        EXPECT_EQ(b.cube_size, a.cube_size);
        EXPECT_EQ(static_cast<int64_t>(b.timestamp), static_cast<int64_t>(a.timestamp));
    }
}

TEST_F(ToolsMenuTest, ImportsThatStoreNothingOrStopEarly)
{
    ScriptedPrompt prompt;
    write_file("bad.csv", "No.;Time;Comment\n1;;[x]\n2;-3.5;[y]\n");
    prompt.answer(path("bad.csv"));
    prompt.answer(QStringLiteral("S"));
    window->tool_action("import_csv")->trigger();
    ASSERT_EQ(prompt.asked.size(), 3u);
    EXPECT_EQ(prompt.asked[2].kind, "warn");
    EXPECT_EQ(prompt.asked[2].title, "Import Failed");
    EXPECT_TRUE(prompt.asked[2].text.startsWith("No data was imported. Please check the file format.\n"));
    EXPECT_TRUE(prompt.asked[2].text.contains("Skipped 1 rows with impossible times"));

    // A cancelled file dialog, or an empty session name, stops before reading.
    prompt.asked.clear();
    prompt.answer(QVariant());
    window->tool_action("import_csv")->trigger();
    prompt.answer(path("bad.csv"));
    prompt.answer(QStringLiteral("   "));
    window->tool_action("import_csv")->trigger();
    EXPECT_EQ(prompt.asked.size(), 3u);
    EXPECT_EQ(window->timer_db()->get_solve_count(), 0);
}

TEST_F(ToolsMenuTest, CleaningWhileTheStatisticsAreComputed)
{
    add_solves(60000, QStringLiteral("Main"));
    window->timer_db()->delete_session_solves_and_reindex(QStringLiteral("Main"));
    add_solves(30000, QStringLiteral("Main"));
    ScriptedPrompt prompt;
    // No: nothing happens.
    prompt.answer(false);
    window->tool_action("clean_timer_db")->trigger();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(prompt.asked[0].text.startsWith("Clean the timer database (timer_solves.db)?\n\nCurrent size: "));
    EXPECT_TRUE(prompt.asked[0].text.endsWith(" MB\n\nThis will reclaim unused space and may take a moment."));

    window->main_tabs()->setCurrentIndex(1);  // starts a full calculation
    prompt.asked.clear();
    prompt.answer(true);
    window->tool_action("clean_timer_db")->trigger();
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[1].title, "Complete") << prompt.asked[1].text.toStdString();
    const QStringList lines = prompt.asked[1].text.split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "Timer database cleaned successfully!");
    const double before = lines[2].mid(8).chopped(3).toDouble();
    const double after = lines[3].mid(7).chopped(3).toDouble();
    EXPECT_LT(after, before) << "the deleted rows' pages were given back";
    EXPECT_EQ(lines[4], QStringLiteral("Saved: %1 MB").arg(before - after, 0, 'f', 2));

    // Everything works on: the statistics finish, a solve is stored.
    AdvancedStatsWidget* stats = window->stats_widget();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stats->worker()->isRunning() && !stats->needs_update(); }, 60000));
    SolveData solve;
    solve.time_ms = 12345;
    EXPECT_GT(window->timer_db()->add_solve(solve), 30000);
}

TEST_F(ToolsMenuTest, CleaningCountsTheWriteAheadLog)
{
    // Fresh writes sit in the log beside the file until a checkpoint.
    add_solves(20000, QStringLiteral("Main"));
    const QString file = path(DatabaseManager::TIMER_FILE);
    const qint64 main = QFileInfo(file).size();
    const qint64 wal = QFileInfo(file + "-wal").size();
    ASSERT_GT(wal, 1024 * 1024) << "the test wants a log of its own";
    auto mb = [](qint64 bytes) { return QString::number(static_cast<double>(bytes) / 1024.0 / 1024.0, 'f', 2); };
    ScriptedPrompt prompt;
    prompt.answer(true);
    window->tool_action("clean_timer_db")->trigger();
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_TRUE(prompt.asked[0].text.contains(QStringLiteral("Current size: %1 MB").arg(mb(main + wal))))
        << prompt.asked[0].text.toStdString();
    // Afterwards the log is empty and the file holds everything.
    const qint64 after = QFileInfo(file).size() + QFileInfo(file + "-wal").size();
    EXPECT_LT(QFileInfo(file + "-wal").size(), 64 * 1024);
    EXPECT_TRUE(prompt.asked[1].text.contains(QStringLiteral("After: %1 MB").arg(mb(after))))
        << prompt.asked[1].text.toStdString();
    EXPECT_EQ(window->timer_db()->get_solve_count(), 20000);
}

TEST_F(ToolsMenuTest, TheWheelChangesAValueOnlyWithTheFocus)
{
    auto wheel = [](QWidget* target, int steps) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), {}, QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    with_dialog<BenchmarkDialog>("benchmark", [&](BenchmarkDialog* dialog) {
        auto* min = child<QDoubleSpinBox>(dialog, "min_spin");
        auto* size = child<QComboBox>(dialog, "size_combo");
        auto* count = child<QSpinBox>(dialog, "count_spin");
        QApplication::setActiveWindow(dialog);
        dialog->setFocus();
        const double min_before = min->value();
        const int size_before = size->currentIndex();
        const int count_before = count->value();
        // Scrolling the dialog over them: nothing changes, and they do not take the focus.
        for (QWidget* w : std::initializer_list<QWidget*>{min, size, count}) {
            EXPECT_EQ(w->focusPolicy(), Qt::StrongFocus) << w->objectName().toStdString();
            wheel(w, -2);
        }
        EXPECT_EQ(min->value(), min_before);
        EXPECT_EQ(size->currentIndex(), size_before);
        EXPECT_EQ(count->value(), count_before);
        // Clicked into, the box takes the wheel as before.
        min->setFocus();
        ASSERT_TRUE(min->hasFocus());
        wheel(min, -2);
        EXPECT_EQ(min->value(), min_before - 2 * 0.5);
    });
}

TEST_F(ToolsMenuTest, CleaningAFileThatIsGone)
{
    ScriptedPrompt prompt;
    ASSERT_TRUE(QFile::remove(path(DatabaseManager::REPLAY_FILE)));
    window->tool_action("clean_replay_db")->trigger();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].title, "Error");
    EXPECT_EQ(prompt.asked[0].text, "Replay database file not found.");
}

TEST_F(ToolsMenuTest, DialogsOpenAndTheirChangesShowAfterwards)
{
    add_solves(10, QStringLiteral("Main"));
    // A generated session gets its tab.
    with_dialog<BenchmarkDialog>("benchmark", [this](BenchmarkDialog* dialog) {
        ScriptedPrompt prompt;
        prompt.answer(true);
        child<QLineEdit>(dialog, "session_edit")->setText(QStringLiteral("Gen"));
        child<QSpinBox>(dialog, "count_spin")->setValue(300);
        QTest::mouseClick(child<QPushButton>(dialog, "generate_button"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.asked.size() >= 2; }, 30000));
    });
    auto* sessions = child<SessionTabManager>(window->timer_tab(), "session_tabs");
    EXPECT_EQ(sessions->current_session_name(), "Gen");
    EXPECT_EQ(sessions->current_solves()->size(), 300u);

    with_dialog<DataManagementDialog>("data_management", [](DataManagementDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Data Management / データ管理");
    });
    with_dialog<RotationDebugDialog>("rotation_debugger", [](RotationDebugDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "🧪 Rotation Debugger / 回転デバッガー");
    });
}

}  // namespace
