#include "timer/stackmat_decoder.h"

#include <algorithm>
#include <vector>

namespace {

bool checksum_ok(const uint8_t* p, int first, int last, uint8_t expected)
{
    unsigned sum = 0;
    for (int i = first; i <= last; ++i)
        sum += p[i];
    return (sum & 0xFF) == expected;
}

bool is_state_letter(uint8_t c)
{
    return c == ' ' || c == 'S' || c == 'I' || c == 'A' || c == 'L' || c == 'R' || c == 'C';
}

}  // namespace

StackmatDecoder::StackmatDecoder(PacketHandler on_packet, int sample_rate, bool force_inverted)
    : on_packet_(std::move(on_packet)),
      samples_per_bit_(static_cast<double>(sample_rate > 0 ? sample_rate : DEFAULT_SAMPLE_RATE) / BIT_RATE),
      unlock_samples_(int64_t{sample_rate > 0 ? sample_rate : DEFAULT_SAMPLE_RATE} * UNLOCK_SECONDS),
      forced_(force_inverted)
{
    lines_[0].sign = 1;
    lines_[1].sign = -1;
    if (forced_)
        locked_ = 1;
}

int StackmatDecoder::polarity() const
{
    return locked_ < 0 ? 0 : lines_[locked_].sign;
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
    r.kind = StackmatReading::Kind::Gen4;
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
    r.kind = StackmatReading::Kind::Gen2;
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
    r.kind = StackmatReading::Kind::Binary;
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

std::optional<StackmatReading> StackmatDecoder::decode_ascii(const std::deque<uint8_t>& bytes)
{
    const size_t n = bytes.size();
    if (n < 9)
        return std::nullopt;
    const uint8_t a = bytes[n - 2];
    const uint8_t b = bytes[n - 1];
    if (!((a == '\n' && b == '\r') || (a == '\r' && b == '\n')))
        return std::nullopt;
    // Six digits (minutes down to thousandths), then five (down to hundredths).
    for (const int digits : {6, 5}) {
        const size_t length = static_cast<size_t>(digits) + 4;
        if (n < length)
            continue;
        const size_t first = n - length;
        if (!is_state_letter(bytes[first]))
            continue;
        int values[6] = {};
        int sum = 0;
        bool all_digits = true;
        for (int d = 0; d < digits; ++d) {
            const uint8_t c = bytes[first + 1 + static_cast<size_t>(d)];
            all_digits = all_digits && c >= '0' && c <= '9';
            values[d] = c - '0';
            sum += values[d];
        }
        if (!all_digits || bytes[first + 1 + static_cast<size_t>(digits)] != 64 + sum)
            continue;
        StackmatReading r;
        r.time_ms = values[0] * 60000 + values[1] * 10000 + values[2] * 1000 + values[3] * 100 + values[4] * 10
                    + (digits == 6 ? values[5] : 0);
        r.status = static_cast<char>(bytes[first]);
        r.running = r.status == ' ';
        r.green_light = r.status == 'A';
        r.kind = StackmatReading::Kind::Ascii;
        return r;
    }
    return std::nullopt;
}

void StackmatDecoder::Line::reset()
{
    state = 0;
    countdown = 0;
    bit_index = 0;
    byte = 0;
    level = 1;
    bytes.clear();
    bytes_since_other = NEVER;
    bytes_since_binary = NEVER;
    bytes_since_binary_checksum = NEVER;
}

std::optional<StackmatReading> StackmatDecoder::Line::byte_received(uint8_t value)
{
    bytes.push_back(value);
    if (bytes.size() > BUFFER_BYTES)
        bytes.pop_front();
    auto reading = decode_framed(bytes);
    if (!reading)
        reading = decode_ascii(bytes);
    if (reading) {
        bytes_since_other = 0;
        return reading;
    }
    auto count = [](int& n) { n = std::min(n + 1, NEVER); };
    count(bytes_since_other);
    count(bytes_since_binary);
    count(bytes_since_binary_checksum);
    // Six bytes pass the binary checksum by chance inside other packets (six
    // zero digits do), and a stray "stopped at 0.256" or "running" would end or
    // start a solve. So a line that carries framed or text packets is not read
    // as binary, and a binary packet is taken when it follows the last one six
    // bytes on, or six bytes that also passed the checksum, or, alone, when its
    // command is a binary timer's (0 or 1: no text byte is) and no 0xAC stands
    // where a framed packet could be under way.
    const size_t n = bytes.size();
    if (n < 6 || bytes_since_other <= BUFFER_BYTES)
        return std::nullopt;
    const std::vector<uint8_t> p(bytes.end() - 6, bytes.end());
    const auto binary = decode_binary(p.data());
    if (!binary)
        return std::nullopt;
    const bool follows_packet = bytes_since_binary == 6;
    const bool follows_checksum = bytes_since_binary_checksum == 6;
    bytes_since_binary_checksum = 0;
    if (bytes_since_binary < 6)
        return std::nullopt;  // overlaps the packet just read
    bool framed_start = false;
    for (size_t k = n >= 10 ? n - 10 : 0; k < n; ++k)
        framed_start = framed_start || bytes[k] == 0xAC;
    const bool alone_but_plausible = p[0] <= 1 && !framed_start;
    if (!follows_packet && !follows_checksum && !alone_but_plausible)
        return std::nullopt;
    bytes_since_binary = 0;
    return binary;
}

bool StackmatDecoder::Line::sample(int raw, double per_bit, StackmatDecoder& owner)
{
    const int s = raw * sign;
    // The level changes only on a clear swing.
    const int next = s > LEVEL_THRESHOLD ? 1 : (s < -LEVEL_THRESHOLD ? 0 : level);
    const bool swung = next != level;
    if (state == 0) {
        if (level == 1 && next == 0) {
            // Sample each bit in its middle: 1.5 bits after the start bit's edge.
            state = 1;
            countdown = 1.5 * per_bit;
            bit_index = 0;
            byte = 0;
        }
    } else {
        countdown -= 1.0;
        if (countdown <= 0.0) {
            if (next == 1)
                byte |= static_cast<uint8_t>(1u << bit_index);
            ++bit_index;
            countdown += per_bit;
            if (bit_index == 8) {
                state = 0;
                if (const auto reading = byte_received(byte))
                    owner.packet(sign > 0 ? 0 : 1, *reading);
            }
        }
    }
    level = next;
    return swung;
}

void StackmatDecoder::packet(int line, const StackmatReading& reading)
{
    if (locked_ < 0)
        locked_ = line;  // this polarity reads: the other receiver rests
    if (line != locked_)
        return;
    samples_since_packet_ = 0;
    on_packet_(reading);
}

void StackmatDecoder::feed(const int16_t* samples, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        const int s = samples[k];
        bool swung = false;
        if (locked_ >= 0) {
            swung = lines_[locked_].sample(s, samples_per_bit_, *this);
        } else {
            swung = lines_[0].sample(s, samples_per_bit_, *this);
            swung = lines_[1].sample(s, samples_per_bit_, *this) || swung;
        }
        samples_since_swing_ = swung ? 0 : std::min(samples_since_swing_ + 1, LONG_AGO);
        samples_since_packet_ = std::min(samples_since_packet_ + 1, LONG_AGO);
        // A line silent of packets for a while may be another timer or cable:
        // listen to both polarities again.
        if (!forced_ && locked_ >= 0 && samples_since_packet_ == unlock_samples_) {
            lines_[1 - locked_].reset();
            locked_ = -1;
        }
    }
}
