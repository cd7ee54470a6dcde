/*
 * A fixed-capacity ring over a vector: head_ is the slot of the oldest word, size_ is the count
 * held, and the next free slot is (head_ + size_) mod capacity. push and peek copy in at most two
 * runs, split where the ring wraps. reset swaps in new storage and empties the ring.
 */
#include "virtual_board/fifo_ring.h"

#include <algorithm>
#include <utility>

namespace kvx {

void FifoRing::reset(std::vector<std::uint32_t> storage) noexcept {
    slots_ = std::move(storage);
    clear();
}

std::uint32_t FifoRing::push(const std::uint32_t* words, std::uint32_t count) {
    // Capacity 8, size 6, count 5 accepts 2. A zero capacity returns here before any modulo by
    // zero.
    const std::uint32_t accepted = std::min(count, capacity() - size_);
    if (accepted == 0) return 0;
    // Head 5, size 2, capacity 8 puts the tail at 7: one word fits before the wrap and the next
    // goes to slot 0.
    const std::uint32_t tail = (head_ + size_) % capacity();
    const std::uint32_t before_wrap = std::min(accepted, capacity() - tail);
    std::copy_n(words, before_wrap, slots_.begin() + tail);
    std::copy_n(words + before_wrap, accepted - before_wrap, slots_.begin());
    size_ += accepted;
    return accepted;
}

std::uint32_t FifoRing::pop() {
    const std::uint32_t word = slots_[head_];
    head_ = head_ + 1 == capacity() ? 0 : head_ + 1;
    --size_;
    return word;
}

void FifoRing::drop(std::uint32_t count) {
    // Widened to 64 bits so that head_ + count cannot wrap before the modulo.
    head_ = static_cast<std::uint32_t>((std::uint64_t{head_} + count) % capacity());
    size_ -= count;
}

void FifoRing::clear() {
    head_ = 0;
    size_ = 0;
}

std::uint32_t FifoRing::peek(std::uint32_t* out, std::uint32_t max) const {
    const std::uint32_t count = std::min(max, size_);
    if (count == 0) return 0;
    // Head 6, capacity 8, count 4 copies slots 6 and 7, then 0 and 1.
    const std::uint32_t before_wrap = std::min(count, capacity() - head_);
    std::copy_n(slots_.begin() + head_, before_wrap, out);
    std::copy_n(slots_.begin(), count - before_wrap, out + before_wrap);
    return count;
}

}  // namespace kvx
