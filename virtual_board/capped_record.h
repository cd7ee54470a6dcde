// A record that keeps the first items added to it, up to a limit. Running out of memory drops an item
// rather than failing the board operation that produced it. It grows in page-sized blocks that never move,
// so that recording never stalls a running stream by moving what it holds (a vector's doubling would copy
// up to a million log entries under the board's lock while the FIFO drains), and a caller about to sleep
// can have the next block made ready (prepareAhead): a fresh block's first touch is a page fault, which
// costs tens of microseconds on some machines, and a register access on a board costs nothing like it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace kvx {

template <typename T>
class CappedRecord {
  public:
    static constexpr std::size_t kBlockItems = std::max<std::size_t>(1, 4096 / sizeof(T));

    // Forgets everything (and frees its memory) and records up to limit items from now on.
    void reset(std::size_t limit) noexcept {
        std::vector<std::unique_ptr<T[]>>().swap(blocks_);
        size_ = 0;
        limit_ = limit;
        try {
            // Room for the block pointers of a full record, so that they never move either (at most a few
            // tens of kilobytes for the largest records).
            blocks_.reserve(std::min<std::size_t>((limit + kBlockItems - 1) / kBlockItems, 65536));
        } catch (...) {
        }
    }
    // Keeps what is recorded, up to the new limit.
    void setLimit(std::size_t limit) noexcept {
        limit_ = limit;
        size_ = std::min(size_, limit);
    }
    void add(const T& item) noexcept {
        if (size_ >= limit_) return;
        if (size_ == blocks_.size() * kBlockItems && !grow()) return;
        blocks_[size_ / kBlockItems][size_ % kBlockItems] = item;
        ++size_;
    }
    // Makes sure that at least a block's worth of items can be added without allocating, written once
    // so that its pages are in place; at most one block at a time.
    void prepareAhead() noexcept {
        if (size_ < limit_ && blocks_.size() * kBlockItems - size_ < kBlockItems) grow();
    }
    std::size_t size() const { return size_; }
    bool full() const { return size_ >= limit_; }
    // Copies up to max items, oldest first; returns how many.
    std::size_t copyOut(T* out, std::size_t max) const {
        const std::size_t count = std::min(max, size_);
        for (std::size_t at = 0; at < count; at += kBlockItems)
            std::copy_n(blocks_[at / kBlockItems].get(), std::min(kBlockItems, count - at), out + at);
        return count;
    }

  private:
    // One block more, its items value-initialised (so written); false if memory ran out.
    bool grow() noexcept {
        try {
            blocks_.push_back(std::make_unique<T[]>(kBlockItems));
            return true;
        } catch (...) {
            return false;
        }
    }

    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
    std::size_t limit_ = 0;
};

}  // namespace kvx
