#include "stream/generator/channel_render.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "stream/generator/sines.h"

namespace generator {

namespace {

// Frames per pass: the scratch arrays live on the stack.
constexpr std::size_t kChunk = 256;

std::uint64_t Frames(double seconds, long double frameRate) {
    return RoundToU64(static_cast<long double>(seconds) * frameRate);
}

// Why the fast sine gives the extended code.
//
// The extended value is Round(m + A x sinl(2pi_x x P / 2^64)) with m = 32768 + offset. The fast path takes
// t = (P >> 11) x 2^-53, within 2^-53 of theta, and x = 2pi_d x t in doubles: |2pi_d - 2pi_x| < 2.5e-16,
// so x is within 7e-16 + 2.5e-16 + 4.5e-16 (its rounding) of 2pi theta, and the library sine, within
// kSineErrorUlps, lies within 2e-15 of sinl's value (whose own error is some 10^-19). For A <= 32768 and
// the double m and multiply-add (each rounding below 1e-11) the double value is within 1e-10 of the
// extended one, so wherever it lies farther than kGuardBand from a half-integer both round alike. Words
// inside the band take the extended code; a compiler that keeps doubles in wider registers takes it for
// every word.
constexpr double kGuardBand = 1e-6;
constexpr bool kDoublesAreDoubles = FLT_EVAL_METHOD == 0;
constexpr double kTwoPiDouble = 6.283185307179586232;
static_assert(kMaxAmplitude <= 32768, "the guard band is proven for amplitudes up to 32768");

}  // namespace

TChannelState::TChannelState(const TWave& wave, long double frameRate)
    : channel_(wave.channel),
      frameRate_(frameRate),
      function_(wave.function),
      frequency_(wave.frequency),
      amplitude_(wave.amplitude),
      offset_(wave.offset),
      phase_(wave.phase),
      duty_(wave.duty),
      symmetry_(wave.symmetry),
      seed_(wave.seed),
      sweeping_(wave.sweep.has_value()),
      sweepLog_(wave.sweep && wave.sweep->log),
      bursting_(wave.burst.has_value()),
      sweepToHz_(wave.sweep ? wave.sweep->toHz : 0),
      sweepFrames_(wave.sweep ? Frames(wave.sweep->seconds, frameRate) : 0),
      burstFrames_(wave.burst ? Frames(wave.burst->periodS, frameRate) : 0),
      burstCycles_(wave.burst ? wave.burst->cycles : 0),
      table_(wave.arbitrary.empty() ? nullptr : wave.arbitrary.data()),
      tableLength_(wave.arbitrary.size()) {
    Derive();
    p_ = start_;
}

void TChannelState::Derive() {
    step_ = PhaseStep(frequency_, frameRate_);
    start_ = StartPhase(phase_);
    threshold_ = DutyThreshold(duty_);
    symmetryValue_ = SymmetryOf(function_, symmetry_);
    mid_ = 32768.0L + static_cast<long double>(offset_);
    scale_ = amplitude_;
    high_ = CodeOf(mid_, scale_, 1.0L);
    low_ = CodeOf(mid_, scale_, function_ == TFunction::Pulse ? 0.0L : -1.0L);
    idle_ = CodeOf(mid_, scale_, 0.0L);
}

void TChannelState::Apply(const TWaveChange& change) {
    const std::uint64_t oldStart = start_;
    if (change.function) function_ = *change.function;
    if (change.frequency) frequency_ = *change.frequency;
    if (change.amplitude) amplitude_ = *change.amplitude;
    if (change.offset) offset_ = *change.offset;
    if (change.phase) phase_ = *change.phase;
    if (change.duty) duty_ = *change.duty;
    if (change.symmetry) symmetry_ = *change.symmetry;
    Derive();
    p_ += start_ - oldStart;
}

void TChannelState::Phases(std::uint64_t frame0, std::size_t frames, std::uint64_t* p, bool* active) {
    if (bursting_) {
        std::uint64_t k = frame0 % burstFrames_;
        for (std::size_t i = 0; i < frames; ++i) {
            active[i] = BurstActive(k, step_, burstCycles_);
            p[i] = start_ + k * step_;
            if (++k == burstFrames_) k = 0;
        }
        return;
    }
    std::fill(active, active + frames, true);
    if (sweeping_) {
        // Each frame's step from its own frequency on the sweep.
        const long double f0 = frequency_, f1 = sweepToHz_, n = static_cast<long double>(sweepFrames_);
        std::uint64_t k = frame0 % sweepFrames_;
        for (std::size_t i = 0; i < frames; ++i) {
            const long double kk = static_cast<long double>(k);
            const long double f = sweepLog_ ? f0 * std::pow(f1 / f0, kk / n) : f0 + (f1 - f0) * kk / n;
            p[i] = p_;
            p_ += PhaseStep(f, frameRate_);
            if (++k == sweepFrames_) k = 0;
        }
        return;
    }
    std::uint64_t phase = p_;
    for (std::size_t i = 0; i < frames; ++i) {
        p[i] = phase;
        phase += step_;
    }
    p_ = phase;
}

void TChannelState::SineCodes(std::size_t frames, const std::uint64_t* p, const bool* active,
                              std::uint32_t* out, std::size_t stride, TRenderTally& tally) {
    if (!kDoublesAreDoubles) {
        for (std::size_t i = 0; i < frames; ++i)
            out[i * stride] = Word(active[i] ? CodeOf(mid_, scale_, SineValue(p[i])) : idle_);
        return;
    }
    alignas(64) double sine[kChunk];
    for (std::size_t i = 0; i < frames; ++i)
        sine[i] = kTwoPiDouble * (static_cast<double>(static_cast<std::int64_t>(p[i] >> 11)) * 0x1p-53);
    Sines(sine, frames);
    const double mid = static_cast<double>(mid_), scale = amplitude_;
    // Adding and taking away 1.5 x 2^52 rounds a double below 2^51 in magnitude, halves to even.
    constexpr double kRound = 0x1.8p52;
    std::uint64_t mended = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        if (!active[i]) {
            out[i * stride] = Word(idle_);
            continue;
        }
        const double value = mid + scale * sine[i];
        const double rounded = (value + kRound) - kRound;
        if (!(std::fabs(value - rounded) < 0.5 - kGuardBand)) {
            out[i * stride] = Word(CodeOf(mid_, scale_, SineValue(p[i])));
            ++mended;
            continue;
        }
        const auto code = static_cast<std::int64_t>(rounded);
        out[i * stride] = Word(
            {static_cast<std::uint32_t>(std::clamp<std::int64_t>(code, 0, 65535)), code < 0 || code > 65535});
    }
    tally.fastSines += frames - mended;
    tally.mendedSines += mended;
}

void TChannelState::Codes(std::uint64_t frame0, std::size_t frames, const std::uint64_t* p,
                          const bool* active, std::uint32_t* out, std::size_t stride, TRenderTally& tally) {
    switch (function_) {
        case TFunction::Sine:
            SineCodes(frames, p, active, out, stride, tally);
            return;
        case TFunction::Square:
        case TFunction::Pulse:
            for (std::size_t i = 0; i < frames; ++i)
                out[i * stride] = Word(!active[i] ? idle_ : threshold_.High(p[i]) ? high_ : low_);
            return;
        case TFunction::Dc:
            for (std::size_t i = 0; i < frames; ++i) out[i * stride] = Word(idle_);
            return;
        case TFunction::Triangle:
        case TFunction::Ramp:
            for (std::size_t i = 0; i < frames; ++i)
                out[i * stride] =
                    Word(active[i] ? CodeOf(mid_, scale_, TriangleValue(p[i], symmetryValue_)) : idle_);
            return;
        case TFunction::Noise:
            for (std::size_t i = 0; i < frames; ++i)
                out[i * stride] = Word(
                    active[i] ? CodeOf(mid_, scale_,
                                       NoiseValue(seed_, frame0 + i, static_cast<std::uint64_t>(channel_)))
                              : idle_);
            return;
        case TFunction::Arbitrary:
            if (tableLength_ == 0) break;  // refused before it gets here: a channel without a period
            for (std::size_t i = 0; i < frames; ++i)
                out[i * stride] =
                    Word(active[i] ? CodeOf(mid_, scale_,
                                            ArbitraryValue(table_[ArbitraryIndex(p[i], tableLength_)]))
                                   : idle_);
            return;
    }
    for (std::size_t i = 0; i < frames; ++i) out[i * stride] = Word(idle_);
}

void TChannelState::Render(std::uint64_t frame0, std::size_t frames, std::uint32_t* out, std::size_t stride,
                           TRenderTally& tally) {
    alignas(64) std::uint64_t p[kChunk];
    bool active[kChunk];
    for (std::size_t done = 0; done < frames; done += kChunk) {
        const std::size_t n = std::min(kChunk, frames - done);
        Phases(frame0 + done, n, p, active);
        Codes(frame0 + done, n, p, active, out + done * stride, stride, tally);
    }
}

}  // namespace generator
