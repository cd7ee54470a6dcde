// Frames that lie in memory, read in place: a segment of samples that the caller keeps alive and unchanged
// until the stream has ended (an array of a script, a test's table).
#pragma once

#include <cstddef>

#include "stream/sample_source.h"

class TSpanSource final : public TSampleSource {
  public:
    // frames whole frames of channels (1 to 4) samples of kind, interleaved, one after another from data.
    // Throws std::invalid_argument for a channel count outside 1 to 4, or no data with frames.
    TSpanSource(const void* data, samples::TSampleKind kind, int channels, std::size_t frames);

    samples::TSampleKind Kind() const override { return kind_; }
    int Channels() const override { return channels_; }
    TRead Read(void* samples, std::size_t frames) override;
    bool Rewind() override;

    std::size_t Frames() const noexcept { return frames_; }
    // Where the frames are read from: the caller's own memory.
    const void* Data() const noexcept { return data_; }

  private:
    const unsigned char* data_;
    samples::TSampleKind kind_;
    int channels_;
    std::size_t frames_;
    std::size_t frameBytes_;
    std::size_t next_ = 0;  // the reader thread's position, in frames
};
