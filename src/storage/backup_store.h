#pragma once

// Copies of both database files taken while the program runs, kept in a
// folder of dated backups, and put back on request.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class DatabaseManager;

struct BackupEntry
{
    QString folder;     // absolute path of the backup's own folder
    QDateTime taken;    // local time the backup was taken
    QString reason;     // "close", "solves", "restore", "manual"
    QStringList files;  // the database files it holds (file names only)
    qint64 bytes = 0;

    bool operator==(const BackupEntry&) const = default;
};

class BackupStore
{
public:
    // Backups kept; the oldest beyond them are removed after each new one.
    static constexpr int KEEP = 10;
    // Under the data folder unless the settings name another.
    static inline const QString DEFAULT_FOLDER = QStringLiteral("backups");

    // `folder` may be relative (to the working directory, the data folder).
    explicit BackupStore(const QString& folder);
    const QString& folder() const { return folder_; }

    // Copies each database file that exists into a new dated folder, through
    // SQLite's online backup API (a consistent copy while others write). The
    // folder appears whole or not at all. Returns its entry. Throws DatabaseError.
    // `reason` is lower-case letters. Afterwards only the newest KEEP backups
    // remain, and `spare_folder` (a backup about to be restored) is kept
    // beyond them until the next one.
    BackupEntry take(const QStringList& database_files, const QString& reason,
                     const QString& spare_folder = {});
    // Newest first; folders that are not complete backups are left out.
    std::vector<BackupEntry> list() const;

    // One file's consistent copy (online backup API). Throws DatabaseError.
    static void copy_database(const QString& source_file, const QString& target_file);
    // Replaces what the manager's file holds with the backup file's content,
    // through the manager's own connection (other connections see the restored
    // content at their next read). Refuses a file that is not one of ours.
    // Throws DatabaseError, leaving the file as it was.
    static void restore_into(DatabaseManager& db, const QString& backup_file);

    // One database and the backup file to put into it; `safety_file` is the
    // copy of its current content taken just before.
    struct RestoreTarget
    {
        DatabaseManager* db = nullptr;
        QString backup_file;
        QString safety_file;
    };
    // All or nothing: every backup file is checked before any database is
    // touched, and when a later replacement fails the earlier ones are put
    // back from their safety copies. Throws DatabaseError saying what failed
    // and that nothing was restored (or, should putting back fail too, which
    // file still holds the backup's content and where the safety copy is).
    static void restore_all(const std::vector<RestoreTarget>& targets);

private:
    // Removes complete backups beyond KEEP (except `spare_folder`) and leftover
    // half-built ones.
    void prune(const QString& spare_folder) const;

    QString folder_;
};
