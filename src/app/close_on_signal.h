#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, `kill`, Ctrl+C in a
// terminal) end the program through the same close as the window's button.
// A signal handler may do next to nothing safely: it writes the signal's
// number to a pipe, and the event loop reads it and calls `on_signal`.
class CloseOnSignal : public QObject
{
public:
    explicit CloseOnSignal(std::function<void(int)> on_signal, QObject* parent = nullptr);
    // Puts the system's handlers back.
    ~CloseOnSignal() override;
    CloseOnSignal(const CloseOnSignal&) = delete;
    CloseOnSignal& operator=(const CloseOnSignal&) = delete;

    // The signals handled.
    static const int SIGNALS[3];

private:
    void read_pipe();

    std::function<void(int)> on_signal_;
    QSocketNotifier* notifier_ = nullptr;
};
