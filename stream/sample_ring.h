// The ring of FIFO words between the player's reader thread (the one producer) and the streaming thread
// (the one consumer): allocated before the stream starts, so neither side waits for the other or for the
// allocator. Boost.Lockfree's spsc_queue where the build has Boost; elsewhere (the Windows cross build)
// a ring of our own with the same rule. This is the one place that chooses.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#if defined(DACSTREAM_HAVE_BOOST_LOCKFREE)
#include <boost/lockfree/spsc_queue.hpp>
#endif

namespace samples {

// One atomic index per side; a power-of-two capacity so that the indices wrap by masking. Push and Pop
// move as many words as fit or are there, never waiting.
class TOwnSampleRing {
  public:
    explicit TOwnSampleRing(std::size_t capacity);
    std::size_t Capacity() const noexcept { return mask_ + 1; }
    // Producer side.
    std::size_t Push(const std::uint32_t* words, std::size_t n) noexcept;
    std::size_t WriteAvailable() const noexcept;
    // Consumer side.
    std::size_t Pop(std::uint32_t* words, std::size_t n) noexcept;
    std::size_t ReadAvailable() const noexcept;

  private:
    std::unique_ptr<std::uint32_t[]> words_;
    std::size_t mask_;
    alignas(64) std::atomic<std::size_t> written_{0};  // words pushed, ever; the producer's
    alignas(64) std::atomic<std::size_t> read_{0};     // words popped, ever; the consumer's
};

#if defined(DACSTREAM_HAVE_BOOST_LOCKFREE)
class TBoostSampleRing {
  public:
    explicit TBoostSampleRing(std::size_t capacity) : queue_(capacity), capacity_(capacity) {}
    std::size_t Capacity() const noexcept { return capacity_; }
    std::size_t Push(const std::uint32_t* words, std::size_t n) noexcept { return queue_.push(words, n); }
    std::size_t WriteAvailable() const noexcept { return queue_.write_available(); }
    std::size_t Pop(std::uint32_t* words, std::size_t n) noexcept { return queue_.pop(words, n); }
    std::size_t ReadAvailable() const noexcept { return queue_.read_available(); }

  private:
    boost::lockfree::spsc_queue<std::uint32_t> queue_;
    std::size_t capacity_;
};
using TSampleRing = TBoostSampleRing;
#else
using TSampleRing = TOwnSampleRing;
#endif

}  // namespace samples
