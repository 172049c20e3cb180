// Stackmat decoder throughput on synthesised timer audio.
#include "support/stackmat_signal.h"
#include "timer/stackmat_decoder.h"

#include <benchmark/benchmark.h>

namespace {

void BM_DecodeGen4Stream(benchmark::State& state)
{
    // About ten seconds of a running timer at 44.1 kHz, with some noise.
    std::vector<uint8_t> bytes;
    for (int t = 0; bytes.size() < 1200; t += 10) {
        const auto p = gen4_packet(t, 0x02);
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    StackmatSignal line;
    line.noise = 1500;
    const std::vector<int16_t> samples = line.samples(bytes);
    int64_t packets = 0;
    for (auto _ : state) {
        StackmatDecoder decoder([&](const StackmatReading&) { ++packets; });
        for (size_t at = 0; at < samples.size(); at += 512)
            decoder.feed(samples.data() + at, std::min<size_t>(512, samples.size() - at));
    }
    benchmark::DoNotOptimize(packets);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samples.size()));
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(samples.size()) / 44100.0 * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeGen4Stream)->Unit(benchmark::kMillisecond);

// A real timer's text packets, noisy and inverted: the decoder finds the
// polarity itself (both receivers run until the first packet).
void BM_DecodeRealTimerStream(benchmark::State& state)
{
    std::vector<uint8_t> bytes;
    for (int t = 0; bytes.size() < 1200; t += 10) {
        const auto p = ascii_packet(' ', t, 6);
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    StackmatSignal line;
    line.noise = 2500;
    line.inverted = true;
    const std::vector<int16_t> samples = line.samples(bytes);
    int64_t packets = 0;
    for (auto _ : state) {
        StackmatDecoder decoder([&](const StackmatReading&) { ++packets; });
        for (size_t at = 0; at < samples.size(); at += 512)
            decoder.feed(samples.data() + at, std::min<size_t>(512, samples.size() - at));
    }
    benchmark::DoNotOptimize(packets);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samples.size()));
    state.counters["packets_per_pass"] = static_cast<double>(packets) / static_cast<double>(state.iterations());
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(samples.size()) / 44100.0 * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeRealTimerStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
