// A record that keeps the first items added to it, up to a limit. Running out of memory drops an item
// rather than failing the board operation that produced it. It grows in small blocks that never move, so
// that recording never stalls a running stream by moving what it holds (a vector's doubling would copy
// up to a million log entries under the board's lock while the FIFO drains).
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>

namespace kvx {

template <typename T>
class CappedRecord {
  public:
    // Forgets everything (and frees its memory) and records up to limit items from now on.
    void reset(std::size_t limit) noexcept {
        std::deque<T>().swap(items_);
        limit_ = limit;
    }
    // Keeps what is recorded, up to the new limit.
    void setLimit(std::size_t limit) noexcept {
        limit_ = limit;
        if (items_.size() > limit)
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(limit), items_.end());
    }
    void add(const T& item) noexcept {
        if (items_.size() >= limit_) return;
        try {
            items_.push_back(item);
        } catch (...) {
        }
    }
    std::size_t size() const { return items_.size(); }
    bool full() const { return items_.size() >= limit_; }
    // Copies up to max items, oldest first; returns how many.
    std::size_t copyOut(T* out, std::size_t max) const {
        const std::size_t count = std::min(max, items_.size());
        std::copy_n(items_.begin(), count, out);
        return count;
    }

  private:
    std::deque<T> items_;
    std::size_t limit_ = 0;
};

}  // namespace kvx
