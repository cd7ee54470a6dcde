#include "platform/posted_wake_qt.h"

#include <windows.h>

#include <QWinEventNotifier>

#include "platform/window_message.h"

namespace platform {

// The event object is set: a notifier on the handle, which the loop's own wait includes.
QObject* WatchPostedWake(QObject* parent, std::function<void()> onReady) {
    auto* notifier = new QWinEventNotifier(reinterpret_cast<HANDLE>(PostedWakeHandle()), parent);
    QObject::connect(notifier, &QWinEventNotifier::activated, notifier,
                     [onReady = std::move(onReady)] { onReady(); });
    return notifier;
}

}  // namespace platform
