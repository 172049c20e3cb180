#pragma once

#include "storage/backup_store.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

// Lists the backups of a folder, newest first, and lets the user pick one to restore.
class RestoreBackupDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RestoreBackupDialog(const QString& backup_folder, QWidget* parent = nullptr);
    ~RestoreBackupDialog() override;

    // The backup picked, once the dialog was accepted.
    std::optional<BackupEntry> chosen() const { return chosen_; }
    // What the list shows, in its order.
    const std::vector<BackupEntry>& backups() const { return backups_; }

    // "On close / 終了時" and the like; an unknown reason as it is.
    static QString reason_text(const QString& reason);
    // "812.5 KB", "3.25 MB".
    static QString size_text(qint64 bytes);

private:
    void on_restore();

    std::vector<BackupEntry> backups_;
    std::optional<BackupEntry> chosen_;
    QLabel* folder_label_ = nullptr;
    QLabel* empty_label_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* restore_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
};
