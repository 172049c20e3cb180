/*
 * Captures audio on a thread of its own, runs it through a StackmatDecoder and turns decoded
 * packets and line states into Qt signals. Samples arrive by two paths: capture_loop() with a
 * decoder local to its thread, and feed_samples() with one kept in the object between calls. Both
 * end in report() and report_state(), each path with its own last state, so a change on one never
 * hides a change on the other. running_ links the threads: stop_listening() clears it and the
 * capture loop tests it on each pass.
 */
#include "timer/stackmat_thread.h"

#include "common/console.h"

#ifdef KESTRUNE_HAS_AUDIO
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QEventLoop>
#include <QMediaDevices>
#endif

#include <cstring>
#include <vector>

StackmatThread::StackmatThread(QObject* parent)
    : QObject(parent)
{
    // Signals emitted on the capture thread reach receivers of another thread through queued
    // connections, which need these types registered.
    qRegisterMetaType<StackmatReading>();
    qRegisterMetaType<StackmatThread::SignalState>();
}

StackmatThread::SignalState StackmatThread::state_of(const StackmatDecoder& decoder, int sample_rate)
{
    // Times become sample counts: at 44100 Hz, 1.5 s is 66150 samples. Packets are tested first,
    // since a line that carries packets swings too and would otherwise count as NoPackets.
    if (static_cast<double>(decoder.samples_since_packet()) < PACKET_SECONDS * sample_rate)
        return SignalState::Connected;
    if (static_cast<double>(decoder.samples_since_swing()) < SIGNAL_SECONDS * sample_rate)
        return SignalState::NoPackets;
    return SignalState::NoSignal;
}

void StackmatThread::report(const StackmatReading& reading)
{
    emit reading_received(reading);
    emit data_received(reading.time_ms, reading.running, reading.green_light);
}

void StackmatThread::report_state(SignalState state, std::atomic<int>& last)
{
    // exchange() stores the new state and returns the old one in one step, so a repeated state
    // emits nothing. The initial -1 equals no state, so the first one is reported.
    if (last.exchange(static_cast<int>(state)) != static_cast<int>(state))
        emit signal_state_changed(state);
}

StackmatThread::~StackmatThread()
{
    stop_listening();
}

bool StackmatThread::audio_available()
{
#ifdef KESTRUNE_HAS_AUDIO
    return true;
#else
    return false;
#endif
}

QList<QPair<int, QString>> StackmatThread::get_input_devices() const
{
    QList<QPair<int, QString>> devices;
#ifdef KESTRUNE_HAS_AUDIO
    const auto inputs = QMediaDevices::audioInputs();
    for (int i = 0; i < inputs.size(); ++i) {
        // The index kept is the position in the full list, not in this filtered one, because
        // capture_loop() looks the device up in the full list.
        if (inputs[i].maximumChannelCount() > 0)
            devices.append({i, inputs[i].description()});
    }
#endif
    return devices;
}

void StackmatThread::start_listening()
{
    if (!audio_available() || running_)
        return;
    if (capture_) {
        // A capture loop that ended on an error: collect it before starting again.
        capture_->wait();
        capture_.reset();
    }
    // Set before the thread starts: the loop tests the flag on its first pass and would otherwise
    // end at once.
    running_ = true;
    capture_.reset(QThread::create([this] { capture_loop(); }));
    capture_->start();
}

void StackmatThread::stop_listening()
{
    running_ = false;
    if (capture_) {
        // wait() is false on a timeout; the thread object is then kept, as a QThread must not be
        // destroyed while it runs.
        if (capture_->wait(1000))
            capture_.reset();
    }
}

StackmatDecoder& StackmatThread::decoder_for(int sample_rate)
{
    // The bit length follows from the rate, so a new rate needs a new decoder, and a half-received
    // packet is dropped with the old one.
    if (!decoder_ || decoder_rate_ != sample_rate) {
        decoder_ = std::make_unique<StackmatDecoder>([this](const StackmatReading& r) { report(r); },
                                                     sample_rate, inverted_);
        decoder_rate_ = sample_rate;
    }
    return *decoder_;
}

void StackmatThread::feed_samples(const int16_t* samples, size_t count, int sample_rate)
{
    StackmatDecoder& decoder = decoder_for(sample_rate);
    decoder.feed(samples, count);
    report_state(state_of(decoder, sample_rate), fed_state_);
}

void StackmatThread::capture_loop()
{
#ifdef KESTRUNE_HAS_AUDIO
    const auto inputs = QMediaDevices::audioInputs();
    QAudioDevice device;
    if (device_index_) {
        // An index beyond the list gives a null device, which ends in NoDevice below.
        device = inputs.value(*device_index_);
        if (!device.isNull())
            console::print(QStringLiteral("Stackmat: Using device %1: %2").arg(*device_index_).arg(device.description()));
    } else {
        device = QMediaDevices::defaultAudioInput();
        if (!device.isNull())
            console::print(QStringLiteral("Stackmat: Using default device: ") + device.description());
    }
    // Forgets the previous capture's state, so this one reports its first state even if it is the
    // same.
    capture_state_ = -1;
    if (device.isNull()) {
        console::print(QStringLiteral("Stackmat Audio Error: no audio input device available"));
        report_state(SignalState::NoDevice, capture_state_);
        return;
    }
    int rate = device.preferredFormat().sampleRate();
    if (rate <= 0)
        rate = StackmatDecoder::DEFAULT_SAMPLE_RATE;
    console::print(QStringLiteral("Stackmat: Sample rate = %1, Samples/bit = %2")
                       .arg(rate)
                       .arg(static_cast<double>(rate) / StackmatDecoder::BIT_RATE, 0, 'f', 2));

    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    QAudioSource source(device, format);
    source.setBufferSize(1024 * 2);
    QIODevice* stream = source.start();
    if (!stream || source.error() != QAudio::NoError) {
        console::print(QStringLiteral("Stackmat Audio Error: cannot open the input stream (error %1)")
                           .arg(static_cast<int>(source.error())));
        report_state(SignalState::NoDevice, capture_state_);
        source.stop();
        return;
    }
    // A receiver of its own: the capture thread never shares one with feed_samples().
    StackmatDecoder decoder([this](const StackmatReading& r) { report(r); }, rate, inverted_);
    report_state(SignalState::NoSignal, capture_state_);
    bool signal_seen = false;
    QEventLoop events;
    std::vector<int16_t> block;
    while (running_ && source.state() != QAudio::StoppedState) {
        // This thread has no event loop running, so pending events are handled here, for at most 5
        // ms a pass.
        events.processEvents(QEventLoop::AllEvents, 5);
        const QByteArray bytes = stream->read(512 * 2);
        if (bytes.isEmpty()) {
            QThread::msleep(2);
            continue;
        }
        // Two bytes make a sample; the division drops an odd last byte.
        block.resize(static_cast<size_t>(bytes.size()) / 2);
        std::memcpy(block.data(), bytes.constData(), block.size() * 2);
        if (!signal_seen) {
            int peak = 0;
            for (int16_t s : block)
                peak = std::max(peak, std::abs(static_cast<int>(s)));
            if (peak > StackmatDecoder::LEVEL_THRESHOLD) {
                signal_seen = true;
                console::print(QStringLiteral("Stackmat: Signal detected (level=%1)").arg(peak));
            }
        }
        decoder.feed(block.data(), block.size());
        // State ages by samples fed, not by the clock.
        report_state(state_of(decoder, rate), capture_state_);
    }
    if (source.error() != QAudio::NoError)
        console::print(QStringLiteral("Stackmat Audio Error: stream ended (error %1)")
                           .arg(static_cast<int>(source.error())));
    source.stop();
#endif
}
