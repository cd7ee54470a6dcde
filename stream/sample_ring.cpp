#include "stream/sample_ring.h"

#include <algorithm>
#include <bit>

namespace samples {

TOwnSampleRing::TOwnSampleRing(std::size_t capacity)
    : words_(std::make_unique<std::uint32_t[]>(std::bit_ceil(std::max<std::size_t>(capacity, 1)))),
      mask_(std::bit_ceil(std::max<std::size_t>(capacity, 1)) - 1) {}

// The producer reads the consumer's index with acquire, so the words it overwrites have been copied out;
// it publishes its own with release, so the consumer sees the words before the index.
std::size_t TOwnSampleRing::Push(const std::uint32_t* words, std::size_t n) noexcept {
    const std::size_t written = written_.load(std::memory_order_relaxed);
    const std::size_t free = Capacity() - (written - read_.load(std::memory_order_acquire));
    n = std::min(n, free);
    for (std::size_t i = 0; i < n; ++i) words_[(written + i) & mask_] = words[i];
    written_.store(written + n, std::memory_order_release);
    return n;
}

std::size_t TOwnSampleRing::WriteAvailable() const noexcept {
    return Capacity() - (written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
}

std::size_t TOwnSampleRing::Pop(std::uint32_t* words, std::size_t n) noexcept {
    const std::size_t read = read_.load(std::memory_order_relaxed);
    n = std::min(n, written_.load(std::memory_order_acquire) - read);
    for (std::size_t i = 0; i < n; ++i) words[i] = words_[(read + i) & mask_];
    read_.store(read + n, std::memory_order_release);
    return n;
}

std::size_t TOwnSampleRing::ReadAvailable() const noexcept {
    return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
}

}  // namespace samples
