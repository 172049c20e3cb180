#pragma once

#include <QDialog>
#include <QStringList>

#include <cstdint>

class DatabaseManager;
class QLabel;
class QListWidget;
class QPushButton;

// Bulk deletions in the timer database: whole sessions, or every solve after a
// typed confirmation. Replays and graphic-mode times are not touched.
class DataManagementDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DataManagementDialog(DatabaseManager* db, QWidget* parent = nullptr);

private:
    // Reads the sessions, their counts and the total afresh.
    void refresh_data();
    void delete_selected_sessions();
    void delete_all_data();
    // The selected sessions in list order, so the question names them as shown.
    QStringList selected_sessions(int64_t* total_records) const;

    DatabaseManager* db_;
    QLabel* stats_label_ = nullptr;
    QListWidget* session_list_ = nullptr;
    QPushButton* delete_sessions_button_ = nullptr;
    QPushButton* refresh_button_ = nullptr;
    QPushButton* delete_all_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
};
