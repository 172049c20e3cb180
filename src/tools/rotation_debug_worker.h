#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

class NxNCubeModel;

// Checks every move of the cube notation on the chosen sizes: its period, that
// it changes only the layers it names, and that its inverse undoes it.
class RotationDebugWorker : public QThread
{
    Q_OBJECT

public:
    // How a move is applied; replaceable so a test can feed in a broken turn.
    using TurnFunction = std::function<void(NxNCubeModel&, const QString&)>;

    explicit RotationDebugWorker(QList<int> sizes, QObject* parent = nullptr);
    ~RotationDebugWorker() override;

    // Takes effect after the check under way.
    void abort() { aborted_ = true; }
    void set_turn_function(TurnFunction turn) { turn_ = std::move(turn); }

    static QStringList moves_for_size(int size);

    int total_tests() const { return total_; }
    int passed() const { return passed_; }
    int failed() const { return failed_; }
    const QStringList& errors() const { return errors_; }

signals:
    void progress_updated(int done, int total);
    void log_message(const QString& text);
    void test_finished(bool success, const QString& summary);

protected:
    void run() override;

private:
    enum class Check { Periodicity, Independence, Invertibility };

    void run_checks(int size, const QStringList& moves, Check check, int& done);
    // The failure text, or an empty text when the check passed.
    QString check_move(int size, const QString& move, Check check);
    QList<int> allowed_indices(int size, const QString& move) const;
    void log_summary();

    QList<int> sizes_;
    TurnFunction turn_;
    std::atomic<bool> aborted_{false};
    int total_ = 0;
    int passed_ = 0;
    int failed_ = 0;
    QStringList errors_;
};
