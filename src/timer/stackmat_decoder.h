#pragma once

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

// One reading of a Stackmat-type timer.
struct StackmatReading
{
    int time_ms = 0;
    bool running = false;
    bool green_light = false;

    bool operator==(const StackmatReading&) const = default;
};

// Recovers the 1200 bit/s serial bytes of a Stackmat signal from signed 16-bit
// samples and recognises the packets of the timer generations. Independent of
// any audio source: whatever produces samples can feed it.
class StackmatDecoder
{
public:
    static constexpr int BIT_RATE = 1200;
    static constexpr int DEFAULT_SAMPLE_RATE = 44100;
    static constexpr int LEVEL_THRESHOLD = 300;
    static constexpr int BUFFER_BYTES = 32;
    static constexpr int64_t MAX_BINARY_MS = 86400000;  // a day

    using PacketHandler = std::function<void(const StackmatReading&)>;

    explicit StackmatDecoder(PacketHandler on_packet, int sample_rate = DEFAULT_SAMPLE_RATE,
                             bool inverted = false);

    void feed(const int16_t* samples, size_t count);
    double samples_per_bit() const { return samples_per_bit_; }

    // The 0xAC-framed packet (Gen4, then Gen2) that ends the byte window, if any.
    static std::optional<StackmatReading> decode_framed(const std::deque<uint8_t>& bytes);
    static std::optional<StackmatReading> decode_gen4(const uint8_t* p);
    static std::optional<StackmatReading> decode_gen2(const uint8_t* p);
    static std::optional<StackmatReading> decode_binary(const uint8_t* p);

private:
    void byte_received(uint8_t byte);

    PacketHandler on_packet_;
    double samples_per_bit_;
    bool inverted_;

    int state_ = 0;  // 0 waiting for a start bit, 1 receiving data bits
    double countdown_ = 0;
    int bit_index_ = 0;
    uint8_t byte_ = 0;
    int level_ = 1;
    std::deque<uint8_t> bytes_;
    // Bytes since the last framed packet; a framed stream is never read as binary.
    int bytes_since_framed_ = NEVER;
    // Bytes since the last binary packet read, and since the last six bytes
    // that merely passed the binary checksum: binary packets follow each other
    // every six bytes, which is how a real one is told from a chance match.
    int bytes_since_binary_ = NEVER;
    int bytes_since_binary_checksum_ = NEVER;
    static constexpr int NEVER = 1 << 20;
};
