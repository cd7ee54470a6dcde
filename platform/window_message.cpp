/*
 * Each call forwards to the one queue that MainWindowQueue returns. Every thread and front end
 * therefore shares the same pending posts, wake-up handle, installed sink and drop count.
 */
#include "platform/window_message.h"

#include "platform/post_queue.h"

namespace platform {

void SetMessageSink(MessageSink* sink) { MainWindowQueue().SetSink(sink); }

void PostToMainWindow(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) noexcept {
    MainWindowQueue().Post(msg, wParam, lParam);
}

std::size_t DeliverPosted() { return MainWindowQueue().Deliver(); }

std::intptr_t PostedWakeHandle() noexcept { return MainWindowQueue().WakeHandle(); }

bool AwaitPosted(std::chrono::milliseconds timeout) noexcept { return MainWindowQueue().Await(timeout); }

std::uint64_t DroppedPosts() noexcept { return MainWindowQueue().Dropped(); }

}  // namespace platform
