#pragma once

#include <QString>

#include <memory>

class QLockFile;

// One program per data folder: two instances writing the same database files
// would each keep caches and counters the other invalidates. The lock is a
// file in the folder that the system releases when its holder dies, so a
// crash never locks a user out.
class DataFolderLock
{
public:
    static inline const QString FILE_NAME = QStringLiteral("kestrune.lock");

    DataFolderLock();
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // True when this process now holds the folder (or already did).
    bool acquire(const QString& folder);
    bool held() const;
    // After a failed acquire: who holds it ("process 1234 on host"), or why it failed.
    const QString& holder() const { return holder_; }

private:
    std::unique_ptr<QLockFile> lock_;
    QString holder_;
};
