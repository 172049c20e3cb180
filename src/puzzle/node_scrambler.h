#pragma once

#include "puzzle/scramble_sources.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

// Random-state scrambles from the scrambler script (scrambler/scrambler.mjs) on
// a Node runtime. The script stays running, so its library loads once; a thread
// of its own owns the process and matches answers to requests, so any thread
// may ask. Cube scrambles block their (worker) caller up to a bound; Square-1,
// Skewb and Pyraminx, which are asked for on the GUI thread, come from a small
// buffer filled in the background.
class NodeScrambler : public RandomStateSource
{
public:
    struct Options
    {
        QString node;  // the runtime
        QString script;  // scrambler.mjs, its packages in node_modules beside it
        int answer_timeout_ms = 20000;  // a first 4x4x4 takes seconds
        int special_wait_ms = 150;  // the most a GUI-thread caller waits for the buffer
        int restart_interval_ms = 60000;  // at most one start per interval
        int buffer_size = 2;  // per special puzzle
    };

    struct Answer
    {
        QString scramble;
        QString error;  // empty on success
    };

    // A runtime (the "node" folder beside the program, else `node` on PATH) and
    // the script with its packages (beside the program, else in the source tree),
    // or nothing when either is missing.
    static std::optional<Options> locate(const QString& program_dir);
    // Where the script is looked for, best first: beside the program, in the
    // data folder of an installed program (../share/kestrune), in the source tree.
    static QStringList script_candidates(const QString& program_dir);
    // Whether the script's packages lie beside it.
    static bool has_packages(const QString& script);

    explicit NodeScrambler(Options options);
    ~NodeScrambler() override;
    NodeScrambler(const NodeScrambler&) = delete;
    NodeScrambler& operator=(const NodeScrambler&) = delete;

    // Starts the process and warms it up off the caller's thread: a ping, then
    // the special puzzles' buffers.
    void start();
    // True once the script has answered anything; waits up to `timeout_ms`.
    bool wait_ready(int timeout_ms);

    // Puzzle ids as the scramble generator passes them: "222" to "777",
    // "square1", "skewb", "pyraminx". Throws std::runtime_error on any failure.
    QString scramble(const QString& puzzle) override;
    // How often a blocked caller looks whether its thread was asked to stop.
    static constexpr int INTERRUPT_POLL_MS = 20;

    // One fresh scramble, never from the buffer (blocks up to the answer bound,
    // or until the calling thread is asked to stop).
    QString generate(const QString& puzzle);

    int buffered(const QString& puzzle);
    // The running script's process id, 0 when none runs.
    qint64 process_id();

    // The library's text in our notation: Square-1 groups without blanks.
    static QString normalize(const QString& puzzle, const QString& text);
    // The library's event id of one of our puzzle ids, or empty.
    static QString event_of(const QString& puzzle);

    class Host;

private:
    void request(const QString& puzzle, std::function<void(const Answer&)> done);
    void refill(const QString& puzzle);

    Options options_;
    std::unique_ptr<QThread> thread_;
    Host* host_ = nullptr;  // lives on thread_

    std::mutex mutex_;
    std::condition_variable changed_;
    QMap<QString, std::deque<QString>> buffers_;
    QMap<QString, int> in_flight_;
    QMap<QString, QString> last_error_;
    bool ready_ = false;
};
