#include "recording_window.h"

#include <mutex>

namespace {

std::mutex lock;
std::vector<platform::TMessage> posted;  // guarded by lock

}  // namespace

void platform::PostToMainWindow(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) noexcept {
    std::lock_guard guard(lock);
    posted.push_back({msg, wParam, lParam});
}

std::vector<platform::TMessage> recording_window::Posted() {
    std::lock_guard guard(lock);
    return posted;
}

void recording_window::Clear() {
    std::lock_guard guard(lock);
    posted.clear();
}
