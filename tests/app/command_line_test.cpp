// The real program run from a script: imports, exports, bad input, and the
// one-program-per-folder rule for the command line and for the window.
#include "common/data_folder_lock.h"
#include "settings/settings_manager.h"
#include "storage/backup_store.h"
#include "storage/database_manager.h"
#include "storage/history_formats.h"
#include "support/kestrune_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {

// Two csTimer sessions: a 3x3x3 one with a +2, a DNF and a two-phase solve, and a 2x2x2 one.
const QByteArray CSTIMER = R"({"session1":[[[0,9870],"R U F","first",1700000000],
[[2000,11230],"L D B","",1700000060],[[-1,15000,6000],"F2 U2","split",1700000120]],
"session2":"[[[0,3210],\"R U R'\",\"\",1700001000]]",
"properties":{"sessionData":"{\"1\":{\"name\":\"Main 3\",\"opt\":{}},\"2\":{\"name\":\"Two\",\"opt\":{\"scrType\":\"222so\"}}}"}})";

// Carries what one finished run left behind. run() fills it once the process has ended, so both
// texts are complete when a test searches them.
struct ProgramRun
{
    // -1 marks a run that crashed or was killed by a signal. The tests expect codes from 0 to 3,
    // so a crash cannot pass for an expected refusal.
    int code = -1;
    QString out;
    QString err;
};

class CommandLineTest : public KestruneTest
{
protected:
    // Permissions do not stop root: as root the program runs as "nobody", so
    // that a folder made read-only is read-only to it. It runs from a copy in
    // the test's folder, which nobody can reach wherever the build lies.
    void start_as_user(QProcess& process, const QStringList& arguments)
    {
        if (geteuid() == 0) {
            const QString copy = path(QStringLiteral("kestrune"));
            // The copy is made on the first call in a test and reused by later ones, since
            // QFile::copy fails when the target exists.
            if (!QFileInfo::exists(copy)) {
                EXPECT_TRUE(QFile::copy(QStringLiteral(KESTRUNE_PROGRAM), copy));
                // The user with id 65534 is neither the owner nor in the owner's group, so the
                // read and execute bits for others are what let it start the copy.
                QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
            }
            // setpriv replaces itself with the program, so the QProcess still refers to the
            // program and kill() reaches it. Clearing the groups matters because root's
            // supplementary groups could otherwise still grant access to a folder.
            process.start(QStringLiteral("setpriv"),
                          QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", copy} + arguments);
        } else {
            process.start(QStringLiteral(KESTRUNE_PROGRAM), arguments);
        }
    }

    // Runs the program to its end and blocks meanwhile. The zone and the other environment changes
    // reach the child only; the test process keeps its own clock and settings.
    ProgramRun run(const QStringList& arguments, const QString& working_dir = {}, const QString& zone = {},
                   bool as_user = false)
    {
        QProcess process;
        // Relative names such as "backup.txt" are resolved here, and without --data-dir this
        // folder also decides which history the program picks up.
        process.setWorkingDirectory(working_dir.isEmpty() ? QDir::currentPath() : working_dir);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!zone.isEmpty())
            environment.insert(QStringLiteral("TZ"), zone);
        // Where the folder of `make run` would be, inside the test's directory.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("xdg")));
        // Without an X display, imports and exports have to work from a plain terminal or a
        // service.
        environment.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(environment);
        if (as_user)
            start_as_user(process, arguments);
        else
            process.start(QStringLiteral(KESTRUNE_PROGRAM), arguments);
        // A run longer than a minute is recorded as a failure with its arguments, which tell the
        // many runs of one test apart.
        EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
        // exitCode() means something only after a normal exit, so the status is asked first.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    // Counts the solves straight from the database file, independently of what the program
    // printed. The database object lives only for the count, so it is gone before the next run
    // starts.
    int64_t stored_in(const QString& folder)
    {
        DatabaseManager db(QDir(folder).filePath(DatabaseManager::TIMER_FILE), QStringLiteral("timer"));
        return db.get_solve_count();
    }
};

TEST_F(CommandLineTest, ImportsOnceThenFindsEverythingStored)
{
    write_file(QStringLiteral("backup.txt"), CSTIMER);
    const QString data = path(QStringLiteral("data"));
    const ProgramRun first = run({"--import", "backup.txt", "--data-dir", data});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    // Three solves from the first session and one from the second make 4; the DNF, with penalty
    // -1, counts like the others. The second session and the session data are JSON inside strings,
    // so reaching 4 takes a second parse.
    EXPECT_TRUE(first.out.contains(QStringLiteral("Imported 4 solves into 2 sessions"))) << first.out.toStdString();
    // The cube size comes from the scramble type "222so" in the session's options.
    EXPECT_TRUE(first.out.contains(QStringLiteral("Two (2x2x2): 1 in the file"))) << first.out.toStdString();
    EXPECT_EQ(stored_in(data), 4);

    // Repeating an import is a success with nothing to do: the exit code stays 0 and the count
    // stays 4 instead of growing to 8.
    const ProgramRun second = run({"--import", "backup.txt", "--data-dir", data});
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains(QStringLiteral("Nothing new to import"))) << second.out.toStdString();
    EXPECT_EQ(stored_in(data), 4);

    // With --session both sessions of the file go into the one named. A fresh folder keeps the
    // result independent of the solves stored above.
    const ProgramRun into = run({"--import", "backup.txt", "--session", "Elsewhere", "--data-dir", path("other")});
    ASSERT_EQ(into.code, 0) << into.err.toStdString();
    DatabaseManager other(QDir(path("other")).filePath(DatabaseManager::TIMER_FILE), QStringLiteral("timer"));
    EXPECT_EQ(other.get_session_names(), QStringList{QStringLiteral("Elsewhere")});
}

TEST_F(CommandLineTest, ExportsBothFormatsFromTheFolderItFinds)
{
    write_file(QStringLiteral("backup.txt"), CSTIMER);
    // Without --data-dir and without a history here: the folder `make run` uses.
    ASSERT_EQ(run({"--import", path("backup.txt")}).code, 0);
    // run() points XDG_DATA_HOME at "xdg", and the program adds its own subfolder to it.
    const QString user_folder = QDir(path(QStringLiteral("xdg"))).filePath(QStringLiteral("kestrune"));
    EXPECT_EQ(stored_in(user_folder), 4);

    // A folder holding a history is used when the program starts in it.
    const ProgramRun cstimer = run({"--export", path("out.txt"), "--format", "cstimer", "--session", "Two"}, user_folder);
    ASSERT_EQ(cstimer.code, 0) << cstimer.err.toStdString();
    // --session limits the export to the one solve of "Two", out of 4 stored.
    EXPECT_TRUE(cstimer.out.contains(QStringLiteral("Exported 1 solves"))) << cstimer.out.toStdString();
    // Reading the file back with the history reader shows that the session's name and cube size
    // survive the export, not just its solves.
    const history::ReadResult back = history::read_history_file(path("out.txt"));
    ASSERT_TRUE(back.file) << back.error.toStdString();
    ASSERT_EQ(back.file->sessions.size(), 1u);
    EXPECT_EQ(back.file->sessions[0].name, QStringLiteral("Two"));
    EXPECT_EQ(back.file->sessions[0].cube_size, 2);

    const ProgramRun csv = run({"--export", path("out.csv"), "--format", "csv"}, user_folder);
    ASSERT_EQ(csv.code, 0) << csv.err.toStdString();
    EXPECT_TRUE(read_file(QStringLiteral("out.csv")).startsWith("No.;Time;Comment;Scramble;Date;P."));
    // One header line and 4 solve lines, each ended by CRLF, give 5. Without --session both
    // sessions are exported.
    EXPECT_EQ(read_file(QStringLiteral("out.csv")).count("\r\n"), 5);
}

// CSV dates carry no zone: an export read back where the clock is nine or
// three and a half hours off finds every solve already stored.
TEST_F(CommandLineTest, ACsvExportReadInAnotherZoneFindsItsSolvesStored)
{
    write_file(QStringLiteral("backup.txt"), CSTIMER);
    const QString data = path(QStringLiteral("data"));
    // Import and export both run in UTC, so the dates in the CSV are UTC wall times whatever zone
    // the machine is in.
    ASSERT_EQ(run({"--import", "backup.txt", "--data-dir", data}, {}, "UTC").code, 0);
    const ProgramRun exported = run({"--export", path("out.csv"), "--format", "csv", "--data-dir", data}, {}, "UTC");
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    // The solve at 1700000000 is written with its UTC date. Taken as Tokyo time, that date lies
    // 32400 seconds earlier, at 1699967600, so comparing plain timestamps would not recognise the
    // solve.
    for (const char* zone : {"Asia/Tokyo", "America/St_Johns", "UTC"}) {
        SCOPED_TRACE(zone);
        const ProgramRun again = run({"--import", path("out.csv"), "--data-dir", data}, {}, zone);
        ASSERT_EQ(again.code, 0) << again.err.toStdString();
        EXPECT_TRUE(again.out.contains(QStringLiteral("Nothing new to import: all 4 solves"))) << again.out.toStdString();
        // All rounds share one folder, so a solve wrongly added in one zone would also upset the
        // counts of the following rounds.
        EXPECT_EQ(stored_in(data), 4);
    }
}

TEST_F(CommandLineTest, BadInputSaysWhatIsWrongAndWritesNothing)
{
    write_file(QStringLiteral("truncated.txt"), CSTIMER.left(CSTIMER.size() / 2));
    // Well-formed JSON with a time of -5 ms: it gets past the parser and has to be refused for its
    // value.
    write_file(QStringLiteral("absurd.txt"), R"({"session1":[[[0,-5],"R","",1700000000]]})");
    write_file(QStringLiteral("line.txt"), "a single line of text\n");
    const QString data = path(QStringLiteral("data"));
    struct Case
    {
        QStringList arguments;
        // 1 is for arguments that are unknown, incomplete or do not go together, 2 for a file or
        // history that cannot be used.
        int code;
        const char* says;
    };
    // Arguments are judged before files: "absurd.txt" alone gives 2, but together with --export it
    // gives 1. /dev/zero never ends, so it must be refused by its kind before anything tries to
    // read it whole.
    const Case cases[] = {
        {{"--import", "truncated.txt", "--data-dir", data}, 2, "cannot import"},
        {{"--import", "absurd.txt", "--data-dir", data}, 2, "cannot import"},
        {{"--import", "missing.txt", "--data-dir", data}, 2, "cannot import"},
        {{"--import", "line.txt", "--data-dir", data}, 2, "not a csTimer, Twisty Timer or CSV history"},
        {{"--import", "/dev/zero", "--data-dir", data}, 2, "not a regular file"},
        {{"--import", "absurd.txt", "--export", "x.txt", "--data-dir", data}, 1, "either --import or --export"},
        {{"--export", "x.txt", "--data-dir", data}, 1, "--format csv or --format cstimer"},
        {{"--export", "x.txt", "--format", "xml", "--data-dir", data}, 1, "--format csv or --format cstimer"},
        {{"--export", "x.txt", "--format", "cstimer", "--data-dir", data}, 2, "no history to export"},
        {{"--import"}, 1, "--import needs a value"},
        {{"--import", "a.txt", "--frobnicate"}, 1, "unknown argument"},
    };
    for (const Case& c : cases) {
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.code, c.code) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.says))) << result.err.toStdString();
    }
    // Checked once after the loop: the cases share the folder, so a database created by any of
    // them would still be there.
    EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath(DatabaseManager::TIMER_FILE)));
    EXPECT_FALSE(QFileInfo::exists(path("x.txt")));
}

// A history in a folder that cannot be written: an import says so, exports
// work, and the window opens it to view; nothing in the folder changes.
TEST_F(CommandLineTest, AReadOnlyFolderIsSaidAndItsHistoryIsExportedAndViewed)
{
    write_file(QStringLiteral("backup.txt"), CSTIMER);
    const QString data = path(QStringLiteral("data"));
    ASSERT_EQ(run({"--import", "backup.txt", "--data-dir", data}).code, 0);
    // Exports need somewhere to write while the data folder is closed, so this folder is opened to
    // everyone below.
    const QString out = path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
                     QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The execute bits stay: without them a folder cannot be entered, and the history could not
    // even be read.
    const auto read_only = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                           QFile::ReadOther | QFile::ExeOther;
    // The other user has to pass through the test's folder to reach the data and the program's
    // copy. The owner keeps write permission, as that copy is made only at the first run below.
    ASSERT_TRUE(QFile::setPermissions(path(""), read_only | QFile::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(out, all));
    // The list of names is kept as well as the bytes, so a journal or lock file left beside the
    // database would show up too.
    const QStringList before = QDir(data).entryList(QDir::Files);
    const QString timer_file = QDir(data).filePath(DatabaseManager::TIMER_FILE);
    const QByteArray stored = read_file(QStringLiteral("data/") + DatabaseManager::TIMER_FILE);
    // A read-only folder prevents creating and deleting files but not writing into an existing
    // one, so the database file is closed separately.
    ASSERT_TRUE(QFile::setPermissions(timer_file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(data, read_only));

    const ProgramRun imported = run({"--import", path("backup.txt"), "--data-dir", data}, {}, {}, true);
    EXPECT_EQ(imported.code, 2);
    EXPECT_TRUE(imported.err.contains(QStringLiteral("is read-only"))) << imported.err.toStdString();
    const ProgramRun csv = run({"--export", out + "/all.csv", "--format", "csv", "--data-dir", data}, {}, {}, true);
    EXPECT_EQ(csv.code, 0) << csv.err.toStdString();
    EXPECT_EQ(read_file(QStringLiteral("out/all.csv")).count("\r\n"), 5);
    const ProgramRun cstimer =
        run({"--export", out + "/all.txt", "--format", "cstimer", "--data-dir", data}, {}, {}, true);
    EXPECT_EQ(cstimer.code, 0) << cstimer.err.toStdString();

    // The window says the folder is read-only and shows what it holds.
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Anything the window keeps under the user's data directory goes to the one folder it may
    // write to.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), out);
    window.setProcessEnvironment(environment);
    start_as_user(window, {QStringLiteral("--data-dir"), data});
    QString said;
    // Output is gathered piece by piece because the message may arrive split. The wait follows
    // standard output, the default channel, so with text on standard error alone it simply times
    // out after 100 ms; 200 rounds allow 20 seconds at most.
    for (int i = 0; i < 200 && !said.contains(QStringLiteral("data folder is read-only")); ++i) {
        window.waitForReadyRead(100);
        said += QString::fromUtf8(window.readAllStandardError());
    }
    EXPECT_TRUE(said.contains(QStringLiteral("data folder is read-only"))) << said.toStdString();
    // The window has no reason to end by itself. Waiting after the kill makes sure that nothing is
    // still running when the folder is compared.
    window.kill();
    window.waitForFinished(10000);

    EXPECT_EQ(QDir(data).entryList(QDir::Files), before);
    EXPECT_EQ(read_file(QStringLiteral("data/") + DatabaseManager::TIMER_FILE), stored);
    // Write permission has to come back before the files in the folder can be deleted.
    ASSERT_TRUE(QFile::setPermissions(data, all));
    ASSERT_TRUE(QFile::setPermissions(path(""), all));
}

// Whether the process catches the signal (its handler is installed), from /proc.
bool catches(qint64 pid, int signal_number)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The value is a hexadecimal mask in which signal n has bit n - 1: SIGTERM, 15, is bit 14
        // or 0x4000, and SIGHUP, 1, is bit 0. The shift brings that bit to the lowest place.
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal_number - 1)) & 1;
    }
    return false;
}

// A logout, a shutdown or `kill` closes the window as its close button does:
// the close backup is taken and the settings are saved.
TEST_F(CommandLineTest, TerminationSignalsRunTheClose)
{
    write_file(QStringLiteral("backup.txt"), CSTIMER);
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        // A folder for each signal (data15, data2, data1) keeps the backup count below from
        // including earlier rounds.
        const QString data = path(QStringLiteral("data%1").arg(signal_number));
        ASSERT_EQ(run({"--import", "backup.txt", "--data-dir", data}).code, 0);
        QProcess window;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("xdg")));
        window.setProcessEnvironment(environment);
        window.start(QStringLiteral(KESTRUNE_PROGRAM), QStringList{QStringLiteral("--data-dir"), data});
        ASSERT_TRUE(window.waitForStarted());
        // Until the handler is installed the signal's default action would end the process without
        // any close, so the signal waits for it, up to 30 seconds.
        for (int i = 0; i < 600 && !catches(window.processId(), signal_number); ++i)
            QThread::msleep(50);
        // The loop also ends when time runs out or the process has died, so the handler is
        // confirmed before the signal goes out.
        ASSERT_TRUE(catches(window.processId(), signal_number));
        ::kill(static_cast<pid_t>(window.processId()), signal_number);
        ASSERT_TRUE(window.waitForFinished(60000));
        // A normal exit shows that the program left by its own path; a process ended by the signal
        // itself would report a crash.
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
        // This follows the shell convention: 143 for SIGTERM, 130 for SIGINT and 129 for SIGHUP.
        EXPECT_EQ(window.exitCode(), 128 + signal_number);
        EXPECT_TRUE(QFileInfo::exists(QDir(data).filePath(SettingsManager::FILE_NAME)));
        // Each backup is a folder of its own. Exactly one means that the import and the close
        // together made no second one.
        const QStringList backups = QDir(QDir(data).filePath(BackupStore::DEFAULT_FOLDER)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_EQ(backups.size(), 1) << backups.join(' ').toStdString();
    }
}

TEST_F(CommandLineTest, AFolderInUseIsLeftAloneByTheCommandLineAndTheWindow)
{
    write_file(QStringLiteral("backup.txt"), CSTIMER);
    const QString data = path(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    {
        // The test process itself plays the other running program. The lock is held to the end of
        // this block, across both the import and the window.
        DataFolderLock lock;
        ASSERT_TRUE(lock.acquire(data));
        const ProgramRun imported = run({"--import", "backup.txt", "--data-dir", data});
        // 3 is kept apart from the 2 for unusable files, so a script can tell that trying again
        // later may help.
        EXPECT_EQ(imported.code, 3);
        EXPECT_TRUE(imported.err.contains(QStringLiteral("already using the data folder"))) << imported.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath(DatabaseManager::TIMER_FILE)));

        // The window says so and quits before it opens a file; without a
        // display it prints it and ends instead of waiting on a dialog.
        QProcess window;
        window.setWorkingDirectory(data);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("xdg")));
        window.setProcessEnvironment(environment);
        window.start(QStringLiteral(KESTRUNE_PROGRAM), QStringList{QStringLiteral("--data-dir"), data});
        // A dialog waiting for an answer would keep the process alive and fail here after 30
        // seconds.
        ASSERT_TRUE(window.waitForFinished(30000));
        EXPECT_EQ(window.exitCode(), 1);
        const QString said = QString::fromUtf8(window.readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("already running with this data folder"))) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath(DatabaseManager::TIMER_FILE)));
        // Both database files are checked, since the window must give up before opening either.
        EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath(DatabaseManager::REPLAY_FILE)));
    }
    // Once the holder is gone the folder is free again.
    const ProgramRun after = run({"--import", "backup.txt", "--data-dir", data});
    EXPECT_EQ(after.code, 0) << after.err.toStdString();
}

// The window takes only --data-dir: anything else is a slip, said with the usage.
TEST_F(CommandLineTest, TheWindowRefusesArgumentsItDoesNotKnow)
{
    // An unknown option, a bare file name, an option that belongs to exports only, and --data-dir
    // without its value.
    for (const QStringList& arguments : {QStringList{"--frobnicate"}, QStringList{"file.txt"},
                                         QStringList{"--data-dir", path("d"), "--format", "csv"},
                                         QStringList{"--data-dir"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess window;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("xdg")));
        window.setProcessEnvironment(environment);
        window.start(QStringLiteral(KESTRUNE_PROGRAM), arguments);
        ASSERT_TRUE(window.waitForFinished(30000));
        EXPECT_EQ(window.exitCode(), 1);
        const QString said = QString::fromUtf8(window.readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("Usage:"))) << said.toStdString();
        // The third case names this folder correctly before its surplus option, so the whole line
        // has to be checked before the folder is created.
        EXPECT_FALSE(QFileInfo::exists(path("d")));
    }
}

TEST(DataFolderLockTest, OneHolderAtATimeAndFreeAgainWhenItEnds)
{
    QTemporaryDir folder;
    // Held by pointer so that the lock can be destroyed halfway through the test while the second
    // one lives on.
    auto first = std::make_unique<DataFolderLock>();
    ASSERT_TRUE(first->acquire(folder.path()));
    EXPECT_TRUE(first->acquire(folder.path())) << "the holder may ask again";
    DataFolderLock second;
    // Both locks belong to the same process, so ownership goes with the object and not with the
    // process.
    EXPECT_FALSE(second.acquire(folder.path()));
    // After a refusal holder() describes who has the folder; here that is the test's own process
    // id.
    EXPECT_TRUE(second.holder().contains(QString::number(QCoreApplication::applicationPid())))
        << second.holder().toStdString();
    // Destroying the holder is enough to release the folder, and the object refused before can
    // then acquire it.
    first.reset();
    EXPECT_TRUE(second.acquire(folder.path()));
}

}  // namespace
