#include "timer/inspection_caller.h"

#include <QBuffer>
#include <QtEndian>

#ifdef KESTRUNE_HAS_AUDIO
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#endif

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int FADE_MS = 5;
constexpr double AMPLITUDE = 0.45;  // of full scale: clear, never harsh

}  // namespace

InspectionCaller::Tone InspectionCaller::tone_for(int seconds)
{
    if (seconds >= 12)
        return {1320, 2, 90, 70};
    return {880, 1, 160, 0};
}

QByteArray InspectionCaller::synthesize(const Tone& tone, int sample_rate)
{
    const int beep = sample_rate * tone.beep_ms / 1000;
    const int gap = sample_rate * tone.gap_ms / 1000;
    const int fade = std::max(1, sample_rate * FADE_MS / 1000);
    const int total = tone.beeps * beep + std::max(0, tone.beeps - 1) * gap;
    QByteArray bytes(total * 2, '\0');
    auto* out = reinterpret_cast<uchar*>(bytes.data());
    for (int b = 0; b < tone.beeps; ++b) {
        const int start = b * (beep + gap);
        for (int i = 0; i < beep; ++i) {
            const double envelope = std::min({1.0, double(i) / fade, double(beep - 1 - i) / fade});
            const double phase = 2.0 * std::numbers::pi * tone.frequency_hz * i / sample_rate;
            const auto sample = static_cast<qint16>(std::lround(AMPLITUDE * envelope * std::sin(phase) * 32767.0));
            qToLittleEndian(sample, out + 2 * (start + i));
        }
    }
    return bytes;
}

InspectionCaller::InspectionCaller(QObject* parent)
    : QObject(parent)
{
    sounds_[0] = synthesize(tone_for(8));
    sounds_[1] = synthesize(tone_for(12));
}

InspectionCaller::~InspectionCaller()
{
#ifdef KESTRUNE_HAS_AUDIO
    if (sink_)
        sink_->stop();
#endif
}

void InspectionCaller::set_enabled(bool at_8_seconds, bool at_12_seconds)
{
    at_8_ = at_8_seconds;
    at_12_ = at_12_seconds;
}

bool InspectionCaller::enabled(int seconds) const
{
    return seconds >= 12 ? at_12_ : at_8_;
}

void InspectionCaller::call(int seconds)
{
    if (!enabled(seconds))
        return;
    emit sound_requested(seconds);
    play(sounds_[seconds >= 12 ? 1 : 0], SAMPLE_RATE);
}

void InspectionCaller::play(const QByteArray& samples, int sample_rate)
{
#ifdef KESTRUNE_HAS_AUDIO
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(sample_rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return;
    if (!sink_ || sink_rate_ != sample_rate) {
        sink_ = std::make_unique<QAudioSink>(device, format);
        sink_rate_ = sample_rate;
    }
    // A new call cuts the one still playing.
    sink_->stop();
    buffer_ = std::make_unique<QBuffer>();
    buffer_->setData(samples);
    buffer_->open(QIODevice::ReadOnly);
    sink_->start(buffer_.get());
#else
    Q_UNUSED(samples);
    Q_UNUSED(sample_rate);
#endif
}
