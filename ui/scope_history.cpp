/*
 * Keeps the scope's contiguous copy of the tap's words: Take reads through scratch_ and appends to
 * buffer_, and Words exposes the newest kCapacity of them. Open calls Restart before the first
 * Take, so next_ starts at the tap's end.
 */
#include "ui/scope_history.h"

#include <algorithm>

// The reserve means inserts never reallocate, since buffer_ is shifted before it would pass twice
// the capacity.
TScopeHistory::TScopeHistory() : scratch_(TWordTap::kCapacity) { buffer_.reserve(2 * kCapacity); }

void TScopeHistory::Restart(const TWordTap& tap) {
    buffer_.clear();
    begin_ = 0;
    dropped_ = 0;
    next_ = tap.End();
}

void TScopeHistory::Take(const TWordTap& tap, bool countLoss) {
    const TWordTap::TRead read = tap.Read(next_, scratch_);
    next_ = read.End();
    if (read.lost > 0) {
        if (countLoss) dropped_ += read.lost;
        buffer_.clear();
        begin_ = 0;
    }
    if (read.count == 0) return;
    if (buffer_.size() + read.count > 2 * kCapacity) {
        // Shift the newest words down so the new ones fit; at most once per kCapacity words taken.
        const std::size_t keep = std::min(buffer_.size(), kCapacity - read.count);
        buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(keep));
    }
    buffer_.insert(buffer_.end(), scratch_.begin(),
                   scratch_.begin() + static_cast<std::ptrdiff_t>(read.count));
    // At most the newest kCapacity words are exposed.
    begin_ = buffer_.size() > kCapacity ? buffer_.size() - kCapacity : 0;
}
