#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

// One reading of a Stackmat-type timer.
struct StackmatReading
{
    enum class Kind { Gen4, Gen2, Binary, Ascii };

    int time_ms = 0;
    bool running = false;
    bool green_light = false;
    // The timer's own state letter, for the packets that carry one (Ascii):
    // ' ' running, 'S' stopped, 'I' reset, 'A' ready, 'L'/'R' one hand on,
    // 'C' both hands on.
    char status = 0;
    Kind kind = Kind::Gen4;

    // Equal readings tell the same: time and flags (and the letter, if any).
    bool operator==(const StackmatReading& other) const
    {
        return time_ms == other.time_ms && running == other.running && green_light == other.green_light
               && status == other.status;
    }
};

// Recovers the 1200 bit/s serial bytes of a Stackmat signal from signed 16-bit
// samples and recognises the packets of the timer generations. Independent of
// any audio source: whatever produces samples can feed it.
//
// Line polarity differs between timers and sound cards. Unless it is forced,
// two receivers listen, one to the signal and one to its inverse, until one of
// them reads a packet; from then on only that one does, until the line has
// been silent of packets for UNLOCK_SECONDS.
class StackmatDecoder
{
public:
    static constexpr int BIT_RATE = 1200;
    static constexpr int DEFAULT_SAMPLE_RATE = 44100;
    static constexpr int LEVEL_THRESHOLD = 300;
    static constexpr int BUFFER_BYTES = 32;
    static constexpr int64_t MAX_BINARY_MS = 86400000;  // a day
    static constexpr int UNLOCK_SECONDS = 2;

    using PacketHandler = std::function<void(const StackmatReading&)>;

    // `force_inverted`: read the inverse of the signal only; otherwise the
    // polarity is found from the signal.
    explicit StackmatDecoder(PacketHandler on_packet, int sample_rate = DEFAULT_SAMPLE_RATE,
                             bool force_inverted = false);

    void feed(const int16_t* samples, size_t count);
    double samples_per_bit() const { return samples_per_bit_; }

    // Samples since the level last swung across the threshold, and since the
    // last packet; both saturate (a line never heard of counts as long ago).
    int64_t samples_since_swing() const { return samples_since_swing_; }
    int64_t samples_since_packet() const { return samples_since_packet_; }
    // Which receiver reads the line: 1 the signal, -1 its inverse, 0 not known yet.
    int polarity() const;

    // The 0xAC-framed packet (Gen4, then Gen2) that ends the byte window, if any.
    static std::optional<StackmatReading> decode_framed(const std::deque<uint8_t>& bytes);
    // The text packet of real timers that ends the window: a state letter, five
    // or six digits, a checksum letter (64 + the digits' sum), LF and CR.
    static std::optional<StackmatReading> decode_ascii(const std::deque<uint8_t>& bytes);
    static std::optional<StackmatReading> decode_gen4(const uint8_t* p);
    static std::optional<StackmatReading> decode_gen2(const uint8_t* p);
    static std::optional<StackmatReading> decode_binary(const uint8_t* p);

private:
    // One receiver: a UART on the signal times `sign`, and the packet
    // recognition over the bytes it receives.
    struct Line
    {
        int sign = 1;
        int state = 0;  // 0 waiting for a start bit, 1 receiving data bits
        double countdown = 0;
        int bit_index = 0;
        uint8_t byte = 0;
        int level = 1;
        std::deque<uint8_t> bytes;
        // Bytes since the last framed or text packet: such a stream is never read as binary.
        int bytes_since_other = NEVER;
        // Bytes since the last binary packet read, and since the last six bytes
        // that merely passed the binary checksum: binary packets follow each
        // other every six bytes, which is how a real one is told from a chance match.
        int bytes_since_binary = NEVER;
        int bytes_since_binary_checksum = NEVER;

        void reset();
        // True when the sample swung the level.
        bool sample(int s, double samples_per_bit, StackmatDecoder& owner);
        std::optional<StackmatReading> byte_received(uint8_t value);
    };
    static constexpr int NEVER = 1 << 20;
    static constexpr int64_t LONG_AGO = int64_t{1} << 40;

    void packet(int line, const StackmatReading& reading);

    PacketHandler on_packet_;
    double samples_per_bit_;
    int64_t unlock_samples_;
    bool forced_ = false;
    Line lines_[2];
    int locked_ = -1;  // index of the line that reads packets, -1 while unknown
    int64_t samples_since_swing_ = LONG_AGO;
    int64_t samples_since_packet_ = LONG_AGO;
};
