// Automatic backups of both databases and restoring one.
#include "app/app_main_window.h"

#include "common/console.h"
#include "graphic/visualizer_tab.h"
#include "settings/settings_manager.h"
#include "stats/advanced_stats_widget.h"
#include "storage/backup_store.h"
#include "storage/database_manager.h"
#include "tools/restore_backup_dialog.h"
#include "ui/prompt.h"
#include "ui/storage_guard.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

QString AppMainWindow::backup_folder() const
{
    const QString chosen = SettingsManager::instance().backup_folder.trimmed();
    return chosen.isEmpty() ? BackupStore::DEFAULT_FOLDER : chosen;
}

void AppMainWindow::connect_backups()
{
    // The Graphic Mode tab's attempts are counted from when it is built.
    connect(logic_.get(), &CubeTimerLogic::solve_finished, this, [this] { count_stored_solve(); });
}

void AppMainWindow::count_stored_solve()
{
    ++solves_since_backup_;
    start_background_backup_if_due();
}

QStringList AppMainWindow::database_files() const
{
    // A read-only folder's history is only viewed: nothing to back up.
    if (read_only_folder)
        return {};
    QStringList files;
    for (const DatabaseManager* db : {timer_db_.get(), replay_db_.get()}) {
        if (db)
            files << db->file_name();
    }
    return files;
}

void AppMainWindow::start_background_backup_if_due()
{
    // Read here, so a change on the settings screen counts from the next solve.
    const int every = SettingsManager::instance().backup_every_solves;
    if (every <= 0 || solves_since_backup_ < every || backup_running() || closed_)
        return;
    const QStringList files = database_files();
    if (files.isEmpty())
        return;
    solves_since_backup_ = 0;
    // The worker gets values only: its own connections, no settings, no widgets.
    backup_thread_ = std::thread([this, folder = backup_folder(), files] {
        QString error;
        try {
            BackupStore(folder).take(files, QStringLiteral("solves"));
        } catch (const DatabaseError& e) {
            error = e.message();
        }
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                if (backup_thread_.joinable())
                    backup_thread_.join();
                if (error.isEmpty())
                    backup_succeeded();
                else
                    backup_failed(error, false);
                // Solves stored meanwhile may already call for the next one.
                start_background_backup_if_due();
            },
            Qt::QueuedConnection);
    });
}

void AppMainWindow::wait_for_backup()
{
    if (backup_thread_.joinable())
        backup_thread_.join();
}

std::optional<QString> AppMainWindow::take_backup(const QString& reason, const QString& spare_folder,
                                                  BackupEntry* taken)
{
    wait_for_backup();
    const QStringList files = database_files();
    if (files.isEmpty())
        return QStringLiteral("No database is open.");
    try {
        BackupEntry entry = BackupStore(backup_folder()).take(files, reason, spare_folder);
        solves_since_backup_ = 0;
        backup_succeeded();
        if (taken)
            *taken = std::move(entry);
        return std::nullopt;
    } catch (const DatabaseError& e) {
        return e.message();
    }
}

void AppMainWindow::backup_on_close()
{
    if (database_files().isEmpty())
        return;
    if (const std::optional<QString> error = take_backup(QStringLiteral("close")))
        backup_failed(*error, true);
}

void AppMainWindow::backup_succeeded()
{
    SettingsManager& settings = SettingsManager::instance();
    settings.last_backup_time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    settings.backup_problem.clear();
    settings.save_settings();
    backup_failure_told_ = false;
}

void AppMainWindow::backup_failed(const QString& error, bool closing)
{
    console::print(QStringLiteral("Backup Error: ") + error);
    const QString text =
        QStringLiteral("A backup could not be taken: %1\nFolder: %2\n\nYour solves are stored; only the copy is "
                       "missing. The folder can be changed in the settings (Backups).\n\n"
                       "バックアップを作成できませんでした。ソルブは保存されています。保存先は設定で変更できます。")
            .arg(error, QFileInfo(backup_folder()).absoluteFilePath());
    if (closing) {
        // The window is going: told at the next start.
        SettingsManager& settings = SettingsManager::instance();
        settings.backup_problem = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                                  QStringLiteral(", at close: ") + text;
        settings.save_settings();
        return;
    }
    if (backup_failure_told_)
        return;
    backup_failure_told_ = true;
    Prompt::instance().notify(this, QStringLiteral("Backup Failed / バックアップ失敗"), text);
}

void AppMainWindow::restore_backup()
{
    const QString folder = backup_folder();
    std::optional<BackupEntry> chosen;
    {
        RestoreBackupDialog dialog(folder, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        chosen = dialog.chosen();
    }
    if (!chosen)
        return;
    const QString taken = chosen->taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString files = chosen->files.join(QStringLiteral(", "));
    if (!Prompt::instance().ask(
            this, QStringLiteral("Restore from Backup / バックアップから復元"),
            QStringLiteral("Replace the current data with the backup of %1 (%2)?\nFiles: %3\n\n"
                           "The current files are backed up first, so this can be undone.\n\n"
                           "%1 のバックアップ (%2) で現在のデータを置き換えますか？\n"
                           "現在のファイルは先にバックアップされるので、元に戻せます。")
                .arg(taken, RestoreBackupDialog::reason_text(chosen->reason), files),
            Prompt::Default::No))
        return;
    // The chosen backup may be the oldest kept: this backup must not remove it.
    BackupEntry safety;
    if (const std::optional<QString> error = take_backup(QStringLiteral("restore"), chosen->folder, &safety)) {
        Prompt::instance().warn(this, QStringLiteral("Backup Failed / バックアップ失敗"),
                                QStringLiteral("The current files could not be backed up, so nothing was restored.\n\n"
                                               "%1\n\n"
                                               "現在のファイルをバックアップできなかったため、復元していません。")
                                    .arg(*error));
        return;
    }
    std::vector<BackupStore::RestoreTarget> targets;
    QStringList restored;
    QStringList not_open;
    for (const QString& file : chosen->files) {
        DatabaseManager* target = nullptr;
        for (DatabaseManager* db : {timer_db_.get(), replay_db_.get()}) {
            if (db && QFileInfo(db->file_name()).fileName() == file)
                target = db;
        }
        if (!target) {
            not_open << file;
            continue;
        }
        targets.push_back({target, QDir(chosen->folder).filePath(file), QDir(safety.folder).filePath(file)});
        restored << file;
    }
    // The statistics worker reads the timer file on a connection of its own.
    if (stats_widget_)
        stats_widget_->stop_worker(WORKER_STOP_MS);
    const bool whole = storage_guard::guarded(this, QStringLiteral("Restore from the backup of %1").arg(taken), [&] {
        BackupStore::restore_all(targets);
    });
    reload_after_tool();
    if (visualizer_tab_)
        visualizer_tab_->_load_sessions_to_tree();
    if (!whole)
        return;
    QString text = restored.isEmpty()
                       ? QStringLiteral("Nothing was restored.\n何も復元していません。")
                       : QStringLiteral("Restored %1 from the backup of %2.\n%2 のバックアップから %1 を復元しました。")
                             .arg(restored.join(QStringLiteral(", ")), taken);
    if (!not_open.isEmpty())
        text += QStringLiteral("\n\nNot restored, because the program has no such database open: %1\n"
                               "開いていないデータベースのため復元しませんでした: %1")
                    .arg(not_open.join(QStringLiteral(", ")));
    Prompt::instance().inform(this, QStringLiteral("Restore Complete / 復元完了"), text);
}
