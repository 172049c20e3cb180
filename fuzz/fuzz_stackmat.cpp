// Audio samples from an input device: whatever a sound card hands over.
#include "timer/stackmat_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // The first byte picks the rate and the polarity; the rest are samples.
    static const int rates[] = {8000, 22050, 44100, 48000, 96000, 1200, 1};
    const int rate = rates[data[0] % 7];
    std::vector<int16_t> samples((size - 1) / 2);
    std::memcpy(samples.data(), data + 1, samples.size() * 2);
    int packets = 0;
    StackmatDecoder decoder([&](const StackmatReading& r) { packets += r.time_ms >= 0 ? 1 : 0; }, rate,
                            (data[0] & 0x80) != 0);
    // Fed twice, in blocks, the way capture does.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t at = 0; at < samples.size(); at += 512)
            decoder.feed(samples.data() + at, std::min<size_t>(512, samples.size() - at));
    }
    return packets < 0;
}
