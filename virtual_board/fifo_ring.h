// The board's output FIFO: a ring of fixed capacity.
#pragma once

#include <cstdint>
#include <vector>

namespace kvx {

class FifoRing {
  public:
    // Empties the FIFO and takes the storage, whose size becomes the capacity.
    void reset(std::vector<std::uint32_t> storage) noexcept;

    std::uint32_t capacity() const { return static_cast<std::uint32_t>(slots_.size()); }
    std::uint32_t size() const { return size_; }

    // Appends as many of the words as fit, in order; returns how many.
    std::uint32_t push(const std::uint32_t* words, std::uint32_t count);
    // Removes the oldest word; the FIFO must not be empty.
    std::uint32_t pop();
    // The word at position i from the oldest (0), without removing it; i must be below size().
    std::uint32_t at(std::uint32_t i) const { return slots_[(head_ + i) % capacity()]; }
    // Removes the count oldest words; count must not exceed size().
    void drop(std::uint32_t count);
    void clear();
    // Copies up to max of the words held, oldest first, without removing them; returns how many.
    std::uint32_t peek(std::uint32_t* out, std::uint32_t max) const;

  private:
    std::vector<std::uint32_t> slots_;
    std::uint32_t head_ = 0;  // slot of the oldest word
    std::uint32_t size_ = 0;
};

}  // namespace kvx
