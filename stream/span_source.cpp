/*
 * Reads frames straight from the caller's memory at a frame position that Read advances and Rewind
 * resets; a frame is SampleBytes(kind) times channels bytes.
 */
#include "stream/span_source.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

TSpanSource::TSpanSource(const void* data, samples::TSampleKind kind, int channels, std::size_t frames)
    : data_(static_cast<const unsigned char*>(data)),
      kind_(kind),
      channels_(channels),
      frames_(frames),
      frameBytes_(samples::SampleBytes(kind) * static_cast<std::size_t>(std::max(channels, 0))) {
    if (channels < 1 || channels > 4)
        throw std::invalid_argument("a segment has 1 to 4 channels, not " + std::to_string(channels));
    if (data == nullptr && frames > 0) throw std::invalid_argument("a segment's frames have no memory");
}

TSampleSource::TRead TSpanSource::Read(void* samples, std::size_t frames) {
    // next_ only ever grows by n, so frames_ - next_ cannot underflow; with 100 frames, next_ at
    // 96 and 10 asked, 4 are copied and end is reported.
    const std::size_t n = std::min(frames, frames_ - next_);
    if (n > 0) std::memcpy(samples, data_ + next_ * frameBytes_, n * frameBytes_);
    next_ += n;
    return {n, next_ == frames_};
}

bool TSpanSource::Rewind() {
    next_ = 0;
    return true;
}
