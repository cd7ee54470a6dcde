// One stream: everything that belongs to the stream on one board, so that several run side by side. Its
// state record, its streaming thread (in the record), its margin figures, its scope tap, its last report,
// its notifications (a post queue of its own with its sink) and the timer of its drain wait.
//
// The window's stream is the one whose parts are the process-wide StreamState, StreamMargin and WordTap,
// posting to the main window's queue: the window reads and writes those as it always has. Any other
// stream owns its parts.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/post_queue.h"
#include "stream/stream_margin.h"
#include "stream/stream_report.h"
#include "stream/stream_state.h"
#include "stream/word_tap.h"

class TDrainTimer;

class TStream {
  public:
    // A stream with parts of its own.
    TStream();
    ~TStream();
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // The window's stream.
    static TStream& Window();

    TStreamState& State() noexcept { return *state_; }
    const TStreamState& State() const noexcept { return *state_; }
    TStreamMargin& Margin() noexcept { return *margin_; }
    const TStreamMargin& Margin() const noexcept { return *margin_; }
    TWordTap& Tap() noexcept { return *tap_; }
    platform::TPostQueue& Posts() noexcept { return *posts_; }

    // Queues a notification for this stream's sink; lock-free, from any thread.
    void Post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) noexcept {
        posts_->Post(msg, wParam, lParam);
    }

    // The owning thread only: the report on the last streaming thread, kept when the stop destroys it.
    TStreamReport& Last() noexcept { return last_; }

    // The timer of the drain wait: the process's drain clock unless the owner gave one (nullptr: the
    // process's again). The owning thread only, never while a stop runs.
    TDrainTimer& DrainTimer() noexcept;
    void SetDrainTimer(TDrainTimer* timer) noexcept { drainTimer_ = timer; }

  private:
    struct TWindowTag {};
    explicit TStream(TWindowTag);

    struct TOwned;
    std::unique_ptr<TOwned> own_;
    TStreamState* state_;
    TStreamMargin* margin_;
    TWordTap* tap_;
    platform::TPostQueue* posts_;
    TStreamReport last_;
    TDrainTimer* drainTimer_ = nullptr;
};
