#pragma once

#include "tools/rotation_debug_worker.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;

// Runs the rotation self-test on the chosen cube sizes and shows its progress
// and log. The checks run on a worker thread; closing waits for it.
class RotationDebugDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RotationDebugDialog(bool dark, QWidget* parent = nullptr);
    ~RotationDebugDialog() override;

    // Handed to every worker this dialog starts, so a test can feed in a broken turn.
    void set_turn_function(RotationDebugWorker::TurnFunction turn) { turn_ = std::move(turn); }
    bool is_running() const;

    // Every way of closing (the button, the window's close, Escape) ends here.
    void done(int result) override;

private:
    void set_all_sizes(bool checked);
    void start_test();
    void stop_test();
    void clear_log();
    void on_progress(int done, int total);
    void on_log(const QString& text);
    void on_finished(bool success, const QString& summary);
    void append_line(const QString& text);
    // Asks a running worker to stop after its current check and waits for it.
    void abort_and_wait();

    bool dark_;
    RotationDebugWorker::TurnFunction turn_;
    QPointer<RotationDebugWorker> worker_;

    QList<QCheckBox*> size_checks_;
    QPushButton* select_all_button_;
    QPushButton* deselect_all_button_;
    QProgressBar* progress_bar_;
    QLabel* progress_label_;
    QTextEdit* log_view_;
    QPushButton* start_button_;
    QPushButton* stop_button_;
    QPushButton* clear_log_button_;
    QPushButton* close_button_;
};
