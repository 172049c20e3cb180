/*
 * Turns packet bytes into synthetic audio and checks that the Stackmat decoder reads back exactly
 * the times and states the packets were built from. Bytes come from literals or packet builders,
 * StackmatSignal makes 16-bit samples of them, and a decoder fed in blocks hands each reading to a
 * callback that collects them in order. Two parameterised suites vary the packet and then the line
 * that carries it; later tests use whole streams, where a lost, doubled or invented reading breaks
 * the comparison. The thread tests push the same kind of samples through StackmatThread and watch
 * its Qt signals, so no timer has to be attached.
 */
#include "support/kestrune_test.h"
#include "support/stackmat_signal.h"
#include "timer/stackmat_decoder.h"
#include "timer/stackmat_thread.h"

#include <QSignalSpy>

namespace {

// Every call builds a fresh decoder, so no state passes from one call to the next. Leaving
// inverted false does not pin the line to upright: the decoder then finds the polarity itself.
// Passing true forces the inverse, and an upright signal reads as nothing.
std::vector<StackmatReading> decode(const std::vector<int16_t>& samples, int rate = 44100,
                                    bool inverted = false)
{
    std::vector<StackmatReading> readings;
    // The callback writes into readings by reference, so the vector is declared first and outlives
    // the decoder.
    StackmatDecoder decoder([&](const StackmatReading& r) { readings.push_back(r); }, rate, inverted);
    // In blocks of 512, as the capture loop reads them.
    for (size_t at = 0; at < samples.size(); at += 512)
        decoder.feed(samples.data() + at, std::min<size_t>(512, samples.size() - at));
    return readings;
}

// One packet and what it should yield. An empty expected means that the decoder must stay silent,
// not that it reports an error.
struct PacketCase
{
    // Becomes part of the gtest name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    std::vector<uint8_t> bytes;
    std::optional<StackmatReading> expected;
};

class StackmatPacketTest : public ::testing::TestWithParam<PacketCase>
{
};

TEST_P(StackmatPacketTest, DecodesThroughTheSignal)
{
    const std::vector<StackmatReading> readings = decode(StackmatSignal{}.samples(GetParam().bytes));
    // The size is asserted first because front() on an empty vector is undefined; it also catches
    // a packet that is reported twice.
    if (GetParam().expected) {
        ASSERT_EQ(readings.size(), 1u);
        EXPECT_EQ(readings.front(), *GetParam().expected);
    } else {
        EXPECT_TRUE(readings.empty());
    }
}

// The rejected rows sit close to accepted ones. Gen4BadChecksum differs from Gen4 only in its last
// byte, 0x11 for 0x10. BinaryOverADay has a matching checksum (0x05 + 0x26 + 0x5C + 0x01 = 0x88)
// but carries 86400001 ms, one millisecond more than 24 hours, so the range check alone has to
// refuse it.
INSTANTIATE_TEST_SUITE_P(
    Packets, StackmatPacketTest,
    ::testing::Values(
        PacketCase{"Gen4", {0xAC, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x10},
                   StackmatReading{12345, false, false}},
        PacketCase{"Gen4GreenBits", gen4_packet(0, 0x0C), StackmatReading{0, false, true}},
        PacketCase{"Gen4Running", gen4_packet(61234, 0x02), StackmatReading{61234, true, false}},
        PacketCase{"Gen2", {0xAC, 0x01, 0x05, 0x05, 0x00, 0x0C, 0x03, 0x04, 0x1E},
                   StackmatReading{12340, true, true}},
        PacketCase{"Binary", {0x00, 0x00, 0x00, 0x30, 0x39, 0x69}, StackmatReading{12345, false, false}},
        PacketCase{"BinaryOverADay", {0x00, 0x05, 0x26, 0x5C, 0x01, 0x88}, std::nullopt},
        PacketCase{"Gen4BadChecksum", {0xAC, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x11}, std::nullopt},
        PacketCase{"Truncated", {0xAC, 0x01, 0x00, 0x01, 0x02}, std::nullopt},
        PacketCase{"Garbage", {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Describes the line and the decoder's settings separately. The decoder is not told the rate by
// the samples, so decoder_rate has to repeat the rate given to the signal.
struct LineCase
{
    const char* name;
    StackmatSignal signal;
    int decoder_rate;
    bool decoder_inverted;
};

class StackmatLineTest : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(StackmatLineTest, SameReadingWhateverTheLine)
{
    // One fixed packet serves all rows, so a failure points at the line conditions and not at the
    // packet's content.
    const auto packet = gen4_packet(83456, 0x02);
    const auto readings = decode(GetParam().signal.samples(packet), GetParam().decoder_rate,
                                 GetParam().decoder_inverted);
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings.front(), (StackmatReading{83456, true, false}));
}

StackmatSignal line(int rate, int amplitude, int noise, bool inverted, double per_bit = 0)
{
    StackmatSignal s;
    s.sample_rate = rate;
    s.amplitude = amplitude;
    s.noise = noise;
    s.inverted = inverted;
    s.samples_per_bit = per_bit;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StackmatLineTest,
    ::testing::Values(LineCase{"Clean", line(44100, 8000, 0, false), 44100, false},
                      LineCase{"Quiet", line(44100, 400, 0, false), 44100, false},
                      LineCase{"SmallNoise", line(44100, 6000, 3000, false), 44100, false},
                      LineCase{"Inverted", line(44100, 8000, 500, true), 44100, true},
                      LineCase{"At48k", line(48000, 8000, 0, false), 48000, false},
                      LineCase{"At22k", line(22050, 8000, 1000, false), 22050, false},
                      // A timer a little off 1200 bit/s still reads within a byte.
                      LineCase{"SlowClock", line(44100, 8000, 0, false, 37.3), 44100, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StackmatSignalTest, SignalInsideTheThresholdNeverChangesLevel)
{
    // Amplitude 250 and noise 49 add up to 299, whereas the Quiet row above reads at 400, so the
    // level that counts as a swing lies between them.
    StackmatSignal weak;
    weak.amplitude = 250;
    weak.noise = 49;
    EXPECT_TRUE(decode(weak.samples(gen4_packet(1000, 0x02))).empty());
    // An inverted line is found without being told.
    EXPECT_EQ(decode(line(44100, 8000, 0, true).samples(gen4_packet(1000, 0x02))),
              std::vector<StackmatReading>({{1000, true, false}}));
}

// A running timer sends its packets back to back; every one must come out once,
// and nothing in between.
TEST(StackmatSignalTest, StreamOfPacketsDecodesEachOnce)
{
    std::vector<uint8_t> bytes;
    std::vector<StackmatReading> expected;
    // Runs from 0 to 2997 ms, which makes 82 packets. The first has status 0x0C and expects the
    // green light; the others have 0x02 and expect a running timer.
    for (int t = 0; t <= 3000; t += 37) {
        const auto p = gen4_packet(t, t ? 0x02 : 0x0C);
        bytes.insert(bytes.end(), p.begin(), p.end());
        expected.push_back({t, t != 0, t == 0});
    }
    EXPECT_EQ(decode(StackmatSignal{}.samples(bytes)), expected);
}

TEST(StackmatSignalTest, StreamOfBinaryPacketsDecodesEachOnce)
{
    std::vector<uint8_t> bytes;
    std::vector<StackmatReading> expected;
    // Reaches 196752 ms, so the time outgrows two bytes and the third one is tested too.
    for (int t = 0; t <= 200000; t += 4099) {
        const uint8_t command = t ? 0x01 : 0x00;
        // The time goes out with its highest byte first: 4099 ms is 0x1003 and ends in 0x10, 0x03.
        std::vector<uint8_t> p = {command, static_cast<uint8_t>(t >> 24), static_cast<uint8_t>(t >> 16),
                                  static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t)};
        unsigned sum = 0;
        for (uint8_t b : p)
            sum += b;
        // The cast keeps the low byte of the sum. At 61485 ms (0xF02D) the bytes add up to 0x11E
        // and the checksum sent is 0x1E.
        p.push_back(static_cast<uint8_t>(sum));
        bytes.insert(bytes.end(), p.begin(), p.end());
        expected.push_back({t, t != 0, t == 0});
    }
    // 36891 ms has the checksum 0xAC and still reads, aligned to its neighbours.
    EXPECT_EQ(decode(StackmatSignal{}.samples(bytes)), expected);
}

// A stopped binary timer repeats one packet; one with a 0xAC in it still
// reads from its second repetition on.
TEST(StackmatSignalTest, RepeatedBinaryPacketWithFramingByteReads)
{
    // 0x90 + 0x1C gives the checksum 0xAC, the byte that also opens the Gen4 and Gen2 packets, so
    // a lone copy could be taken for the start of one of those.
    const std::vector<uint8_t> packet = {0x00, 0x00, 0x00, 0x90, 0x1C, 0xAC};  // 36892 ms
    std::vector<uint8_t> bytes;
    for (int k = 0; k < 3; ++k)
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    const auto readings = decode(StackmatSignal{}.samples(bytes));
    // Three copies give two readings, because the first is spent on finding where the packets
    // begin.
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings.front(), (StackmatReading{36892, false, false}));
}

using StackmatThreadTest = KestruneTest;

// The spy is read straight after feeding, with no event loop run in between, so the signal has to
// be emitted before feed_samples returns.
TEST_F(StackmatThreadTest, FedSamplesComeOutAsSignals)
{
    StackmatThread stackmat;
    QSignalSpy spy(&stackmat, &StackmatThread::data_received);
    const auto samples = StackmatSignal{}.samples(gen4_packet(4321, 0x02));
    // Split mid-byte: the receiver keeps its place between blocks.
    stackmat.feed_samples(samples.data(), samples.size() / 2);
    // The second length is the remainder, not another half, so an odd number of samples loses
    // none.
    stackmat.feed_samples(samples.data() + samples.size() / 2, samples.size() - samples.size() / 2);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 4321);
    // The signal's arguments are the time, running and green light, in that order.
    EXPECT_TRUE(spy.at(0).at(1).toBool());
    EXPECT_FALSE(spy.at(0).at(2).toBool());
}

TEST_F(StackmatThreadTest, ListeningWithoutADeviceReportsAndGoesOn)
{
    StackmatThread stackmat;
    // A machine without inputs returns an empty list and the loop checks nothing; the test must
    // pass there too.
    for (const auto& [index, name] : stackmat.get_input_devices())
        EXPECT_FALSE(name.isEmpty()) << index;
    stackmat.set_device(999);  // no such device
    // Capturing starts before listening does, or the error text printed on the way would be
    // missed.
    CapturedStdout out;
    stackmat.start_listening();
    stackmat.start_listening();  // already listening: nothing more
    stackmat.stop_listening();
    // One stop has to be enough after two starts, so starts are not counted.
    EXPECT_FALSE(stackmat.is_listening());
    // The message is demanded only where audio is available; elsewhere the test checks just that
    // starting and stopping get through.
    if (StackmatThread::audio_available()) {
        EXPECT_TRUE(out.text().contains("Stackmat Audio Error: ")) ;
    }
}

// A real timer's session: reset, hands on, ready, running, stopped, reset.
std::vector<std::pair<std::vector<uint8_t>, StackmatReading>> real_session(int digits, int final_ms)
{
    std::vector<std::pair<std::vector<uint8_t>, StackmatReading>> packets;
    // Six digits show milliseconds and five show hundredths. With five, 9876 ms becomes 9876 / 10
    // * 10 = 9870 in the expected reading, while the packet builder still gets the full 9876.
    const int unit = digits == 6 ? 1 : 10;
    auto add = [&](char status, int ms) {
        const int shown = ms / unit * unit;
        StackmatReading r;
        r.time_ms = shown;
        r.status = status;
        // The flags follow from the status letter: a space means running and 'A' the green light;
        // the other letters set neither.
        r.running = status == ' ';
        r.green_light = status == 'A';
        r.kind = StackmatReading::Kind::Ascii;
        packets.push_back({ascii_packet(status, ms, digits), r});
    };
    // Repeated letters make identical packets in a row, and each one needs its own reading: the
    // decoder may not drop a packet because it equals the last.
    for (char status : {'I', 'I', 'L', 'C', 'C', 'A', 'A'})
        add(status, 0);
    // For 9876 ms this gives 53 running packets, from 0 to 9724 ms. The first is a running packet
    // at zero, so running has to come from the status and not from a time above zero.
    for (int t = 0; t < final_ms; t += 187)
        add(' ', t);
    for (int k = 0; k < 3; ++k)
        add('S', final_ms);
    add('I', 0);
    return packets;
}

struct RealLineCase
{
    int rate;
    int noise;
    bool inverted;
    int digits;
};

TEST(StackmatRealTimerTest, EveryPacketReadsOnceAtAnyRateNoiseAndPolarity)
{
    std::vector<RealLineCase> cases;
    // Four rates, two noise levels, two polarities and two digit counts make 32 cases, and the
    // trace below names the one that failed.
    for (int rate : {22050, 44100, 48000, 96000})
        for (int noise : {0, 2500})
            for (bool inverted : {false, true})
                for (int digits : {5, 6})
                    cases.push_back({rate, noise, inverted, digits});
    for (const RealLineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, noise " << c.noise << (c.inverted ? ", inverted" : "")
                                        << ", " << c.digits << " digits");
        std::vector<uint8_t> bytes;
        std::vector<StackmatReading> expected;
        for (const auto& [packet, reading] : real_session(c.digits, 9876)) {
            bytes.insert(bytes.end(), packet.begin(), packet.end());
            expected.push_back(reading);
        }
        const StackmatSignal signal = line(c.rate, 6000, c.noise, c.inverted);
        std::vector<StackmatReading> readings;
        // The decoder is built here and not through decode() because its polarity is asked for
        // afterwards. It is not told that a line is inverted, so -1 must be its own finding.
        StackmatDecoder decoder([&](const StackmatReading& r) { readings.push_back(r); }, c.rate);
        const auto samples = signal.samples(bytes);
        for (size_t at = 0; at < samples.size(); at += 512)
            decoder.feed(samples.data() + at, std::min<size_t>(512, samples.size() - at));
        EXPECT_EQ(readings, expected);
        EXPECT_EQ(decoder.polarity(), c.inverted ? -1 : 1);
    }
}

TEST(StackmatRealTimerTest, GarbageAndBadChecksumsReadNothing)
{
    // Each of these streams starts from a built packet and spoils one thing: a byte changed
    // without its checksum, an unknown status letter, a wrong last byte at unchanged length, a
    // letter among the digits.
    std::vector<uint8_t> bad_sum = ascii_packet('S', 12345);
    bad_sum[7] += 1;
    std::vector<uint8_t> bad_letter = ascii_packet('X', 12345);
    std::vector<uint8_t> no_end = ascii_packet('S', 12345);
    no_end.pop_back();
    no_end.push_back('x');
    std::vector<uint8_t> letters_as_digits = ascii_packet('S', 12345);
    letters_as_digits[3] = 'a';
    std::vector<uint8_t> garbage;
    // Since 251 is prime, the 200 bytes are all different and below 251, and they are the same on
    // each run.
    for (int i = 0; i < 200; ++i)
        garbage.push_back(static_cast<uint8_t>((i * 73 + 19) % 251));
    for (const auto& bytes : {bad_sum, bad_letter, no_end, letters_as_digits, garbage}) {
        EXPECT_TRUE(decode(StackmatSignal{}.samples(bytes)).empty());
        // The inverted line is tried with detection on, so looking for the other polarity must not
        // turn a bad packet into a reading.
        EXPECT_TRUE(decode(line(44100, 8000, 0, true).samples(bytes), 44100, false).empty());
    }
}

// A single decoder reads all formats in turn, which shows that what it learned from one packet
// kind does not stick to the next. The entries with three values leave status and kind at their
// defaults; those from real_session bring their own.
TEST(StackmatRealTimerTest, MixedStreamsReadEachKindAsItself)
{
    std::vector<uint8_t> bytes;
    std::vector<StackmatReading> expected;
    auto append = [&](const std::vector<uint8_t>& p) { bytes.insert(bytes.end(), p.begin(), p.end()); };
    for (int t : {1000, 1010})
        append(gen4_packet(t, 0x02)), expected.push_back({t, true, false});
    for (const auto& [packet, reading] : real_session(6, 1500)) {
        append(packet);
        expected.push_back(reading);
    }
    append({0xAC, 0x01, 0x05, 0x05, 0x00, 0x0C, 0x03, 0x04, 0x1E});
    expected.push_back({12340, true, true});
    // A binary timer after the others.
    bytes.insert(bytes.end(), 40, 0xFF);  // the line rests between timers
    for (int k = 0; k < 3; ++k) {
        append({0x00, 0x00, 0x00, 0x30, 0x39, 0x69});
        expected.push_back({12345, false, false});
    }
    for (const auto& [packet, reading] : real_session(5, 700)) {
        append(packet);
        expected.push_back(reading);
    }
    EXPECT_EQ(decode(StackmatSignal{}.samples(bytes)), expected);
}

TEST(StackmatRealTimerTest, ForcedInversionReadsOnlyTheInverse)
{
    // The same packet is sent on both lines, so only the polarity can explain the different
    // outcomes.
    const auto bytes = ascii_packet('S', 4321);
    EXPECT_TRUE(decode(StackmatSignal{}.samples(bytes), 44100, true).empty());
    EXPECT_EQ(decode(line(44100, 8000, 0, true).samples(bytes), 44100, true).size(), 1u);
}

TEST_F(StackmatThreadTest, TheInputStateTellsSilenceNoiseAndATimerApart)
{
    StackmatThread stackmat;
    QList<StackmatThread::SignalState> states;
    QObject::connect(&stackmat, &StackmatThread::signal_state_changed,
                     [&](StackmatThread::SignalState s) { states << s; });
    // Two seconds at 44100 Hz, passed in one call. The test never waits, so silence has to be
    // measured by the number of samples and not by a clock.
    const std::vector<int16_t> silence(44100 * 2, 0);
    stackmat.feed_samples(silence.data(), silence.size());
    // A swinging line that carries no packet: a wrong level or another device.
    std::vector<uint8_t> noise_bytes;
    // i * 37 goes up to 2183 and is cut to a byte, which gives a changing but repeatable pattern.
    for (int i = 0; i < 60; ++i)
        noise_bytes.push_back(static_cast<uint8_t>(i * 37));
    const auto noise = StackmatSignal{}.samples(noise_bytes);
    stackmat.feed_samples(noise.data(), noise.size());
    std::vector<uint8_t> packets;
    for (int k = 0; k < 5; ++k) {
        const auto p = ascii_packet('I', 0);
        packets.insert(packets.end(), p.begin(), p.end());
    }
    const auto timer = StackmatSignal{}.samples(packets);
    stackmat.feed_samples(timer.data(), timer.size());
    stackmat.feed_samples(silence.data(), silence.size());
    // The whole list is compared, so a state may be announced only when it changes: five good
    // packets give one Connected, not five.
    EXPECT_EQ(states, (QList<StackmatThread::SignalState>{
                          StackmatThread::SignalState::NoSignal, StackmatThread::SignalState::NoPackets,
                          StackmatThread::SignalState::Connected, StackmatThread::SignalState::NoSignal}));
}

}  // namespace
