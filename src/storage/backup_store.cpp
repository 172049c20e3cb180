#include "storage/backup_store.h"

#include "common/console.h"
#include "storage/database_error.h"
#include "storage/database_manager.h"
#include "storage/sqlite_statement.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace {

const QString STAMP_FORMAT = QStringLiteral("yyyy-MM-dd_HH-mm-ss");
// A backup is built under this prefix and renamed when complete, so a crash
// half-way never leaves something that lists as a backup.
const QString PARTIAL_PREFIX = QStringLiteral(".partial-");
// How long a copy or restore keeps retrying while another connection holds a lock.
constexpr auto LOCK_PATIENCE = std::chrono::milliseconds(DatabaseManager::BUSY_TIMEOUT_MS);

// "2026-12-17_13-05-22_close", with "-2", "-3"… for more in the same second.
const QRegularExpression& backup_name()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2})_([a-z]+)(?:-(\\d+))?$"));
    return pattern;
}

// An unmarked file with tables other than ours, or without them, is not ours.
const QStringList& our_tables()
{
    static const QStringList tables = DatabaseManager::known_tables();
    return tables;
}

using Connection = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

Connection open_connection(const QString& file, int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &raw, flags, nullptr);
    Connection db(raw, sqlite3_close_v2);
    if (rc != SQLITE_OK) {
        const QString message =
            raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(rc));
        throw DatabaseError(message + QStringLiteral(": ") + file);
    }
    sqlite3_busy_timeout(db.get(), DatabaseManager::BUSY_TIMEOUT_MS);
    return db;
}

// Copies `source`'s main database into `target`'s in one step, so the copy is
// one committed state of the source. Returns an error text, empty on success.
QString run_backup(sqlite3* target, sqlite3* source)
{
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup)
        return QString::fromUtf8(sqlite3_errmsg(target));
    const auto give_up = std::chrono::steady_clock::now() + LOCK_PATIENCE;
    int rc = SQLITE_OK;
    for (;;) {
        rc = sqlite3_backup_step(backup, -1);
        // Busy and locked are passing states of other connections: wait and go on.
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || std::chrono::steady_clock::now() > give_up)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Rolls the target back unless the step reached the end.
    sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE)
        return {};
    const QString message = QString::fromUtf8(sqlite3_errmsg(target));
    const QString code = QString::fromUtf8(sqlite3_errstr(rc));
    return message == QLatin1String("not an error") || message.isEmpty() ? code : message;
}

void remove_file_and_companions(const QString& file)
{
    QFile::remove(file);
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

// Refuses anything but one of our files holding the tables `kind` needs.
void check_restorable(sqlite3* source, const QString& kind)
{
    // The first statement reads the header: a file that is not a database fails here.
    SqliteStatement id(source, QStringLiteral("PRAGMA application_id"));
    const int64_t application_id = id.step() ? id.int64(0) : 0;
    if (application_id != 0 && application_id != DatabaseManager::APPLICATION_ID)
        throw DatabaseError(
            QStringLiteral("the file belongs to another program (application id %1)").arg(application_id));
    SqliteStatement tables(source, QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    QStringList names;
    while (tables.step())
        names << tables.text(0);
    if (application_id == 0) {
        for (const QString& table : names) {
            if (!our_tables().contains(table))
                throw DatabaseError(QStringLiteral("the file belongs to another program (table %1)").arg(table));
        }
    }
    // A replay file restored over the timer file (or the reverse) would leave
    // the program without its tables.
    const QString needed = kind == QLatin1String("replay") ? QStringLiteral("ta_logs") : QStringLiteral("solves");
    if (!names.contains(needed))
        throw DatabaseError(QStringLiteral("the file holds no %1 data (no table %2)").arg(kind, needed));
    SqliteStatement check(source, QStringLiteral("PRAGMA quick_check"));
    if (!check.step() || check.text(0) != QLatin1String("ok"))
        throw DatabaseError(QStringLiteral("the file is damaged"));
}

std::optional<BackupEntry> entry_of(const QDir& root, const QString& name)
{
    const QRegularExpressionMatch match = backup_name().match(name);
    if (!match.hasMatch())
        return std::nullopt;
    BackupEntry entry;
    entry.taken = QDateTime::fromString(match.captured(1), STAMP_FORMAT);
    if (!entry.taken.isValid())
        return std::nullopt;
    entry.reason = match.captured(2);
    entry.folder = root.absoluteFilePath(name);
    const QFileInfoList files = QDir(entry.folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& file : files) {
        entry.files << file.fileName();
        entry.bytes += file.size();
    }
    return entry;
}

// The number after the name, 1 for none: the order of backups within one second.
int sequence_of(const BackupEntry& entry)
{
    const QRegularExpressionMatch match = backup_name().match(QFileInfo(entry.folder).fileName());
    return match.captured(3).isEmpty() ? 1 : match.captured(3).toInt();
}

}  // namespace

BackupStore::BackupStore(const QString& folder) : folder_(folder) {}

BackupEntry BackupStore::take(const QStringList& database_files, const QString& reason,
                              const QString& spare_folder)
{
    static const QRegularExpression letters(QStringLiteral("^[a-z]+$"));
    if (!letters.match(reason).hasMatch())
        throw DatabaseError(QStringLiteral("Not a backup reason: ") + reason);
    QStringList sources;
    for (const QString& file : database_files) {
        if (QFileInfo(file).isFile())
            sources << file;
    }
    if (sources.isEmpty())
        throw DatabaseError(QStringLiteral("No database file to back up: ")
                            + database_files.join(QStringLiteral(", ")));

    const QDir root(folder_);
    if (!QDir().mkpath(folder_) || !QFileInfo(folder_).isDir())
        throw DatabaseError(QStringLiteral("Cannot create the backup folder: ") + root.absolutePath());
    // Numbered after every backup of the same second, whatever its reason, so
    // the names alone give the order.
    const QString stamp = QDateTime::currentDateTime().toString(STAMP_FORMAT);
    int sequence = 1;
    for (const QString& existing : root.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString bare = existing.startsWith(PARTIAL_PREFIX) ? existing.mid(PARTIAL_PREFIX.size()) : existing;
        const QRegularExpressionMatch match = backup_name().match(bare);
        if (match.hasMatch() && match.captured(1) == stamp)
            sequence = std::max(sequence, (match.captured(3).isEmpty() ? 1 : match.captured(3).toInt()) + 1);
    }
    const QString name = sequence == 1 ? QStringLiteral("%1_%2").arg(stamp, reason)
                                       : QStringLiteral("%1_%2-%3").arg(stamp, reason).arg(sequence);

    const QString partial = root.absoluteFilePath(PARTIAL_PREFIX + name);
    if (!QDir().mkdir(partial))
        throw DatabaseError(QStringLiteral("Cannot create the backup folder: ") + partial);
    try {
        for (const QString& source : sources)
            copy_database(source, QDir(partial).filePath(QFileInfo(source).fileName()));
    } catch (...) {
        QDir(partial).removeRecursively();
        throw;
    }
    if (!QDir().rename(partial, root.absoluteFilePath(name))) {
        QDir(partial).removeRecursively();
        throw DatabaseError(QStringLiteral("Cannot finish the backup: ") + root.absoluteFilePath(name));
    }
    prune(spare_folder);
    std::optional<BackupEntry> entry = entry_of(root, name);
    if (!entry)
        throw DatabaseError(QStringLiteral("The backup cannot be read back: ") + root.absoluteFilePath(name));
    return *entry;
}

std::vector<BackupEntry> BackupStore::list() const
{
    const QDir root(folder_);
    std::vector<BackupEntry> entries;
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (std::optional<BackupEntry> entry = entry_of(root, name))
            entries.push_back(std::move(*entry));
    }
    std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
        if (a.taken != b.taken)
            return a.taken > b.taken;
        return sequence_of(a) > sequence_of(b);
    });
    return entries;
}

void BackupStore::prune(const QString& spare_folder) const
{
    const QString spared = spare_folder.isEmpty() ? QString() : QFileInfo(spare_folder).absoluteFilePath();
    const std::vector<BackupEntry> entries = list();
    for (size_t i = KEEP; i < entries.size(); ++i) {
        if (entries[i].folder != spared && !QDir(entries[i].folder).removeRecursively())
            console::print(QStringLiteral("Backup Error: could not remove ") + entries[i].folder);
    }
    // Left by a backup that never finished (the program stopped half-way).
    const QDir root(folder_);
    for (const QString& name : root.entryList({PARTIAL_PREFIX + QLatin1Char('*')},
                                              QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!QDir(root.absoluteFilePath(name)).removeRecursively())
            console::print(QStringLiteral("Backup Error: could not remove ") + root.absoluteFilePath(name));
    }
}

void BackupStore::copy_database(const QString& source_file, const QString& target_file)
{
    // Read-only and without CREATE: a missing source is an error, never a new empty file.
    const Connection source = open_connection(source_file, SQLITE_OPEN_READONLY);
    const QString temporary = target_file + QStringLiteral(".partial");
    remove_file_and_companions(temporary);
    QString error;
    {
        const Connection target = open_connection(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        error = run_backup(target.get(), source.get());
        if (error.isEmpty()) {
            try {
                // The copy carries the source's WAL mark; a backup is better one
                // self-contained file.
                sqlite_exec(target.get(), QStringLiteral("PRAGMA journal_mode=DELETE"));
            } catch (const DatabaseError& e) {
                error = e.message();
            }
        }
    }
    if (error.isEmpty()) {
        std::error_code failed;
        std::filesystem::rename(QFile::encodeName(temporary).toStdString(),
                                QFile::encodeName(target_file).toStdString(), failed);
        if (failed)
            error = QString::fromStdString(failed.message());
    }
    if (!error.isEmpty()) {
        remove_file_and_companions(temporary);
        throw DatabaseError(QStringLiteral("Backup of %1 failed: %2").arg(source_file, error));
    }
}

namespace {

// The backup file, opened read-only and found to be a sound file of `kind`.
Connection open_restorable(const QString& backup_file, const QString& kind)
{
    if (!QFileInfo(backup_file).isFile())
        throw DatabaseError(QStringLiteral("The backup file is missing: ") + backup_file);
    try {
        Connection source = open_connection(backup_file, SQLITE_OPEN_READONLY);
        check_restorable(source.get(), kind);
        return source;
    } catch (const DatabaseError& e) {
        throw DatabaseError(QStringLiteral("%1 cannot be restored: %2").arg(backup_file, e.message()));
    }
}

void replace_content(DatabaseManager& db, sqlite3* source, const QString& backup_file)
{
    // One step replaces the whole content inside one write transaction, so a
    // failure leaves the live file as it was.
    const QString error = run_backup(db.connection(), source);
    if (!error.isEmpty())
        throw DatabaseError(QStringLiteral("Restoring %1 into %2 failed: %3").arg(backup_file, db.file_name(), error));
    // A backup of an older version lacks what this one keeps beside the data.
    db.ensure_tables();
}

void require_open(const DatabaseManager& db)
{
    if (!db.connection())
        throw DatabaseError(QStringLiteral("Cannot restore into a closed database: ") + db.file_name());
}

}  // namespace

void BackupStore::restore_into(DatabaseManager& db, const QString& backup_file)
{
    require_open(db);
    const Connection source = open_restorable(backup_file, db.kind());
    replace_content(db, source.get(), backup_file);
}

void BackupStore::restore_all(const std::vector<RestoreTarget>& targets)
{
    std::vector<Connection> sources;
    sources.reserve(targets.size());
    try {
        for (const RestoreTarget& target : targets) {
            require_open(*target.db);
            sources.push_back(open_restorable(target.backup_file, target.db->kind()));
        }
    } catch (const DatabaseError& e) {
        throw DatabaseError(e.message() + QStringLiteral("\nNothing was restored."));
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        try {
            replace_content(*targets[i].db, sources[i].get(), targets[i].backup_file);
        } catch (const DatabaseError& e) {
            // Puts back what was already replaced, newest first.
            QStringList still_restored;
            for (size_t j = i; j-- > 0;) {
                try {
                    restore_into(*targets[j].db, targets[j].safety_file);
                } catch (const DatabaseError& back) {
                    console::print(QStringLiteral("Backup Error: ") + back.message());
                    still_restored << targets[j].db->file_name();
                }
            }
            if (still_restored.isEmpty())
                throw DatabaseError(e.message() + QStringLiteral("\nNothing was restored."));
            throw DatabaseError(
                e.message()
                + QStringLiteral("\n%1 could not be put back and hold the backup's content; "
                                 "their content before the restore is in %2.")
                      .arg(still_restored.join(QStringLiteral(", ")),
                           QFileInfo(targets.front().safety_file).absolutePath()));
        }
    }
}
