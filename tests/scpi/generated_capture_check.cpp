// Checks a capture of the virtual board against the generator's definition: the first WORDS ticks of the
// WAV file are the frames that the reference generator's words for the waves leave held.
// Usage: generated_capture_check WAV WORDS BASE_CLOCK DIVISOR WAVE WAVE WAVE WAVE [EARLIER_WAV]
//   WAVE: FUNCTION:HZ:AMPLITUDE_CODE:OFFSET_CODE:DUTY, channel 0 first ("sine:1000:16384:0:0.5")
//   EARLIER_WAV: the capture of the stream before, whose last codes the outputs hold at this one's start
// Exits 0 when they agree, 1 naming the first tick that differs.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "stream/generator/wave_settings.h"
#include "tests/support/reference_generator.h"
#include "tests/support/wav_reading.h"
#include "virtual_board/korvex_virtual.h"

namespace {

bool ParseWave(const std::string& text, int channel, generator::TWave& wave) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ':');) parts.push_back(part);
    if (parts.size() != 5) return false;
    const auto function = generator::FunctionNamed(parts[0]);
    if (!function) return false;
    wave.channel = channel;
    wave.function = *function;
    wave.frequency = std::stod(parts[1]);
    wave.amplitude = std::stod(parts[2]);
    wave.offset = std::stod(parts[3]);
    wave.duty = std::stod(parts[4]);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 9 && argc != 10) {
        std::fprintf(stderr, "usage: generated_capture_check WAV WORDS BASE_CLOCK DIVISOR WAVE x 4\n");
        return 2;
    }
    const WavContents capture = ReadWav(argv[1]);
    const std::uint64_t words = std::strtoull(argv[2], nullptr, 10);
    std::vector<generator::TWave> waves(4);
    for (int n = 0; n < 4; ++n) {
        if (!ParseWave(argv[5 + n], n, waves[n])) {
            std::fprintf(stderr, "not a wave: %s\n", argv[5 + n]);
            return 2;
        }
    }
    if (!capture.opened || capture.channels != 4) {
        std::fprintf(stderr, "%s is not a 4-channel capture\n", argv[1]);
        return 1;
    }
    if (words == 0 || capture.Frames() < words) {
        std::fprintf(stderr, "%s holds %zu ticks, fewer than the %llu words written\n", argv[1],
                     capture.Frames(), static_cast<unsigned long long>(words));
        return 1;
    }
    ReferenceGenerator reference(waves, static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                                 static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)));
    // Before the first stream every output holds the board's power-on code.
    std::vector<std::uint16_t> held(4, KVX_RESET_CODE);
    if (argc == 10) {
        const WavContents earlier = ReadWav(argv[9]);
        if (!earlier.opened || earlier.channels != 4 || earlier.Frames() == 0) {
            std::fprintf(stderr, "%s is not a 4-channel capture\n", argv[9]);
            return 2;
        }
        for (int n = 0; n < 4; ++n)
            held[n] = static_cast<std::uint16_t>(earlier.samples[earlier.samples.size() - 4 + n] + 32768);
    }
    const std::vector<std::int16_t> expected = ExpectedFrames(reference.Words(words / 4), 0, held);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (capture.samples[i] != expected[i]) {
            std::fprintf(stderr, "tick %zu output %zu: captured %d, the definition gives %d\n", i / 4, i % 4,
                         capture.samples[i], expected[i]);
            return 1;
        }
    }
    std::printf("%s: %zu ticks as the generator's definition gives them\n", argv[1], expected.size() / 4);
    return 0;
}
