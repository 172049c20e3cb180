#pragma once

#include "solving/cross_solver_engine.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <optional>

// Builds the cross table on its own thread, or reads it from the cache file,
// and hands the engine over whole.
class CrossTableBuilder : public QThread
{
    Q_OBJECT

public:
    static inline const QString CACHE_FILE = QStringLiteral("cross_table_v11.bin.gz");
    static constexpr int PROGRESS_EVERY = 10000;
    static inline const QString LOADING_TEXT = QStringLiteral("Loading Cross Table...");
    static inline const QString BUILDING_TEXT = QStringLiteral("Building Cross Table (One-time, under a second)...");

    explicit CrossTableBuilder(QString cache_path = CACHE_FILE, QObject* parent = nullptr);
    ~CrossTableBuilder() override;

    void abort() { aborted_ = true; }

    // The table from nothing; empty when aborted (the flag is read before each
    // state is taken). `progress` is called every PROGRESS_EVERY states.
    static std::optional<CrossTables> build_tables(const std::atomic<bool>& aborted,
                                                   const std::function<void(int, const QString&)>& progress = {});
    // Empty when the file is missing, unreadable, damaged or of another layout.
    static std::optional<CrossTables> read_cache(const QString& path);
    // False (the reason in `error`) when the file cannot be written.
    static bool write_cache(const QString& path, const CrossTables& tables, QString* error = nullptr);

signals:
    void progress(int percent, const QString& text);
    void done(CrossEngineHandle engine);

protected:
    void run() override;

private:
    QString cache_path_;
    std::atomic<bool> aborted_{false};
};
