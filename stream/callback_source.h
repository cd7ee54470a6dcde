// Frames computed on demand: the player's reader thread (normal priority, never the streaming thread)
// calls a fill function a ring's depth ahead of the output. What the function throws ends the input; the
// reader keeps the exception for the front end to hand back (TSamplePlayer::InputException).
#pragma once

#include <functional>

#include "stream/sample_source.h"

class TCallbackSource final : public TSampleSource {
  public:
    // fill(samples, frames) writes up to frames interleaved frames of kind into samples and says how many,
    // and whether the input ends after them. Returning no frames and no end is allowed after a short wait
    // (the reader then looks for a stop and calls again).
    using TFill = std::function<TRead(void* samples, std::size_t frames)>;
    TCallbackSource(samples::TSampleKind kind, int channels, TFill fill)
        : kind_(kind), channels_(channels), fill_(std::move(fill)) {}

    samples::TSampleKind Kind() const override { return kind_; }
    int Channels() const override { return channels_; }
    TRead Read(void* samples, std::size_t frames) override { return fill_(samples, frames); }
    // Computed frames do not come again.
    bool Rewind() override { return false; }

  private:
    samples::TSampleKind kind_;
    int channels_;
    TFill fill_;
};
