#pragma once

#include <cstdint>
#include <vector>

// Synthesises the audio of a Stackmat timer: a 1200 bit/s serial line (start
// bit, 8 data bits least significant first, stop bit) as signed 16-bit samples.
struct StackmatSignal
{
    int sample_rate = 44100;
    double samples_per_bit = 0;  // 0: sample_rate / 1200
    int amplitude = 8000;
    int noise = 0;  // uniform noise of up to this size on every sample
    bool inverted = false;
    int idle_bits = 12;  // line high before and after the bytes
    unsigned seed = 1;

    std::vector<int16_t> samples(const std::vector<uint8_t>& bytes) const;
};

// A Gen4 packet with its checksum: time split into digits, and the command byte.
std::vector<uint8_t> gen4_packet(int time_ms, uint8_t command);

// The text packet of real timers: the state letter, five digits (minutes down
// to hundredths) or six (down to thousandths), a checksum letter (64 + the
// digits' sum), LF and CR.
std::vector<uint8_t> ascii_packet(char status, int time_ms, int digits = 6);
