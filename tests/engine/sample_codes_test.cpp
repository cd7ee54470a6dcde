// Samples to DAC codes: 16-bit signed samples exactly (the capture's inverse), wider ones rounded half to
// even, floats clamped and counted.
#include "stream/sample_codes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using samples::TSampleKind;

TEST(SampleCodesTest, SignedSixteenBitSamplesAreTheCaptureInverted) {
    for (std::int32_t sample = -32768; sample <= 32767; ++sample) {
        const std::uint16_t code = samples::CodeOfSigned16(static_cast<std::int16_t>(sample));
        // The capture writes code − 32768 as the sample.
        ASSERT_EQ(static_cast<std::int16_t>(std::int32_t{code} - 32768), sample);
    }
}

TEST(SampleCodesTest, WiderIntegersRoundHalfToEvenAndClampAtTheTop) {
    const struct {
        std::int32_t sample;  // left-justified, as 8- and 24-bit samples are read
        std::uint16_t code;
        bool clipped;
    } cases[] = {
        {0, 32768, false},
        {0x00008000, 32768, false},   // 0.5 goes to 0
        {0x00018000, 32770, false},   // 1.5 goes to 2
        {-0x00008000, 32768, false},  // -0.5 goes to 0
        {-0x00018000, 32766, false},  // -1.5 goes to -2
        {0x00017FFF, 32769, false},   // just below 1.5
        {0x7FFF0000, 65535, false},   // the largest 16-bit value
        {0x7FFF8000, 65535, true},    // 32767.5 would round to 32768
        {std::numeric_limits<std::int32_t>::max(), 65535, true},
        {std::numeric_limits<std::int32_t>::min(), 0, false},
        {-128 * (1 << 24), 0, false},         // 8-bit -128
        {127 * (1 << 24), 65280, false},      // 8-bit 127 is 127 x 256
        {0x000180 * (1 << 8), 32770, false},  // 24-bit 384 is 1.5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        bool clipped = !c.clipped;
        EXPECT_EQ(samples::CodeOfSigned32(c.sample, clipped), c.code);
        EXPECT_EQ(clipped, c.clipped);
    }
}

TEST(SampleCodesTest, FloatsScaleBy32767RoundHalfToEvenAndClampCounted) {
    const struct {
        double sample;
        std::uint16_t code;
        bool clipped;
    } cases[] = {
        {0.0, 32768, false},
        {1.0, 65535, false},
        {-1.0, 1, false},
        {0.5, 49152, false},   // 49151.5 goes to the even 49152
        {-0.5, 16384, false},  // 16384.5 goes to the even 16384
        {1.0 / 32767, 32769, false},
        {1.5, 65535, true},
        {-2.0, 1, true},
        {std::numeric_limits<double>::infinity(), 65535, true},
        {std::nan(""), 32768, true},  // not a number: mid-scale, counted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        bool clipped = !c.clipped;
        EXPECT_EQ(samples::CodeOfFloat(c.sample, clipped), c.code);
        EXPECT_EQ(clipped, c.clipped);
    }
}

TEST(SampleCodesTest, FileChannelKGoesToBoardChannelKAndClampsAreCounted) {
    const std::vector<float> frames{0.0f, 2.0f, -1.0f, 1.0f, 0.5f, -3.0f};  // two frames of three channels
    std::vector<std::uint32_t> words(frames.size());
    EXPECT_EQ(samples::SamplesToWords(TSampleKind::Float32, frames.data(), frames.size(), 3, words.data()),
              2u);
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0x08000, 0x1FFFF, 0x20001, 0x0FFFF, 0x1C000, 0x20001}));
    const std::vector<std::uint16_t> raw{7, 65535, 0, 1};
    EXPECT_EQ(samples::SamplesToWords(TSampleKind::Unsigned16, raw.data(), raw.size(), 4, words.data()), 0u);
    EXPECT_EQ(std::vector<std::uint32_t>(words.begin(), words.begin() + 4),
              (std::vector<std::uint32_t>{0x00007, 0x1FFFF, 0x20000, 0x30001}));
}

}  // namespace
