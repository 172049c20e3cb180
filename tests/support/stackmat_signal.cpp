#include "support/stackmat_signal.h"

#include <algorithm>
#include <cmath>
#include <random>

std::vector<int16_t> StackmatSignal::samples(const std::vector<uint8_t>& bytes) const
{
    std::vector<int> bits(static_cast<size_t>(idle_bits), 1);
    for (uint8_t byte : bytes) {
        bits.push_back(0);
        for (int b = 0; b < 8; ++b)
            bits.push_back((byte >> b) & 1);
        bits.push_back(1);
    }
    bits.insert(bits.end(), static_cast<size_t>(idle_bits), 1);

    const double per_bit = samples_per_bit > 0 ? samples_per_bit : sample_rate / 1200.0;
    const auto count = static_cast<size_t>(std::floor(static_cast<double>(bits.size()) * per_bit));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> jitter(-noise, noise);
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        const auto bit = bits[std::min(bits.size() - 1, static_cast<size_t>(static_cast<double>(i) / per_bit))];
        int value = (bit ? amplitude : -amplitude) + (noise ? jitter(rng) : 0);
        if (inverted)
            value = -value;
        out[i] = static_cast<int16_t>(std::clamp(value, -32768, 32767));
    }
    return out;
}

std::vector<uint8_t> gen4_packet(int time_ms, uint8_t command)
{
    std::vector<uint8_t> p = {0xAC,
                              command,
                              static_cast<uint8_t>(time_ms / 60000),
                              static_cast<uint8_t>(time_ms % 60000 / 10000),
                              static_cast<uint8_t>(time_ms % 10000 / 1000),
                              static_cast<uint8_t>(time_ms % 1000 / 100),
                              static_cast<uint8_t>(time_ms % 100 / 10),
                              static_cast<uint8_t>(time_ms % 10),
                              0};
    unsigned sum = 0;
    for (size_t i = 1; i < p.size(); ++i)
        sum += p[i];
    p.push_back(static_cast<uint8_t>(sum & 0xFF));
    return p;
}

std::vector<uint8_t> ascii_packet(char status, int time_ms, int digits)
{
    std::vector<int> values = {time_ms / 60000 % 10, time_ms % 60000 / 10000, time_ms % 10000 / 1000,
                               time_ms % 1000 / 100, time_ms % 100 / 10};
    if (digits == 6)
        values.push_back(time_ms % 10);
    std::vector<uint8_t> p = {static_cast<uint8_t>(status)};
    int sum = 0;
    for (int v : values) {
        p.push_back(static_cast<uint8_t>('0' + v));
        sum += v;
    }
    p.push_back(static_cast<uint8_t>(64 + sum));
    p.push_back('\n');
    p.push_back('\r');
    return p;
}
