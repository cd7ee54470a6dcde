/*
 * Records what a stream's window would show from its notifications: a count post copies the
 * stream's OutCount, and a write-error post bumps a counter and keeps the text while fewer than
 * kKeptErrors are kept. The constructor snapshots FailedWrites and installs the record as sink;
 * the destructor uninstalls it.
 */
#include "summary/stream_record.h"

#include <algorithm>

#include "stream/notifications.h"
#include "stream/stream.h"

namespace summary {

StreamRecord::StreamRecord(TStream& stream)
    : stream_(stream), failedWritesBefore_(stream.State().FailedWrites.load(std::memory_order_relaxed)) {
    texts_.reserve(kKeptErrors);
    stream_.Posts().SetSink(this);
}

StreamRecord::~StreamRecord() { stream_.Posts().SetSink(nullptr); }

void StreamRecord::Post(const platform::TMessage& message) noexcept {
    if (message.Msg == WM_DACOUTCOUNT) {
        // The shown count is the stream's OutCount when the post is delivered.
        shownCount_.store(stream_.State().OutCount.load(std::memory_order_relaxed),
                          std::memory_order_relaxed);
    } else if (message.Msg == WM_DACWRITEERROR) {
        writeErrors_.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard lock(textsLock_);
        // Reserved up front: keeping a text never allocates beyond the string itself.
        if (texts_.size() < kKeptErrors) {
            try {
                texts_.push_back(WriteErrorText(message));
            } catch (...) {
                // Out of memory for the text: the error is still counted.
            }
        }
    }
}

std::uint64_t StreamRecord::WriteErrorCount() const noexcept {
    const std::uint64_t failed =
        stream_.State().FailedWrites.load(std::memory_order_relaxed) - failedWritesBefore_;
    // The max keeps the count at least the error posts delivered here.
    return std::max(failed, writeErrors_.load(std::memory_order_relaxed));
}

std::vector<std::string> StreamRecord::WriteErrorTexts() const {
    std::lock_guard lock(textsLock_);
    return texts_;
}

}  // namespace summary
