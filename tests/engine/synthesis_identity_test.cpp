// The fast synthesis gives the same words and phases as the defining formula, bit for bit: every
// WaveSamples of the sliders and some outside, the slider's amplitudes, call sizes that leave the channels
// out of step, phases at the quarter turns and just below a full turn, an amplitude that changes word by
// word, and a seeded random run. Well over 10^7 words in all.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "stream/waveform_synthesis_paths.h"
#include "tests/support/reference_synthesis.h"

namespace {

// Supplies the amplitude word by word from a script, as the slider could change it between any two words.
class ScriptedAmplitude {
  public:
    explicit ScriptedAmplitude(std::vector<std::uint32_t> script) : script_(std::move(script)) {}
    std::uint32_t load(std::memory_order) const { return script_[next_++ % script_.size()]; }

  private:
    std::vector<std::uint32_t> script_;
    mutable std::size_t next_ = 0;
};

struct Totals {
    std::int64_t words = 0, extendedWords = 0, fastCalls = 0, extendedCalls = 0;
};

// Runs the same calls through both and compares every word and, by their bits, the phases after each call.
class Comparison {
  public:
    Comparison(unsigned waveSamples, std::vector<std::uint32_t> amplitudes, std::array<double, 4> phases)
        : waveSamples_(waveSamples), fast_(amplitudes), plain_(std::move(amplitudes)), phases_(phases) {
        for (int c = 0; c < 4; ++c) reference_.phase[c] = phases[c];
    }

    // Returns false, with a failure recorded, at the first difference.
    bool Call(std::int32_t n, Totals& totals) {
        fastWords_.assign(static_cast<std::size_t>(n), 0xDEADBEEF);
        plainWords_.assign(static_cast<std::size_t>(n), 0);
        const synthesis::Tally tally =
            synthesis::Synthesize(fastWords_.data(), n, phases_, waveSamples_, fast_);
        reference_.Fill(plainWords_.data(), n, waveSamples_.load(), [this] { return plain_.load({}); });
        totals.words += n;
        totals.extendedWords += tally.extendedWords;
        ++(tally.extendedCall ? totals.extendedCalls : totals.fastCalls);
        for (std::size_t j = 0; j < fastWords_.size(); ++j) {
            if (fastWords_[j] != plainWords_[j]) {
                ADD_FAILURE() << "word " << j << " of a call of " << n << ": " << std::hex << fastWords_[j]
                              << " instead of " << plainWords_[j];
                return false;
            }
        }
        for (int c = 0; c < 4; ++c) {
            if (std::bit_cast<std::uint64_t>(phases_[c]) !=
                std::bit_cast<std::uint64_t>(reference_.phase[c])) {
                ADD_FAILURE() << "phase of channel " << c << " after a call of " << n << ": " << phases_[c]
                              << " instead of " << reference_.phase[c];
                return false;
            }
        }
        return true;
    }

  private:
    std::atomic<std::uint32_t> waveSamples_;
    ScriptedAmplitude fast_, plain_;
    std::array<double, 4> phases_;
    ReferenceSynthesis reference_;
    std::vector<std::uint32_t> fastWords_, plainWords_;
};

// Sizes 1 to 9 leave the channels out of step with each other; 8192 is a whole FIFO.
constexpr std::int32_t kCallSizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 8192};

bool RunCalls(Comparison& comparison, Totals& totals, int rounds = 1) {
    for (int round = 0; round < rounds; ++round)
        for (const std::int32_t n : kCallSizes)
            if (!comparison.Call(n, totals)) return false;
    return true;
}

std::vector<unsigned> WaveSamplesToTry() {
    std::vector<unsigned> all;
    for (unsigned samples = 2; samples <= 258; ++samples) all.push_back(samples);
    for (const unsigned outside : {0u, 1u, 259u, 1000u, 65535u}) all.push_back(outside);
    return all;
}

TEST(SynthesisIdentityTest, EveryWaveSamplesAndAmplitudeFromPhaseZero) {
    Totals totals;
    for (const unsigned samples : WaveSamplesToTry()) {
        for (const std::uint32_t amplitude : {1u, 2u, 3u, 12345u, 16384u, 32767u}) {
            SCOPED_TRACE(testing::Message() << "WaveSamples " << samples << ", amplitude " << amplitude);
            Comparison comparison(samples, {amplitude}, {0, 0, 0, 0});
            ASSERT_TRUE(RunCalls(comparison, totals));
        }
    }
    std::printf("%lld words, %lld by the extended code, %lld calls fast, %lld extended\n",
                static_cast<long long>(totals.words), static_cast<long long>(totals.extendedWords),
                static_cast<long long>(totals.fastCalls), static_cast<long long>(totals.extendedCalls));
    // The settings of the sliders are served by the fast path; the rest by the extended one.
    EXPECT_EQ(totals.extendedCalls, 5 * 6 * std::ssize(kCallSizes));
    EXPECT_GT(totals.extendedWords, totals.extendedCalls) << "the guard band was never met";
}

TEST(SynthesisIdentityTest, PhasesAtTheQuarterTurnsAndJustBelowAFullTurn) {
    const double hi = 6.283185307179586232;  // the double below the extended 2pi
    const double pi = std::numbers::pi;
    const std::vector<double> starts = {
        0.0, 0x1p-61, std::nextafter(0.0, 1.0),  // off the 2^-61 grid: the extended path
        pi / 2, std::nextafter(pi / 2, 0.0), std::nextafter(pi / 2, 4.0), pi, std::nextafter(pi, 0.0),
        3 * pi / 2, std::nextafter(3 * pi / 2, 8.0), hi, std::nextafter(hi, 0.0), hi - 1e-9,
        // Beyond what the stream keeps: the extended path for the call.
        std::nextafter(hi, 8.0), -0.5, 0x1p63, INFINITY, NAN};
    Totals totals;
    for (const double start : starts) {
        for (const unsigned samples : {2u, 3u, 4u, 6u, 7u, 100u, 256u, 258u, 259u}) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", WaveSamples " << samples);
            // The channels start apart: each at the phase, a step behind or ahead of it.
            Comparison comparison(samples, {32767, 2, 16384},
                                  {start, std::nextafter(start, 0.0), std::nextafter(start, 8.0), start});
            ASSERT_TRUE(RunCalls(comparison, totals));
        }
    }
    EXPECT_GT(totals.fastCalls, 0);
}

TEST(SynthesisIdentityTest, AmplitudeChangingWordByWord) {
    // Includes amplitudes no slider gives (0, 65535 and above, the largest), which leave single words to
    // the extended code.
    std::vector<std::uint32_t> script = {1, 32767, 2, 16384, 3, 12345, 0, 65535, 65536, 100000, 4294967295u};
    for (std::uint32_t a = 1; a <= 32767; a += 97) script.push_back(a);
    Totals totals;
    for (const unsigned samples : {2u, 5u, 6u, 12u, 64u, 255u, 258u, 1000u}) {
        SCOPED_TRACE(testing::Message() << "WaveSamples " << samples);
        Comparison comparison(samples, script, {0, 0, 0, 0});
        ASSERT_TRUE(RunCalls(comparison, totals, 10));
    }
}

TEST(SynthesisIdentityTest, SeededRandomSettingsAndCalls) {
    std::mt19937_64 random(20261216);
    std::uniform_int_distribution<unsigned> samplesOf(2, 258), amplitudeOf(0, 32767), sizeOf(1, 9000),
        oneIn(0, 49);
    std::uniform_real_distribution<double> phaseOf(0.0, 6.283185307179586232);
    Totals totals;
    for (int run = 0; run < 100; ++run) {
        const unsigned samples = oneIn(random) == 0 ? 259 + samplesOf(random) : samplesOf(random);
        std::vector<std::uint32_t> amplitudes(1 + oneIn(random));
        for (auto& a : amplitudes) a = amplitudeOf(random);
        std::array<double, 4> phases;
        for (auto& p : phases) p = phaseOf(random);
        SCOPED_TRACE(testing::Message() << "run " << run << ", WaveSamples " << samples);
        Comparison comparison(samples, amplitudes, phases);
        for (int call = 0; call < 20; ++call)
            ASSERT_TRUE(comparison.Call(static_cast<std::int32_t>(sizeOf(random)), totals));
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The vector code loop gives the plain loop's words and verdict, on values at the rounding boundaries and
// the amplitude limit as well as in between (where the processor has AVX2; elsewhere only the plain one
// runs).
TEST(SynthesisIdentityTest, CodeLoopsAgreeOnBoundaries) {
    if (!synthesis::kFormCodesAvx2) GTEST_SKIP() << "no AVX2 here";
    std::mt19937_64 random(28);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double amplitudes[] = {1,     16384,       32767, 65534.5, synthesis::kFastAmplitudeLimit,
                                 65536, 4294967295.0};
    for (const double amplitude : amplitudes) {
        std::vector<double> cosine(1027), scale(cosine.size(), amplitude);
        for (std::size_t i = 0; i < cosine.size(); ++i) {
            // Every third value puts the code within the guard band of a half-integer or just outside it.
            const double half = (std::floor(unit(random) * amplitude) + 0.5) / amplitude;
            cosine[i] = i % 3 == 0 ? unit(random) : half + (i % 3 == 1 ? 1 : 4) * 1e-7 / amplitude;
        }
        for (const std::int32_t n : {0, 1, 5, 1027}) {
            std::vector<std::uint32_t> plain(cosine.size()), vector(cosine.size());
            const unsigned plainDoubtful =
                synthesis::FormCodesLoop(cosine.data(), scale.data(), plain.data(), n);
            const unsigned vectorDoubtful =
                synthesis::FormCodesAvx2(cosine.data(), scale.data(), vector.data(), n);
            EXPECT_EQ(plainDoubtful, vectorDoubtful) << "amplitude " << amplitude << ", n " << n;
            EXPECT_EQ(plain, vector) << "amplitude " << amplitude << ", n " << n;
        }
    }
}
#endif

}  // namespace
