#include "app/close_on_signal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] is written by the handler, [1] read by the event loop. One pair per
// process: only one object handles the signals at a time.
int pipe_ends[2] = {-1, -1};

extern "C" void write_signal(int number)
{
    const int saved = errno;
    const char byte = static_cast<char>(number);
    // Nothing else is safe here; a full pipe already holds a pending close.
    [[maybe_unused]] const ssize_t written = ::write(pipe_ends[0], &byte, 1);
    errno = saved;
}

}  // namespace

const int CloseOnSignal::SIGNALS[3] = {SIGTERM, SIGINT, SIGHUP};

CloseOnSignal::CloseOnSignal(std::function<void(int)> on_signal, QObject* parent)
    : QObject(parent)
    , on_signal_(std::move(on_signal))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipe_ends) != 0)
        return;  // the signals keep their default: the program ends as before
    ::fcntl(pipe_ends[0], F_SETFL, ::fcntl(pipe_ends[0], F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(pipe_ends[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &CloseOnSignal::read_pipe);
    struct sigaction action = {};
    action.sa_handler = write_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : SIGNALS)
        ::sigaction(number, &action, nullptr);
}

CloseOnSignal::~CloseOnSignal()
{
    if (!notifier_)
        return;
    for (const int number : SIGNALS)
        std::signal(number, SIG_DFL);
    delete notifier_;
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    pipe_ends[0] = pipe_ends[1] = -1;
}

void CloseOnSignal::read_pipe()
{
    char byte = 0;
    if (::read(pipe_ends[1], &byte, 1) == 1 && on_signal_)
        on_signal_(static_cast<unsigned char>(byte));
}
