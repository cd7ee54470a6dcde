#include "cli/raw_input.h"

#include <bit>
#include <cstring>

#include "cli/standard_input.h"

namespace cli {
namespace {

// Samples are taken in the processor's byte order, which must be the input's.
static_assert(std::endian::native == std::endian::little, "raw input is read as little-endian samples");

// How long one read waits for a pipe's writer before the reader looks for a stop request.
constexpr std::chrono::milliseconds kReadWait{20};

}  // namespace

std::optional<samples::TSampleKind> RawFormat(const std::string& name) {
    if (name == "s16") return samples::TSampleKind::Signed16;
    if (name == "u16") return samples::TSampleKind::Unsigned16;
    if (name == "s32") return samples::TSampleKind::Signed32;
    if (name == "f32") return samples::TSampleKind::Float32;
    return std::nullopt;
}

RawInput::RawInput(samples::TSampleKind kind, int channels)
    : kind_(kind),
      channels_(channels),
      frameBytes_(samples::SampleBytes(kind) * static_cast<std::size_t>(channels)),
      partial_(std::make_unique<unsigned char[]>(frameBytes_)) {
    SetStdinBinary();
}

TSampleSource::TRead RawInput::Read(void* samples, std::size_t frames) {
    auto* out = static_cast<unsigned char*>(samples);
    std::memcpy(out, partial_.get(), partialBytes_);
    const std::ptrdiff_t got =
        ReadStdin(out + partialBytes_, frames * frameBytes_ - partialBytes_, kReadWait);
    if (got < 0) return {};
    const std::size_t bytes = partialBytes_ + static_cast<std::size_t>(got);
    const std::size_t whole = bytes / frameBytes_;
    partialBytes_ = bytes - whole * frameBytes_;
    std::memcpy(partial_.get(), out + whole * frameBytes_, partialBytes_);
    if (got == 0) {
        dropped_.store(partialBytes_, std::memory_order_relaxed);
        return {whole, true};
    }
    return {whole, false};
}

}  // namespace cli
