#include "timer/stackmat_decoder.h"

#include <vector>

namespace {

bool checksum_ok(const uint8_t* p, int first, int last, uint8_t expected)
{
    unsigned sum = 0;
    for (int i = first; i <= last; ++i)
        sum += p[i];
    return (sum & 0xFF) == expected;
}

}  // namespace

StackmatDecoder::StackmatDecoder(PacketHandler on_packet, int sample_rate, bool inverted)
    : on_packet_(std::move(on_packet)),
      samples_per_bit_(static_cast<double>(sample_rate > 0 ? sample_rate : DEFAULT_SAMPLE_RATE) / BIT_RATE),
      inverted_(inverted)
{
}

std::optional<StackmatReading> StackmatDecoder::decode_gen4(const uint8_t* p)
{
    // 0xAC, command, min, 10s, s, 1/10, 1/100, 1/1000, info, checksum over bytes 2..9
    if (p[0] != 0xAC || !checksum_ok(p, 1, 8, p[9]))
        return std::nullopt;
    StackmatReading r;
    r.time_ms = p[2] * 60000 + p[3] * 10000 + p[4] * 1000 + p[5] * 100 + p[6] * 10 + p[7];
    r.running = p[1] & 0x02;
    r.green_light = (p[1] & 0x0C) == 0x0C || (r.time_ms == 0 && !r.running);
    return r;
}

std::optional<StackmatReading> StackmatDecoder::decode_gen2(const uint8_t* p)
{
    // 0xAC, command, left pad, right pad, min, s, 1/10, 1/100, checksum over bytes 2..8
    if (p[0] != 0xAC || !checksum_ok(p, 1, 7, p[8]))
        return std::nullopt;
    StackmatReading r;
    r.time_ms = p[4] * 60000 + p[5] * 1000 + (p[6] * 10 + p[7]) * 10;
    r.running = p[1] & 0x01;
    r.green_light = (p[2] > 0 && p[3] > 0) || (r.time_ms == 0 && !r.running);
    return r;
}

std::optional<StackmatReading> StackmatDecoder::decode_binary(const uint8_t* p)
{
    // command, big-endian 32-bit milliseconds, checksum over bytes 1..5
    if (!checksum_ok(p, 0, 4, p[5]))
        return std::nullopt;
    const int64_t count = (int64_t{p[1]} << 24) | (int64_t{p[2]} << 16) | (int64_t{p[3]} << 8) | p[4];
    if (count > MAX_BINARY_MS)
        return std::nullopt;
    StackmatReading r;
    r.time_ms = static_cast<int>(count);
    r.running = p[0] & 0x01;
    r.green_light = r.time_ms == 0 && !r.running;
    return r;
}

std::optional<StackmatReading> StackmatDecoder::decode_framed(const std::deque<uint8_t>& bytes)
{
    const size_t n = bytes.size();
    auto tail = [&](size_t length) { return std::vector<uint8_t>(bytes.end() - static_cast<long>(length), bytes.end()); };
    if (n >= 10 && bytes[n - 10] == 0xAC) {
        if (auto r = decode_gen4(tail(10).data()))
            return r;
    }
    if (n >= 9 && bytes[n - 9] == 0xAC) {
        if (auto r = decode_gen2(tail(9).data()))
            return r;
    }
    return std::nullopt;
}

void StackmatDecoder::byte_received(uint8_t byte)
{
    bytes_.push_back(byte);
    if (bytes_.size() > BUFFER_BYTES)
        bytes_.pop_front();
    if (const auto reading = decode_framed(bytes_)) {
        bytes_since_framed_ = 0;
        on_packet_(*reading);
        return;
    }
    auto count = [](int& bytes) { bytes = std::min(bytes + 1, NEVER); };
    count(bytes_since_framed_);
    count(bytes_since_binary_);
    count(bytes_since_binary_checksum_);
    // Six bytes pass the binary checksum by chance inside framed packets (six
    // zero digits do), and a stray "stopped at 0.256" would end a solve. So a
    // line that carries framed packets is not read as binary, and a binary
    // packet is taken when it follows the last one six bytes on, or the last
    // six bytes that passed the checksum, or when no 0xAC stands where a framed
    // packet could be under way.
    const size_t n = bytes_.size();
    if (n < 6 || bytes_since_framed_ <= BUFFER_BYTES)
        return;
    const std::vector<uint8_t> p(bytes_.end() - 6, bytes_.end());
    const auto reading = decode_binary(p.data());
    if (!reading)
        return;
    const bool follows_packet = bytes_since_binary_ == 6;
    const bool follows_checksum = bytes_since_binary_checksum_ == 6;
    bytes_since_binary_checksum_ = 0;
    if (bytes_since_binary_ < 6)
        return;  // overlaps the packet just read
    bool framed_start = false;
    for (size_t k = n >= 10 ? n - 10 : 0; k < n; ++k)
        framed_start = framed_start || bytes_[k] == 0xAC;
    if (follows_packet || follows_checksum || !framed_start) {
        bytes_since_binary_ = 0;
        on_packet_(*reading);
    }
}

void StackmatDecoder::feed(const int16_t* samples, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        const int s = inverted_ ? -static_cast<int>(samples[k]) : samples[k];
        // The level changes only on a clear swing.
        const int level = s > LEVEL_THRESHOLD ? 1 : (s < -LEVEL_THRESHOLD ? 0 : level_);
        if (state_ == 0) {
            if (level_ == 1 && level == 0) {
                // Sample each bit in its middle: 1.5 bits after the start bit's edge.
                state_ = 1;
                countdown_ = 1.5 * samples_per_bit_;
                bit_index_ = 0;
                byte_ = 0;
            }
        } else {
            countdown_ -= 1.0;
            if (countdown_ <= 0.0) {
                if (level == 1)
                    byte_ |= static_cast<uint8_t>(1u << bit_index_);
                ++bit_index_;
                countdown_ += samples_per_bit_;
                if (bit_index_ == 8) {
                    byte_received(byte_);
                    state_ = 0;
                }
            }
        }
        level_ = level;
    }
}
