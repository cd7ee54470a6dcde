// --play -: raw interleaved little-endian samples on stdin, as --format and --channels say.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "stream/sample_source.h"

namespace cli {

// The sample kind that a --format name stands for: s16, u16, s32 or f32.
std::optional<samples::TSampleKind> RawFormat(const std::string& name);

class RawInput final : public TSampleSource {
  public:
    RawInput(samples::TSampleKind kind, int channels);

    samples::TSampleKind Kind() const override { return kind_; }
    int Channels() const override { return channels_; }
    TRead Read(void* samples, std::size_t frames) override;
    bool Rewind() override { return false; }

    // Bytes of a last, partial frame that the end of the input left: dropped, never sent. Final once the
    // reader has ended.
    std::size_t DroppedBytes() const noexcept { return dropped_.load(std::memory_order_relaxed); }

  private:
    samples::TSampleKind kind_;
    int channels_;
    std::size_t frameBytes_;
    // Bytes of a frame that a read split, kept for the next read.
    std::unique_ptr<unsigned char[]> partial_;
    std::size_t partialBytes_ = 0;
    std::atomic<std::size_t> dropped_{0};
};

}  // namespace cli
