// A numpy array's frames as the sample player reads them: straight from the array's memory, which the
// Python side keeps alive (a reference to the array) until the stream has ended. No Python here: the
// player's reader thread calls it without the interpreter's lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/sample_source.h"

namespace pydac {

class ArraySource final : public TSampleSource {
  public:
    // frames whole frames of channels samples of kind, one after another from data (C order).
    ArraySource(const void* data, samples::TSampleKind kind, int channels, std::size_t frames);

    samples::TSampleKind Kind() const override { return kind_; }
    int Channels() const override { return channels_; }
    TRead Read(void* samples, std::size_t frames) override;
    bool Rewind() override;

    // Where the player reads from: the array's own memory.
    const void* Data() const noexcept { return data_; }

  private:
    const unsigned char* data_;
    samples::TSampleKind kind_;
    int channels_;
    std::size_t frames_;
    std::size_t frameBytes_;
    std::size_t next_ = 0;  // the reader thread's position, in frames
};

}  // namespace pydac
