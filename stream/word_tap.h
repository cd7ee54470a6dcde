// A copy of the words the refills write to the FIFO, for a reader that shows them (the scope window).
// One writer at a time (the refills, under RefillLock) and one reader; neither ever waits for the other.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// A ring that keeps the newest words written to it and overwrites the oldest. Words are numbered from 0 in
// the order written; the reader asks for the words from a number on and learns exactly how many of those it
// lost, because they were overwritten before it came. The writer never learns of the reader.
class TWordTap {
  public:
    // A little over one second at 125 kS/s: a reader may fall behind by that much before it loses words.
    // No larger, so that the ring stays in the streaming thread's cache.
    static constexpr std::size_t kCapacity = std::size_t{1} << 17;

    // Allocates the ring of kCapacity words (a power of two), once; later calls do nothing. Call before the
    // first Enable, never from the streaming thread.
    void Allocate();
    // Only while enabled does Write copy anything; the ring must be allocated first.
    void Enable() noexcept;
    void Disable() noexcept;
    bool Enabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }

    // Copies the words into the ring, if enabled; more than kCapacity words leave only their newest. One
    // writer at a time (callers hold RefillLock); no lock, no allocation, no wait.
    void Write(const std::uint32_t* words, std::size_t n) noexcept;

    // The number the next word written will get: all words written so far.
    std::uint64_t End() const noexcept { return written_.load(std::memory_order_acquire); }

    struct TRead {
        std::uint64_t first = 0;  // the number of out[0]
        std::size_t count = 0;    // words copied into out
        std::uint64_t lost = 0;   // words from `from` on that were overwritten or did not fit in out
        std::uint64_t End() const { return first + count; }  // where the next read goes on
    };
    // Copies the words numbered from `from` up to the newest into out, oldest first; when they are more
    // than out holds or the ring still has, only the newest come, and the rest count as lost. Any thread,
    // one reader at a time; it never blocks the writer, which may overwrite words while they are copied:
    // those are found out afterwards and counted as lost too.
    TRead Read(std::uint64_t from, std::span<std::uint32_t> out) const noexcept;

  private:
    // Two words to a slot, the even-numbered one in the low half: half the stores of one word each.
    static constexpr std::size_t kSlots = kCapacity / 2;
    std::atomic<std::uint64_t>& SlotOf(std::uint64_t number) const noexcept {
        return slots_[(number >> 1) & (kSlots - 1)];
    }

    std::unique_ptr<std::atomic<std::uint64_t>[]> slots_;
    std::atomic<bool> enabled_{false};
    // Words whose copy has begun: slots below claimed_ - kCapacity may already hold newer words.
    std::atomic<std::uint64_t> claimed_{0};
    // Words whose copy is complete.
    std::atomic<std::uint64_t> written_{0};
};

// The tap on the refills' words; the scope window allocates and enables it while it is shown.
extern TWordTap WordTap;
