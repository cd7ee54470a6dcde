/*
 * Keeps a connection's errors first in, first out, up to kCapacity entries.
 */
#include "scpi/error_queue.h"

#include <utility>

namespace scpi {

void ErrorQueue::Push(Error error) {
    if (entries_.size() < kCapacity) {
        entries_.push_back(std::move(error));
        return;
    }
    // Each later overflow rewrites the same last slot.
    entries_.back() = Error{ErrorCode::kQueueOverflow, {}};
}

Error ErrorQueue::Pop() {
    if (entries_.empty()) return Error{};
    Error error = std::move(entries_.front());
    entries_.pop_front();
    return error;
}

}  // namespace scpi
