#include "window_message_qt.h"

#include <QCoreApplication>
#include <mutex>

namespace platform {
namespace {

// The lock keeps the window alive for the length of a post: unregistering waits for a post in progress.
std::mutex targetLock;
QObject* target = nullptr;  // guarded by targetLock

}  // namespace

void SetMainWindow(QObject* window) {
    std::lock_guard lock(targetLock);
    target = window;
}

void PostToMainWindow(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) noexcept {
    try {
        std::lock_guard lock(targetLock);
        if (target != nullptr) {
            QCoreApplication::postEvent(target, new MessageEvent({msg, wParam, lParam}));
        }
    } catch (...) {
        // Out of memory for the event: the notification is lost, as a full message queue would lose it.
    }
}

}  // namespace platform
