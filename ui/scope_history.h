// The scope's own copy of the words the tap got, contiguous and oldest first, and the count of words the
// tap lost before the scope could take them. No Qt.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "stream/word_tap.h"

class TScopeHistory {
  public:
    // Two seconds at 125 kS/s: a span of one second and the trigger's search before it.
    static constexpr std::size_t kCapacity = std::size_t{1} << 18;

    TScopeHistory();

    // Forgets every word and the drop count; takes the tap's words from its end on.
    void Restart(const TWordTap& tap);
    // Takes the words the tap got since the last take. Words it overwrote first are dropped and counted,
    // unless the scope chose not to look (countLoss false, after a pause); either way the history then
    // begins anew with the words that came, so it never holds a gap.
    void Take(const TWordTap& tap, bool countLoss = true);

    std::span<const std::uint32_t> Words() const {
        return std::span<const std::uint32_t>(buffer_).subspan(begin_);
    }
    std::uint64_t Dropped() const { return dropped_; }

  private:
    // Words()[i] is buffer_[begin_ + i]; the buffer grows to twice the capacity before it is shifted down.
    std::vector<std::uint32_t> buffer_;
    std::size_t begin_ = 0;
    std::vector<std::uint32_t> scratch_;
    std::uint64_t next_ = 0;
    std::uint64_t dropped_ = 0;
};
