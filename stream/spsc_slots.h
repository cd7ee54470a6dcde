// A fixed single-producer, single-consumer ring of small records (a segment's start, a switch report)
// between two threads that must never wait for each other: storage inside the object, one atomic index
// per side. Push and Pop fail at once when the ring is full or empty; the caller decides what that means.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <type_traits>

template <class T, std::size_t N>
class TSpscSlots {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(N > 0 && (N & (N - 1)) == 0, "a power of two, so that the indices wrap by masking");

  public:
    // Producer side.
    bool Push(const T& value) noexcept {
        const std::size_t written = written_.load(std::memory_order_relaxed);
        if (written - read_.load(std::memory_order_acquire) == N) return false;
        slots_[written & (N - 1)] = value;
        written_.store(written + 1, std::memory_order_release);
        return true;
    }
    // Consumer side.
    std::optional<T> Front() const noexcept {
        const std::size_t read = read_.load(std::memory_order_relaxed);
        if (written_.load(std::memory_order_acquire) == read) return std::nullopt;
        return slots_[read & (N - 1)];
    }
    void Drop() noexcept {
        read_.store(read_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    std::optional<T> Pop() noexcept {
        std::optional<T> value = Front();
        if (value) Drop();
        return value;
    }
    // Either side, with no other thread at work: empties the ring.
    void Clear() noexcept {
        written_.store(0, std::memory_order_relaxed);
        read_.store(0, std::memory_order_relaxed);
    }

  private:
    std::array<T, N> slots_{};
    alignas(64) std::atomic<std::size_t> written_{0};
    alignas(64) std::atomic<std::size_t> read_{0};
};
