// One generated channel on the streaming thread: its settings in effect with what follows from them at the
// frame rate, its phase accumulator, and the rendering of a run of its samples into a frame buffer. Plain
// values only, so that applying a change never allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/fifo_word.h"
#include "stream/generator/wave_definition.h"
#include "stream/generator/wave_settings.h"

namespace generator {

// How the samples of a render were served, for the tests and the benchmark: sines that the fast path
// gave, and those it left to the extended computation because they lie near a rounding boundary.
struct TRenderTally {
    std::uint64_t fastSines = 0;
    std::uint64_t mendedSines = 0;
};

class TChannelState {
  public:
    // wave is sound at frameRate (WaveProblemAt); its arbitrary period outlives the state.
    TChannelState(const TWave& wave, long double frameRate);

    // Takes the change's settings at the current frame: a frequency keeps P, a phase shifts it by the
    // difference of the start phases.
    void Apply(const TWaveChange& change);

    // Writes samples frame0 .. frame0 + frames - 1 to out[0], out[stride], ... and advances.
    void Render(std::uint64_t frame0, std::size_t frames, std::uint32_t* out, std::size_t stride,
                TRenderTally& tally);

    int Channel() const noexcept { return channel_; }
    std::uint64_t Step() const noexcept { return step_; }
    std::uint64_t Phase() const noexcept { return p_; }
    std::uint64_t ClippedSamples() const noexcept { return clipped_; }

  private:
    void Derive();
    // The phase of each frame of a run (and whether a burst is active in it), advancing the accumulator.
    void Phases(std::uint64_t frame0, std::size_t frames, std::uint64_t* p, bool* active);
    void Codes(std::uint64_t frame0, std::size_t frames, const std::uint64_t* p, const bool* active,
               std::uint32_t* out, std::size_t stride, TRenderTally& tally);
    void SineCodes(std::size_t frames, const std::uint64_t* p, const bool* active, std::uint32_t* out,
                   std::size_t stride, TRenderTally& tally);
    // The FIFO word of a code, counting a clipped one.
    std::uint32_t Word(TCode code) {
        clipped_ += code.clipped;
        return PackFIFOWord(0, static_cast<std::uint32_t>(channel_), code.code);
    }

    const int channel_;
    const long double frameRate_;
    // Settings in effect.
    TFunction function_;
    double frequency_, amplitude_, offset_, phase_, duty_;
    std::optional<double> symmetry_;
    const std::uint64_t seed_;
    const bool sweeping_, sweepLog_, bursting_;
    const double sweepToHz_;
    const std::uint64_t sweepFrames_, burstFrames_, burstCycles_;
    const std::int16_t* const table_;
    const std::uint64_t tableLength_;
    // Derived from them.
    std::uint64_t step_ = 0, start_ = 0;
    TThreshold threshold_{};
    long double symmetryValue_ = 0, mid_ = 0, scale_ = 0;
    TCode high_{}, low_{}, idle_{};
    // The accumulator P of the next frame (without a burst).
    std::uint64_t p_;
    std::uint64_t clipped_ = 0;
};

}  // namespace generator
