#include "puzzle/node_scrambler.h"

#include "domain/puzzle_registry.h"

#include <QDeadlineTimer>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <future>
#include <stdexcept>

#ifndef KESTRUNE_SOURCE_DIR
#define KESTRUNE_SOURCE_DIR ""
#endif

namespace {

// The puzzles whose scrambles are kept ready: those the program cannot draw at random itself.
const QStringList SPECIAL_PUZZLES = [] {
    QStringList types;
    for (const PuzzleInfo& p : puzzles::all()) {
        if (!p.is_cube())
            types << QLatin1StringView(p.type);
    }
    return types;
}();

}  // namespace

bool NodeScrambler::has_packages(const QString& script)
{
    return QFileInfo(QFileInfo(script).dir().filePath(QStringLiteral("node_modules/cubing/package.json")))
        .isFile();
}

// Owns the script's process on a thread with an event loop; every member is
// used on that thread only.
class NodeScrambler::Host : public QObject
{
public:
    using Done = std::function<void(const Answer&)>;

    Host(const Options& options, std::function<void()> on_answer)
        : options_(options)
        , on_answer_(std::move(on_answer))
    {
    }

    std::atomic<qint64> pid{0};

    void send(const QString& event, const Done& done)
    {
        if (!ensure_running()) {
            done({{}, last_failure_});
            return;
        }
        const int id = next_id_++;
        pending_.insert(id, done);
        QJsonObject request{{QStringLiteral("id"), id}, {QStringLiteral("event"), event}};
        process_->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    }

    // A process that does not answer in time is stopped; the next request may
    // start another once the interval has passed.
    void stop_unresponsive()
    {
        if (process_ && process_->state() != QProcess::NotRunning)
            process_->kill();
    }

    void shutdown()
    {
        if (!process_)
            return;
        process_->disconnect(this);
        if (process_->state() != QProcess::NotRunning) {
            process_->closeWriteChannel();  // the script leaves when its input ends
            if (!process_->waitForFinished(1000)) {
                process_->kill();
                process_->waitForFinished(1000);
            }
        }
        fail_all(QStringLiteral("the scrambler was closed"));
        delete process_;
        process_ = nullptr;
        pid = 0;
    }

private:
    bool ensure_running()
    {
        if (process_ && process_->state() != QProcess::NotRunning)
            return true;
        if (started_once_ && since_start_.elapsed() < options_.restart_interval_ms) {
            if (last_failure_.isEmpty())
                last_failure_ = QStringLiteral("the scrambler is not running");
            return false;
        }
        delete process_;
        process_ = new QProcess(this);
        process_->setProgram(options_.node);
        process_->setArguments({options_.script});
        process_->setWorkingDirectory(QFileInfo(options_.script).absolutePath());
        // The library reports timings on standard error; nobody needs them.
        process_->setStandardErrorFile(QProcess::nullDevice());
        connect(process_, &QProcess::readyReadStandardOutput, this, [this] { read_answers(); });
        connect(process_, &QProcess::started, this, [this] { pid = process_->processId(); });
        connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            stopped(status == QProcess::CrashExit ? QStringLiteral("the scrambler stopped")
                                                  : QStringLiteral("the scrambler exited with code %1").arg(code));
        });
        connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                stopped(QStringLiteral("the scrambler could not start: ") + process_->errorString());
        });
        started_once_ = true;
        since_start_.start();
        last_failure_.clear();
        buffer_.clear();
        process_->start();
        return true;
    }

    void stopped(const QString& why)
    {
        pid = 0;
        last_failure_ = why;
        fail_all(why);
    }

    void fail_all(const QString& why)
    {
        const auto pending = std::exchange(pending_, {});
        for (const Done& done : pending)
            done({{}, why});
    }

    void read_answers()
    {
        buffer_ += process_->readAllStandardOutput();
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            const QByteArray line = buffer_.left(end).trimmed();
            buffer_.remove(0, end + 1);
            const QJsonDocument document = QJsonDocument::fromJson(line);
            // Anything that is not an answer to a request of ours is noise.
            if (!document.isObject() || !document.object().value(QStringLiteral("id")).isDouble())
                continue;
            const QJsonObject answer = document.object();
            const auto it = pending_.find(answer.value(QStringLiteral("id")).toInt());
            if (it == pending_.end())
                continue;
            const Done done = it.value();
            pending_.erase(it);
            const QJsonValue scramble = answer.value(QStringLiteral("scramble"));
            if (answer.contains(QStringLiteral("error")))
                done({{}, answer.value(QStringLiteral("error")).toVariant().toString()});
            else if (!scramble.isString())
                done({{}, QStringLiteral("the scrambler gave an answer without a scramble")});
            else
                done({scramble.toString(), {}});
            on_answer_();
        }
    }

    Options options_;
    std::function<void()> on_answer_;
    QProcess* process_ = nullptr;
    QByteArray buffer_;
    QHash<int, Done> pending_;
    int next_id_ = 1;
    bool started_once_ = false;
    QElapsedTimer since_start_;
    QString last_failure_;
};

QStringList NodeScrambler::script_candidates(const QString& program_dir)
{
    const QDir beside(program_dir);
    return {beside.filePath(QStringLiteral("scrambler/scrambler.mjs")),
            QDir::cleanPath(beside.filePath(QStringLiteral("../share/kestrune/scrambler/scrambler.mjs"))),
            QDir(QStringLiteral(KESTRUNE_SOURCE_DIR)).filePath(QStringLiteral("scrambler/scrambler.mjs"))};
}

std::optional<NodeScrambler::Options> NodeScrambler::locate(const QString& program_dir)
{
    Options options;
    const QDir beside(program_dir);
#ifdef Q_OS_WIN
    const QString bundled = beside.filePath(QStringLiteral("node/node.exe"));
#else
    const QString bundled = beside.filePath(QStringLiteral("node/node"));
#endif
    options.node = QFileInfo(bundled).isExecutable() ? bundled
                                                     : QStandardPaths::findExecutable(QStringLiteral("node"));
    if (options.node.isEmpty())
        return std::nullopt;
    for (const QString& candidate : script_candidates(program_dir)) {
        if (QFileInfo(candidate).isFile() && has_packages(candidate)) {
            options.script = QFileInfo(candidate).absoluteFilePath();
            return options;
        }
    }
    return std::nullopt;
}

NodeScrambler::NodeScrambler(Options options)
    : options_(std::move(options))
    , thread_(std::make_unique<QThread>())
{
    host_ = new Host(options_, [this] {
        {
            std::lock_guard lock(mutex_);
            ready_ = true;
        }
        changed_.notify_all();
    });
    host_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, host_, &QObject::deleteLater);
    thread_->setObjectName(QStringLiteral("scrambler"));
    thread_->start();
}

NodeScrambler::~NodeScrambler()
{
    QMetaObject::invokeMethod(host_, [host = host_] { host->shutdown(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

void NodeScrambler::start()
{
    request(QStringLiteral("ping"), [](const Answer&) {});
    for (const QString& puzzle : SPECIAL_PUZZLES)
        refill(puzzle);
}

bool NodeScrambler::wait_ready(int timeout_ms)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return ready_; });
}

QString NodeScrambler::event_of(const QString& puzzle)
{
    // Cubes go by their WCA id, the other puzzles by their type; both become WCA ids.
    const PuzzleInfo* cube = puzzles::by_id(puzzle);
    if (cube && cube->is_cube())
        return QLatin1StringView(cube->id);
    if (const PuzzleInfo* special = puzzles::of_type(puzzle); special && !special->is_cube())
        return QLatin1StringView(special->id);
    return puzzle == QLatin1String("ping") ? puzzle : QString();
}

QString NodeScrambler::normalize(const QString& puzzle, const QString& text)
{
    QString scramble = text.simplified();
    if (puzzle == QLatin1String("square1")) {
        static const QRegularExpression group(QStringLiteral(R"(\(\s*(-?\d+)\s*,\s*(-?\d+)\s*\))"));
        scramble.replace(group, QStringLiteral("(\\1,\\2)"));
    }
    return scramble;
}

void NodeScrambler::request(const QString& puzzle, std::function<void(const Answer&)> done)
{
    const QString event = event_of(puzzle);
    if (event.isEmpty()) {
        done({{}, QStringLiteral("no random-state scrambles for ") + puzzle});
        return;
    }
    QMetaObject::invokeMethod(host_, [host = host_, event, done = std::move(done)] { host->send(event, done); },
                              Qt::QueuedConnection);
}

QString NodeScrambler::generate(const QString& puzzle)
{
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> future = answer->get_future();
    request(puzzle, [answer](const Answer& a) { answer->set_value(a); });
    // Waits in slices so that a worker told to stop (the program closing)
    // gives up at once; the late answer then finds nobody and is dropped.
    QThread* caller = QThread::currentThread();
    QDeadlineTimer deadline(options_.answer_timeout_ms);
    while (future.wait_for(std::chrono::milliseconds(INTERRUPT_POLL_MS)) != std::future_status::ready) {
        if (caller->isInterruptionRequested())
            throw ScrambleStopped();
        if (deadline.hasExpired()) {
            QMetaObject::invokeMethod(host_, [host = host_] { host->stop_unresponsive(); }, Qt::QueuedConnection);
            throw std::runtime_error(
                QStringLiteral("no answer within %1 s").arg(options_.answer_timeout_ms / 1000.0).toStdString());
        }
    }
    const Answer result = future.get();
    if (!result.error.isEmpty())
        throw std::runtime_error(result.error.toStdString());
    const QString scramble = normalize(puzzle, result.scramble);
    if (scramble.isEmpty())
        throw std::runtime_error("the scrambler gave an empty scramble");
    return scramble;
}

void NodeScrambler::refill(const QString& puzzle)
{
    int missing = 0;
    {
        std::lock_guard lock(mutex_);
        missing = options_.buffer_size - static_cast<int>(buffers_[puzzle].size()) - in_flight_[puzzle];
        if (missing > 0)
            in_flight_[puzzle] += missing;
    }
    for (int i = 0; i < missing; ++i) {
        request(puzzle, [this, puzzle](const Answer& answer) {
            {
                std::lock_guard lock(mutex_);
                --in_flight_[puzzle];
                const QString scramble = normalize(puzzle, answer.scramble);
                if (answer.error.isEmpty() && !scramble.isEmpty()) {
                    buffers_[puzzle].push_back(scramble);
                    last_error_.remove(puzzle);
                } else {
                    last_error_[puzzle] = answer.error.isEmpty() ? QStringLiteral("the scrambler gave an empty scramble")
                                                                 : answer.error;
                }
            }
            changed_.notify_all();
        });
    }
}

QString NodeScrambler::scramble(const QString& puzzle)
{
    if (!SPECIAL_PUZZLES.contains(puzzle))
        return generate(puzzle);
    QString taken;
    QString error;
    {
        std::unique_lock lock(mutex_);
        auto& buffer = buffers_[puzzle];
        if (buffer.empty()) {
            lock.unlock();
            refill(puzzle);
            lock.lock();
            // A short wait only: the caller is the GUI thread.
            changed_.wait_for(lock, std::chrono::milliseconds(options_.special_wait_ms),
                              [&] { return !buffer.empty() || in_flight_[puzzle] == 0; });
        }
        if (!buffer.empty()) {
            taken = buffer.front();
            buffer.pop_front();
        } else {
            error = last_error_.value(puzzle, QStringLiteral("no scramble ready yet"));
        }
    }
    refill(puzzle);
    if (taken.isEmpty())
        throw std::runtime_error(error.toStdString());
    return taken;
}

int NodeScrambler::buffered(const QString& puzzle)
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(buffers_.value(puzzle).size());
}

qint64 NodeScrambler::process_id()
{
    return host_->pid.load();
}
