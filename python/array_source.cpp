/*
 * Serves an interleaved array's frames in order: each Read copies the next frames from next_ times
 * frameBytes_ onward, and Rewind goes back to frame zero.
 */
#include "python/array_source.h"

#include <algorithm>
#include <cstring>

namespace pydac {

ArraySource::ArraySource(const void* data, samples::TSampleKind kind, int channels, std::size_t frames)
    : data_(static_cast<const unsigned char*>(data)),
      kind_(kind),
      channels_(channels),
      frames_(frames),
      frameBytes_(samples::SampleBytes(kind) * static_cast<std::size_t>(channels)) {}

TSampleSource::TRead ArraySource::Read(void* samples, std::size_t frames) {
    // With 10 frames left and 64 asked, 10 are copied and the end is reported.
    const std::size_t count = std::min(frames, frames_ - next_);
    std::memcpy(samples, data_ + next_ * frameBytes_, count * frameBytes_);
    next_ += count;
    return {count, next_ == frames_};
}

bool ArraySource::Rewind() {
    next_ = 0;
    return true;
}

}  // namespace pydac
