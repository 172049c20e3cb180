#pragma once

#include "storage/database_manager.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

// Chooses the sessions to export as a csTimer backup and writes it.
class HistoryExportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HistoryExportDialog(DatabaseManager* db, QWidget* parent = nullptr);
    ~HistoryExportDialog() override;

    // The checked sessions in list order.
    QStringList checked_sessions() const;
    // The solves written by the last export, once one succeeded.
    const std::optional<int64_t>& exported() const { return exported_; }

private:
    void load_sessions();
    void set_all_checked(bool checked);
    void update_selection();
    void on_export();

    DatabaseManager* db_;
    std::optional<int64_t> exported_;
    QListWidget* sessions_list_ = nullptr;
    QLabel* selection_label_ = nullptr;
    QPushButton* export_button_ = nullptr;
};
