// A single-producer, single-consumer ring of plain values, allocated when it is made: pushing and popping
// never wait and never allocate. One atomic index per side, a power-of-two capacity.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace generator {

template <class T>
class TSpscRing {
    static_assert(std::is_trivially_copyable_v<T>, "values are copied in and out");

  public:
    explicit TSpscRing(std::size_t capacity)
        : mask_(std::bit_ceil(capacity < 1 ? std::size_t{1} : capacity) - 1),
          values_(std::make_unique<T[]>(mask_ + 1)) {}

    std::size_t Capacity() const noexcept { return mask_ + 1; }

    // Producer: false, with nothing changed, if the ring is full.
    bool Push(const T& value) noexcept {
        const std::size_t written = written_.load(std::memory_order_relaxed);
        // Acquire: the slot about to be overwritten has been copied out.
        if (written - read_.load(std::memory_order_acquire) == Capacity()) return false;
        values_[written & mask_] = value;
        written_.store(written + 1, std::memory_order_release);
        return true;
    }
    // Values pushed, ever: the producer's count.
    std::size_t Pushed() const noexcept { return written_.load(std::memory_order_acquire); }

    // Consumer: false if the ring is empty.
    bool Pop(T& value) noexcept {
        const std::size_t read = read_.load(std::memory_order_relaxed);
        if (read == written_.load(std::memory_order_acquire)) return false;
        value = values_[read & mask_];
        read_.store(read + 1, std::memory_order_release);
        return true;
    }

  private:
    const std::size_t mask_;
    const std::unique_ptr<T[]> values_;
    alignas(64) std::atomic<std::size_t> written_{0};
    alignas(64) std::atomic<std::size_t> read_{0};
};

}  // namespace generator
