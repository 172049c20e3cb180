#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class QAudioSink;
class QBuffer;

// Plays the inspection calls (8 s and 12 s) as short tones made here at start,
// so no sound file ships with the program. Without an audio output it stays
// silent and still says what it would have played.
class InspectionCaller : public QObject
{
    Q_OBJECT

public:
    static constexpr int SAMPLE_RATE = 44100;

    struct Tone
    {
        int frequency_hz;
        int beeps;
        int beep_ms;
        int gap_ms;
    };
    // 8 s: one low beep; 12 s: two higher ones, told apart without looking.
    static Tone tone_for(int seconds);
    // Signed 16-bit little-endian mono samples, with a few milliseconds of
    // fade at each edge so a beep does not click.
    static QByteArray synthesize(const Tone& tone, int sample_rate = SAMPLE_RATE);

    explicit InspectionCaller(QObject* parent = nullptr);
    ~InspectionCaller() override;

    // The settings' values, passed down.
    void set_enabled(bool at_8_seconds, bool at_12_seconds);
    bool enabled(int seconds) const;
    // The timer logic's inspection call.
    void call(int seconds);

signals:
    // A call that is switched on, as it starts to play (or would, without an output).
    void sound_requested(int seconds);

private:
    void play(const QByteArray& samples, int sample_rate);

    bool at_8_ = true;
    bool at_12_ = true;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QAudioSink> sink_;
    int sink_rate_ = 0;
    QByteArray sounds_[2];
};
