// A front end's sink for one stream's notifications: it keeps what the window would show (the count at the
// last delivered post, the write-error texts), without touching the board. Its Post runs where the front
// end delivers the stream's posts, never on the streaming thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window_message.h"

class TStream;

namespace summary {

class StreamRecord final : public platform::MessageSink {
  public:
    // How many write-error texts are kept; every error is counted.
    static constexpr std::size_t kKeptErrors = 10;

    // Installs itself as the stream's sink; the destructor removes it.
    explicit StreamRecord(TStream& stream);
    ~StreamRecord();
    StreamRecord(const StreamRecord&) = delete;
    StreamRecord& operator=(const StreamRecord&) = delete;

    void Post(const platform::TMessage& message) noexcept override;

    // OutCount as the window would show it now: its value at the last count post (0 before the first).
    std::int64_t ShownCount() const noexcept { return shownCount_.load(std::memory_order_relaxed); }
    // Failed FIFO writes since the record was made: counted where they failed, so that posts a full queue
    // dropped count too (never fewer than the posts delivered here).
    std::uint64_t WriteErrorCount() const noexcept;
    // The first kKeptErrors texts, as the status bar shows them.
    std::vector<std::string> WriteErrorTexts() const;

  private:
    // Written by the delivering thread, read by the main thread.
    std::atomic<std::int64_t> shownCount_{0};
    std::atomic<std::uint64_t> writeErrors_{0};
    TStream& stream_;
    std::uint64_t failedWritesBefore_;  // the stream's FailedWrites when the record was made
    mutable std::mutex textsLock_;
    std::vector<std::string> texts_;  // guarded by textsLock_
};

}  // namespace summary
