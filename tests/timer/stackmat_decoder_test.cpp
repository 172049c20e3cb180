#include "support/kestrune_test.h"
#include "support/stackmat_signal.h"
#include "timer/stackmat_decoder.h"
#include "timer/stackmat_thread.h"

#include <QSignalSpy>

namespace {

std::vector<StackmatReading> decode(const std::vector<int16_t>& samples, int rate = 44100,
                                    bool inverted = false)
{
    std::vector<StackmatReading> readings;
    StackmatDecoder decoder([&](const StackmatReading& r) { readings.push_back(r); }, rate, inverted);
    // In blocks of 512, as the capture loop reads them.
    for (size_t at = 0; at < samples.size(); at += 512)
        decoder.feed(samples.data() + at, std::min<size_t>(512, samples.size() - at));
    return readings;
}

struct PacketCase
{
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
    if (GetParam().expected) {
        ASSERT_EQ(readings.size(), 1u);
        EXPECT_EQ(readings.front(), *GetParam().expected);
    } else {
        EXPECT_TRUE(readings.empty());
    }
}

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
    StackmatSignal weak;
    weak.amplitude = 250;
    weak.noise = 49;
    EXPECT_TRUE(decode(weak.samples(gen4_packet(1000, 0x02))).empty());
    // Inverted without telling the decoder: no valid packet either.
    EXPECT_TRUE(decode(line(44100, 8000, 0, true).samples(gen4_packet(1000, 0x02))).empty());
}

// A running timer sends its packets back to back; every one must come out once,
// and nothing in between.
TEST(StackmatSignalTest, StreamOfPacketsDecodesEachOnce)
{
    std::vector<uint8_t> bytes;
    std::vector<StackmatReading> expected;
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
    for (int t = 0; t <= 200000; t += 4099) {
        const uint8_t command = t ? 0x01 : 0x00;
        std::vector<uint8_t> p = {command, static_cast<uint8_t>(t >> 24), static_cast<uint8_t>(t >> 16),
                                  static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t)};
        unsigned sum = 0;
        for (uint8_t b : p)
            sum += b;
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
    const std::vector<uint8_t> packet = {0x00, 0x00, 0x00, 0x90, 0x1C, 0xAC};  // 36892 ms
    std::vector<uint8_t> bytes;
    for (int k = 0; k < 3; ++k)
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    const auto readings = decode(StackmatSignal{}.samples(bytes));
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings.front(), (StackmatReading{36892, false, false}));
}

using StackmatThreadTest = KestruneTest;

TEST_F(StackmatThreadTest, FedSamplesComeOutAsSignals)
{
    StackmatThread stackmat;
    QSignalSpy spy(&stackmat, &StackmatThread::data_received);
    const auto samples = StackmatSignal{}.samples(gen4_packet(4321, 0x02));
    // Split mid-byte: the receiver keeps its place between blocks.
    stackmat.feed_samples(samples.data(), samples.size() / 2);
    stackmat.feed_samples(samples.data() + samples.size() / 2, samples.size() - samples.size() / 2);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 4321);
    EXPECT_TRUE(spy.at(0).at(1).toBool());
    EXPECT_FALSE(spy.at(0).at(2).toBool());
}

TEST_F(StackmatThreadTest, ListeningWithoutADeviceReportsAndGoesOn)
{
    StackmatThread stackmat;
    for (const auto& [index, name] : stackmat.get_input_devices())
        EXPECT_FALSE(name.isEmpty()) << index;
    stackmat.set_device(999);  // no such device
    CapturedStdout out;
    stackmat.start_listening();
    stackmat.start_listening();  // already listening: nothing more
    stackmat.stop_listening();
    EXPECT_FALSE(stackmat.is_listening());
    if (StackmatThread::audio_available()) {
        EXPECT_TRUE(out.text().contains("Stackmat Audio Error: ")) ;
    }
}

}  // namespace
