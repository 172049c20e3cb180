/*
 * Holds a lock file in the data folder for as long as this object keeps its QLockFile.
 */
#include "common/data_folder_lock.h"

#include <QDir>
#include <QLockFile>

DataFolderLock::DataFolderLock() = default;

DataFolderLock::~DataFolderLock() = default;

bool DataFolderLock::acquire(const QString& folder)
{
    // Once held, any further call succeeds without looking at the folder passed in.
    if (held())
        return true;
    holder_.clear();
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(FILE_NAME));
    // A lock whose process is gone is taken over at once; a live holder never is.
    lock->setStaleLockTime(0);
    // A zero timeout means one attempt without waiting, so startup does not hang on another
    // holder.
    if (lock->tryLock(0)) {
        lock_ = std::move(lock);
        return true;
    }
    // This error means somebody else has the lock; other errors mean the file could not be
    // created.
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString app;
        if (lock->getLockInfo(&pid, &host, &app))
            holder_ = QStringLiteral("process %1 on %2").arg(pid).arg(host);
        else
            holder_ = QStringLiteral("another process");
    } else {
        holder_ = QStringLiteral("the lock file cannot be written in %1").arg(QDir(folder).absolutePath());
    }
    return false;
}

bool DataFolderLock::held() const
{
    return lock_ && lock_->isLocked();
}
