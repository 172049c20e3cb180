#pragma once

#include "timer/stackmat_decoder.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

// Listens to an audio input for a Stackmat timer and reports every packet.
// Capture runs on a thread of its own while listening; the decoder can also be
// fed directly with samples from any source.
class StackmatThread : public QObject
{
    Q_OBJECT

public:
    // What the input carries, so a user can tell a cable problem from ours.
    enum class SignalState { NoDevice, NoSignal, NoPackets, Connected };
    Q_ENUM(SignalState)
    // A level swing within this long is a signal; a packet within this long, a timer.
    static constexpr double SIGNAL_SECONDS = 1.0;
    static constexpr double PACKET_SECONDS = 1.5;

    explicit StackmatThread(QObject* parent = nullptr);
    ~StackmatThread() override;

    // False when the program was built without audio capture.
    static bool audio_available();

    // (device index, name) of every input device; empty without audio capture.
    QList<QPair<int, QString>> get_input_devices() const;
    void set_device(std::optional<int> index) { device_index_ = index; }
    std::optional<int> device() const { return device_index_; }
    // Reads the inverse of the signal only; otherwise the polarity is found
    // from the signal.
    void set_inverted(bool inverted) { inverted_ = inverted; }

    void start_listening();
    // Waits up to a second for the capture thread.
    void stop_listening();
    bool is_listening() const { return running_; }

    // Runs samples through a receiver at that rate, as capture does with each
    // block; the receiver's state carries over between calls at the same rate.
    void feed_samples(const int16_t* samples, size_t count,
                      int sample_rate = StackmatDecoder::DEFAULT_SAMPLE_RATE);

    static SignalState state_of(const StackmatDecoder& decoder, int sample_rate);

signals:
    void data_received(int time_ms, bool running, bool green_light);
    // The same packet with everything it carries (the timer's state letter).
    void reading_received(const StackmatReading& reading);
    // Emitted when the state changes (NoDevice when capture cannot start).
    void signal_state_changed(StackmatThread::SignalState state);

private:
    void capture_loop();
    StackmatDecoder& decoder_for(int sample_rate);
    void report(const StackmatReading& reading);
    void report_state(SignalState state, std::atomic<int>& last);

    std::optional<int> device_index_;
    bool inverted_ = false;
    std::atomic<bool> running_{false};
    std::unique_ptr<QThread> capture_;
    std::unique_ptr<StackmatDecoder> decoder_;
    int decoder_rate_ = 0;
    std::atomic<int> fed_state_{-1};
    std::atomic<int> capture_state_{-1};
};

Q_DECLARE_METATYPE(StackmatReading)
