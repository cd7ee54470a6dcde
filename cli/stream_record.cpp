#include "cli/stream_record.h"

#include <type_traits>

#include "stream/notifications.h"
#include "stream/stream_state.h"

namespace cli {

StreamRecord::StreamRecord() {
    texts_.reserve(kKeptErrors);
    platform::SetMessageSink(this);
}

StreamRecord::~StreamRecord() { platform::SetMessageSink(nullptr); }

void StreamRecord::Post(const platform::TMessage& message) noexcept {
    if (message.Msg == WM_DACOUTCOUNT) {
        // The difference in OutCount's own width, so that a 32-bit count that wrapped still adds up; the
        // count only grows while a stream runs (the priming sets it from 0).
        const auto count = StreamState.OutCount.load(std::memory_order_relaxed);
        using Count = std::make_unsigned_t<decltype(StreamState.OutCount.load())>;
        const auto now = static_cast<Count>(count);
        const Count grown = now - static_cast<Count>(lastCount_);
        lastCount_ = now;
        shownCount_.store(count, std::memory_order_relaxed);
        wordsTotal_.store(wordsTotal_.load(std::memory_order_relaxed) + static_cast<std::int64_t>(grown),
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

std::vector<std::string> StreamRecord::WriteErrorTexts() const {
    std::lock_guard lock(textsLock_);
    return texts_;
}

}  // namespace cli
