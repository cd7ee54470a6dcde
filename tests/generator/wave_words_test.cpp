// Every function, with its settings at the edges, gives the definition's words, bit for bit, across refills
// of every size: the plain reference in tests/support/reference_generator.h is the oracle.
#include <gtest/gtest.h>

#include <random>

#include "tests/generator/generator_fixture.h"
#include "tests/support/wave_of.h"

namespace {

using generator::TBurst;
using generator::TFunction;
using generator::TSweep;
using generator::TWave;
using namespace generator_tests;

// One parameterized run: its name labels the test, and its divisor and waves go to both the
// generator and the reference.
struct Case {
    const char* name;
    std::uint32_t divisor;  // with kBaseClock; F = 40 MHz / divisor / channels
    std::vector<TWave> waves;
};

using test_waves::Wave;

// The wave is taken by value, so each table entry starts from Wave's settings and changes only the
// fields its lambda sets.
template <class Edit>
TWave With(TWave wave, Edit edit) {
    edit(wave);
    return wave;
}

// A period of length samples spread over the whole int16 range, drawn from mt19937 seeded by seed,
// so each case builds the same table on every run.
std::vector<std::int16_t> RandomPeriod(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<std::int16_t> period(length);
    for (auto& s : period) s = static_cast<std::int16_t>(sample(random));
    // The extremes are in every period longer than one.
    if (length > 1) period[0] = -32768, period[length - 1] = 32767;
    return period;
}

// Divisor 4000 with 2 channels gives F = 5000 Hz, so F / 2 is 2500 Hz exactly.
const std::vector<Case>& Cases() {
    // The static is built once, on the first call, by the lambda that runs at once; ValuesIn reads
    // it when the suite is instantiated, and the reference that is returned stays valid for the
    // whole run.
    static const std::vector<Case> cases = [] {
        std::vector<Case> all;
        const auto add = [&](const char* name, std::uint32_t divisor, std::vector<TWave> waves) {
            all.push_back({name, divisor, std::move(waves)});
        };
        // The frequency edges are 0 Hz and exactly F / 2 = 2500 Hz.
        add("sine_zero_and_nyquist", 4000, {Wave(0, TFunction::Sine, 0), Wave(1, TFunction::Sine, 2500)});
        add("sine_amplitudes_0_and_32768", 4000,
            {Wave(0, TFunction::Sine, 123.456, 0), Wave(1, TFunction::Sine, 1000, 32768)});
        // Four channels at divisor 40 give F = 40 MHz / 40 / 4 = 250 kHz; the phases 360 and
        // -0.001 sit on a whole turn and just below it.
        add("sine_phases_0_90_360", 40,
            {With(Wave(0, TFunction::Sine, 1000), [](TWave& w) { w.phase = 0; }),
             With(Wave(1, TFunction::Sine, 1000), [](TWave& w) { w.phase = 90; }),
             With(Wave(2, TFunction::Sine, 1000), [](TWave& w) { w.phase = 360; }),
             With(Wave(3, TFunction::Sine, 1000), [](TWave& w) { w.phase = -0.001; })});
        // These offsets push the sine past the codes: 20000 + 32768 is above 32767 and -32768 -
        // 30000 is below -32768, so samples clip and the clip counts are compared with the
        // reference.
        add("sine_offset_clips", 40,
            {With(Wave(1, TFunction::Sine, 777, 32768), [](TWave& w) { w.offset = 20000; }),
             With(Wave(3, TFunction::Sine, 3333, 30000), [](TWave& w) { w.offset = -32768; })});
        // Half-code offsets and amplitudes of 1 and 2.5 put values on rounding boundaries; divisor
        // 13 gives a frame rate that is not a whole number of Hz.
        add("sine_halfway_offsets", 13,
            {With(Wave(0, TFunction::Sine, 100000, 1), [](TWave& w) { w.offset = 0.5; }),
             With(Wave(2, TFunction::Sine, 1e6 / 3, 2.5), [](TWave& w) { w.offset = -0.5; })});
        // Duty 0 and 1 are the edges; with F = 250 kHz, 125000 Hz is F / 2, a period of two
        // frames.
        add("square_duty_0_half_1", 40,
            {With(Wave(0, TFunction::Square, 1000), [](TWave& w) { w.duty = 0; }),
             With(Wave(1, TFunction::Square, 1000), [](TWave& w) { w.duty = 0.5; }),
             With(Wave(2, TFunction::Square, 1000), [](TWave& w) { w.duty = 1; }),
             With(Wave(3, TFunction::Square, 125000, 32768), [](TWave& w) { w.duty = 0.25; })});
        add("square_nyquist", 4000, {Wave(0, TFunction::Square, 2500), Wave(1, TFunction::Square, 0)});
        // Channel 1 keeps the default symmetry, which sits between the edges 0 and 1 and the
        // uneven 0.3.
        add("triangle_symmetry_0_half_1", 40,
            {With(Wave(0, TFunction::Triangle, 1000), [](TWave& w) { w.symmetry = 0; }),
             Wave(1, TFunction::Triangle, 1000, 32768),
             With(Wave(2, TFunction::Triangle, 1000), [](TWave& w) { w.symmetry = 1; }),
             With(Wave(3, TFunction::Triangle, 1234.5), [](TWave& w) { w.symmetry = 0.3; })});
        add("ramp_default_and_falling", 40,
            {Wave(0, TFunction::Ramp, 5000, 32768),
             With(Wave(1, TFunction::Ramp, 5000), [](TWave& w) { w.symmetry = 0; })});
        add("pulse_duty_0_half_1", 40,
            {With(Wave(0, TFunction::Pulse, 1000), [](TWave& w) { w.duty = 0; }),
             With(Wave(1, TFunction::Pulse, 1000, 32768), [](TWave& w) { w.duty = 0.5; }),
             With(Wave(2, TFunction::Pulse, 1000), [](TWave& w) { w.duty = 1; }),
             With(Wave(3, TFunction::Pulse, 1000, 32768), [](TWave& w) { w.offset = 10000; })});
        // DC at both ends of the code range and on a half code; the frequency plays no part.
        add("dc_levels", 40,
            {With(Wave(0, TFunction::Dc, 0), [](TWave& w) { w.offset = -32768; }),
             With(Wave(1, TFunction::Dc, 0), [](TWave& w) { w.offset = 32767; }),
             With(Wave(2, TFunction::Dc, 0), [](TWave& w) { w.offset = 100.5; })});
        // The seeds 0, 42 and all ones, on channels 0, 1 and 3 with channel 2 not generated.
        add("noise_seeds", 40,
            {With(Wave(0, TFunction::Noise, 0, 32768), [](TWave& w) { w.seed = 0; }),
             With(Wave(1, TFunction::Noise, 0), [](TWave& w) { w.seed = 42; }),
             With(Wave(3, TFunction::Noise, 0, 32768), [](TWave& w) {
                 w.seed = ~std::uint64_t{0};
                 w.offset = 5000;
             })});
        // Tables of one sample, of 65536 samples and of 3 samples. Three channels give F =
        // 333333.3 Hz, so 166666 Hz lies just below F / 2 and the 3-sample table is stepped
        // through in about two frames a period.
        add("arbitrary_period_1_and_65536", 40,
            {With(Wave(0, TFunction::Arbitrary, 1000, 32768), [](TWave& w) { w.arbitrary = {-12345}; }),
             With(Wave(1, TFunction::Arbitrary, 61.03515625, 32768),
                  [](TWave& w) { w.arbitrary = RandomPeriod(65536, 1); }),
             With(Wave(2, TFunction::Arbitrary, 166666, 10000), [](TWave& w) {
                 w.arbitrary = RandomPeriod(3, 2);
                 w.offset = -100.25;
             })});
        // TSweep reads {target Hz, seconds, log}: a linear rise from 100 Hz to 20 kHz, a
        // logarithmic rise from 20 Hz to 150 kHz (below F / 2 = 166.7 kHz), and a logarithmic fall
        // of a square from 5000 Hz to 10 Hz.
        add("sweeps_linear_and_log", 40,
            {With(Wave(0, TFunction::Sine, 100),
                  [](TWave& w) {
                      w.sweep = TSweep{20000, 0.01, false};
                  }),
             With(Wave(1, TFunction::Sine, 20, 32768),
                  [](TWave& w) {
                      w.sweep = TSweep{150000, 0.005, true};
                  }),
             With(Wave(2, TFunction::Square, 5000), [](TWave& w) {
                 w.sweep = TSweep{10, 0.002, true};
             })});
        // TBurst reads {cycles, period in seconds}; the third burst is of a triangle at 0 Hz.
        add("bursts", 40,
            {With(Wave(0, TFunction::Sine, 10000),
                  [](TWave& w) {
                      w.burst = TBurst{3, 0.001};
                  }),
             With(Wave(1, TFunction::Square, 7777, 32768),
                  [](TWave& w) {
                      w.burst = TBurst{2, 0.0007};
                      w.phase = 90;
                      w.offset = -1000;
                  }),
             With(Wave(2, TFunction::Triangle, 0), [](TWave& w) {
                 w.burst = TBurst{1, 0.0003};
             })});
        // One channel at divisor 1 runs at F = 40 MHz, so 19999999.5 Hz is half a hertz below F /
        // 2.
        add("one_channel_at_the_top_rate", 1, {Wave(2, TFunction::Sine, 19999999.5, 32768)});
        return all;
    }();
    return cases;
}

// This lets gtest print a Case by its name instead of as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class WaveWordsTest : public ::testing::TestWithParam<Case> {};

// 40000 frames are rendered in refills and compared word for word with the definition, then each
// channel's clip count is compared with the reference's.
TEST_P(WaveWordsTest, WordsAreTheDefinitionsAcrossRefills) {
    const Case& c = GetParam();
    generator::TWaveGenerator waves(c.waves);
    waves.Prepare(8192, kBaseClock, c.divisor);
    ReferenceGenerator reference(c.waves, kBaseClock, c.divisor);
    constexpr std::size_t kFrames = 40000;
    const std::vector<std::uint32_t> got = RenderInRefills(waves, kFrames);
    ASSERT_TRUE(SameWords(got, reference.Words(kFrames)));
    for (const TWave& wave : c.waves)
        EXPECT_EQ(waves.Figures(wave.channel).clippedSamples, reference.Clipped(wave.channel))
            << "channel " << wave.channel;
}

// Each instance is named after its Case, so a failure names the edge it hit.
INSTANTIATE_TEST_SUITE_P(EachFunctionAtItsEdges, WaveWordsTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The fast sine against the definition over random settings, with offsets on half codes and small
// amplitudes that put values on rounding boundaries, which the fast path must leave to the extended code.
TEST(SineIdentityTest, RandomSettingsGiveTheDefinitionsCodes) {
    // The fixed seed makes all 150 rounds the same on every run.
    std::mt19937_64 random(2026);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uint64_t fast = 0, mended = 0;
    for (int round = 0; round < 150; ++round) {
        // The divisor is 1 to 4000 and there are 1 to 4 channels; nyquist is F / 2, so every
        // frequency drawn lies below it.
        const std::uint32_t divisor = 1 + static_cast<std::uint32_t>(random() % 4000);
        const int channels = 1 + static_cast<int>(random() % 4);
        const double nyquist = static_cast<double>(kBaseClock) / divisor / channels / 2;
        std::vector<TWave> set;
        for (int ch = 0; ch < channels; ++ch) {
            TWave wave = Wave(ch, TFunction::Sine, nyquist * unit(random));
            // There are four kinds of settings. The first has a whole amplitude and an offset on a
            // half code (-32767.5 to 32766.5), the second has small half-code amplitudes from 0.5
            // to 7.5, the third is full scale, and the fourth takes free values near zero offset.
            switch (random() % 4) {
                case 0:
                    wave.amplitude = std::floor(unit(random) * 32768);
                    wave.offset = std::floor(unit(random) * 65535) - 32768 + 0.5;
                    break;
                case 1:
                    wave.amplitude = 0.5 + std::floor(unit(random) * 8);
                    break;
                case 2:
                    wave.amplitude = 32768;
                    break;
                default:
                    wave.amplitude = unit(random) * 32768;
                    wave.offset = unit(random) * 1000 - 500;
                    break;
            }
            // Phases run from -360 to 360 degrees, so both signs and more than a turn are covered.
            wave.phase = unit(random) * 720 - 360;
            set.push_back(wave);
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ", divisor " << divisor);
        generator::TWaveGenerator waves(set);
        waves.Prepare(8192, kBaseClock, divisor);
        ReferenceGenerator reference(set, kBaseClock, divisor);
        // The refill turn follows the round, so each round cuts its frames into different refills.
        ASSERT_TRUE(SameWords(RenderInRefills(waves, 20000, static_cast<std::size_t>(round)),
                              reference.Words(20000)));
        fast += waves.Tally().fastSines;
        mended += waves.Tally().mendedSines;
    }
    std::printf("%llu sines by the fast path, %llu left to the extended code\n",
                static_cast<unsigned long long>(fast), static_cast<unsigned long long>(mended));
    // Both routes must be exercised: the fast path must serve over 100 times as many sines as the
    // extended code, and the extended code must handle at least one.
    EXPECT_GT(fast, 100 * mended) << "the fast path served few words";
    EXPECT_GT(mended, 0u) << "no word came near a rounding boundary";
}

// Noise is counter-based: sample j of channel n is the formula of j and n alone, and the same seed gives
// the same words.
TEST(NoiseTest, EachSampleIsTheFormulaAloneAndTheSeedRepeatsIt) {
    // An independent copy of the noise formula: a mix of seed, j + 1 and n whose top 53 bits scale
    // to [-1, 1), which is then scaled by the amplitude about the code 32768 and rounded by
    // llrintl.
    const auto alone = [](std::uint64_t seed, std::uint64_t j, std::uint64_t n, double amplitude) {
        std::uint64_t z = seed + (j + 1) * 0x9E3779B97F4A7C15ull + n * 0xD1B54A32D192ED03ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        const long double v = static_cast<long double>(z >> 11) * 0x1p-52L - 1;
        return static_cast<std::uint32_t>(llrintl(32768.0L + static_cast<long double>(amplitude) * v));
    };
    const std::vector<TWave> set = {With(Wave(1, TFunction::Noise, 0, 30000), [](TWave& w) { w.seed = 7; }),
                                    With(Wave(2, TFunction::Noise, 0, 12345), [](TWave& w) { w.seed = 7; })};
    generator::TWaveGenerator first(set), second(set);
    first.Prepare(8192, kBaseClock, 40);
    second.Prepare(8192, kBaseClock, 40);
    constexpr std::size_t kFrames = 100000;
    const std::vector<std::uint32_t> words = RenderInRefills(first, kFrames);
    // Rendering with turn 3 splits the frames into other refills, and the words must not change.
    EXPECT_EQ(words, RenderInRefills(second, kFrames, 3)) << "the same seed, other refills";
    std::mt19937_64 random(5);
    for (int pick = 0; pick < 1000; ++pick) {
        const std::uint64_t j = random() % kFrames;
        // With two channels, word 2j carries channel 1 and word 2j + 1 carries channel 2 of frame
        // j; the low 16 bits are the code.
        ASSERT_EQ(words[2 * j] & 0xFFFF, alone(7, j, 1, 30000)) << "sample " << j << " of channel 1";
        ASSERT_EQ(words[2 * j + 1] & 0xFFFF, alone(7, j, 2, 12345)) << "sample " << j << " of channel 2";
    }
    std::vector<TWave> reseeded = set;
    // A new seed on channel 1 alone must change the first 100 frames, which are 200 words.
    reseeded[0].seed = 8;
    generator::TWaveGenerator third(reseeded);
    third.Prepare(8192, kBaseClock, 40);
    const std::vector<std::uint32_t> other = RenderInRefills(third, 100);
    EXPECT_NE(std::vector<std::uint32_t>(words.begin(), words.begin() + 200), other);
}

// The achieved frequency is Delta x F / 2^64: within F / 2^64 of the one asked for.
TEST(AchievedFrequencyTest, IsTheStepsFrequency) {
    struct Row {
        double asked;
        std::uint32_t divisor;
    };
    // The rows cover a plain frequency, a repeating third at divisor 7, 0 Hz, F / 4 (F = 1 MHz for
    // one channel at divisor 40) and a millihertz at F = 10 kHz.
    for (const Row row : {Row{1000, 40}, Row{1000.0 / 3, 7}, Row{0, 40}, Row{250000, 40}, Row{0.001, 4000}}) {
        generator::TWaveGenerator waves({Wave(0, TFunction::Sine, row.asked)});
        waves.Prepare(8192, kBaseClock, row.divisor);
        const long double F = static_cast<long double>(kBaseClock) / row.divisor;
        // Delta = round(asked x 2^64 / F), and the figure must equal Delta x F / 2^64 exactly; 0
        // Hz gives Delta 0, and the error bound is F / 2^64 plus 1e-12 of slack.
        const long double step = nearbyintl(static_cast<long double>(row.asked) * 0x1p64L / F);
        EXPECT_EQ(waves.Figures(0).frequencyHz, static_cast<double>(step * F / 0x1p64L)) << row.asked;
        EXPECT_NEAR(waves.Figures(0).frequencyHz, row.asked, static_cast<double>(F / 0x1p64L) + 1e-12);
    }
}

}  // namespace
