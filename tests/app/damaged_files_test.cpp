// The program started on damaged, foreign or unreadable files: it never
// crashes, says what happened in the window, and leaves the user's file as it
// was or keeps it aside under a dated name.
#include "app/app_main_window.h"
#include "settings/settings_manager.h"
#include "storage/database_manager.h"
#include "support/kestrune_test.h"
#include "support/widgets.h"
#include "support/scripted_prompt.h"
#include "timer/cube_timer_logic.h"
#include "timer/main_timer_tab.h"
#include "timer/session_tab_manager.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <sqlite3.h>

#include <functional>

namespace {

QByteArray garbage(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 17) % 251);
    return bytes;
}

void fill_history(int count)
{
    DatabaseManager db(DatabaseManager::TIMER_FILE, QStringLiteral("timer"));
    std::vector<SolveData> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows[i].timestamp = 1.7e9 + i;
        rows[i].time_ms = 10000 + i;
        rows[i].scramble = QStringLiteral("R U R' U' F2 D L2 B' R2 U2 F' L D2 R' B U' F2 L' D R2 B'");
        rows[i].session_name = QStringLiteral("Cumulative");
    }
    db.bulk_insert_solves(rows);
}

// Files whose name starts with `prefix`, beside the working directory's files.
QStringList files_starting(const QString& prefix)
{
    return QDir().entryList({prefix + QStringLiteral("*")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

struct DamagedCase
{
    const char* name;
    std::function<void(const KestruneTest*)> prepare;  // in the working directory
    const char* file;  // the damaged file
    QVariant answer;   // to the start-up question, if one is asked
    QString reported;  // a message that contains this is shown
    bool kept_aside;   // the file now stands under a dated name
    bool quits;
};

class DamagedFilesTest : public KestruneTest, public ::testing::WithParamInterface<DamagedCase>
{
};

TEST_P(DamagedFilesTest, StartsSaysWhatHappenedAndKeepsTheFile)
{
    const DamagedCase& c = GetParam();
    c.prepare(this);
    const bool is_dir = QFileInfo(c.file).isDir();
    const QByteArray before = is_dir ? QByteArray() : read_file(c.file);
    ScriptedPrompt prompt;
    prompt.answer(c.answer);
    SettingsManager::reset_instance();  // reads the settings file as a start would
    auto window = std::make_unique<AppMainWindow>();
    EXPECT_EQ(window->quit_requested(), c.quits);
    if (!c.quits) {
        window->show();
        // Deferred reports: the settings problem, then the full load of the tables.
        QTest::qWait(SessionTabManager::FULL_LOAD_DELAY_MS + 300);
    }
    QStringList shown;
    for (const auto& asked : prompt.asked)
        shown << asked.title + ": " + asked.text;
    EXPECT_TRUE(shown.join('\n').contains(c.reported)) << shown.join('\n').toStdString();

    const QStringList aside = files_starting(QString::fromLatin1(c.file) + ".");
    QStringList dated;
    for (const QString& f : aside) {
        if (f.contains(".damaged-") || f.contains(".unreadable-"))
            dated << f;
    }
    if (c.kept_aside) {
        ASSERT_EQ(dated.size(), 1) << aside.join(' ').toStdString();
        if (!is_dir) {
            EXPECT_EQ(read_file(dated.front()), before);
        }
    } else {
        EXPECT_TRUE(dated.isEmpty());
        if (!is_dir) {
            EXPECT_EQ(read_file(c.file), before) << "the user's file was written to";
        }
    }
    if (!c.quits) {
        // The program works on: a typed solve is stored (or, without a
        // database, said not to be).
        MainTimerTab* tab = window->timer_tab();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->timer_logic()->current_scramble.isEmpty(); }, 5000));
        child<QComboBox>(tab, "mode_combo")->setCurrentIndex(child<QComboBox>(tab, "mode_combo")->findData(static_cast<int>(TimerMode::MANUAL_INPUT)));
        QTest::keyClicks(child<QLineEdit>(tab, "manual_input"), "1234");
        QTest::keyClick(child<QLineEdit>(tab, "manual_input"), Qt::Key_Return);
        EXPECT_TRUE(child<QLabel>(tab, "status_label")->text().startsWith("Recorded: ")
                    || child<QLabel>(tab, "status_label")->text().startsWith("Not saved: "))
            << child<QLabel>(tab, "status_label")->text().toStdString();
        window->close();
    }
}

void write_garbage_db(const KestruneTest*)
{
    QFile file(DatabaseManager::TIMER_FILE);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(garbage(8192));
}

void write_truncated_db(const KestruneTest*)
{
    fill_history(3000);
    QFile file(DatabaseManager::TIMER_FILE);
    ASSERT_TRUE(file.resize(file.size() * 2 / 5));
}

void write_damaged_page_db(const KestruneTest*)
{
    fill_history(3000);
    QFile file(DatabaseManager::TIMER_FILE);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Pages of the solves table near the start of the data: the newest solves,
    // read first through the index, stay readable; a full read does not.
    const qint64 page = 4096;
    for (qint64 at = 3 * page; at < 12 * page; at += page) {
        file.seek(at);
        file.write(garbage(static_cast<int>(page)));
    }
}

void make_directory(const KestruneTest*)
{
    ASSERT_TRUE(QDir().mkdir(DatabaseManager::TIMER_FILE));
}

void write_foreign_db(const KestruneTest*)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DatabaseManager::TIMER_FILE.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE solves (a TEXT, b TEXT); INSERT INTO solves VALUES ('x', 'y');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

void write_unreadable_settings(const KestruneTest*)
{
    QFile file(SettingsManager::FILE_NAME);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ \"dark_mode\": false, \"window_width\": ");
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFilesTest,
    ::testing::Values(
        DamagedCase{"Garbage", &write_garbage_db, "timer_solves.db", 0, "could not be opened", true, false},
        DamagedCase{"Truncated", &write_truncated_db, "timer_solves.db", 0, "malformed", true, false},
        DamagedCase{"DamagedPage", &write_damaged_page_db, "timer_solves.db", 0, "Reading all solves failed",
                    false, false},
        DamagedCase{"Directory", &make_directory, "timer_solves.db", 0, "could not be opened", true, false},
        DamagedCase{"ForeignQuit", &write_foreign_db, "timer_solves.db", 1, "belongs to another program", false,
                    true},
        DamagedCase{"ForeignKeptAside", &write_foreign_db, "timer_solves.db", 0, "belongs to another program",
                    true, false},
        DamagedCase{"UnreadableSettings", &write_unreadable_settings, "app_settings.json", QVariant(),
                    "could not be read", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
