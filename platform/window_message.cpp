#include "platform/window_message.h"

#include <mutex>

namespace platform {
namespace {

// The lock keeps the sink alive for the length of a post: replacing it waits for a post in progress.
std::mutex sinkLock;
MessageSink* installed = nullptr;  // guarded by sinkLock

}  // namespace

void SetMessageSink(MessageSink* sink) {
    std::lock_guard lock(sinkLock);
    installed = sink;
}

void PostToMainWindow(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) noexcept {
    std::lock_guard lock(sinkLock);
    if (installed != nullptr) installed->Post({msg, wParam, lParam});
}

}  // namespace platform
