#include "platform/posted_wake_qt.h"

#include <QSocketNotifier>

#include "platform/window_message.h"

namespace platform {

// The eventfd reads as ready: a read notifier on it.
QObject* WatchPostedWake(QObject* parent, std::function<void()> onReady) {
    auto* notifier =
        new QSocketNotifier(static_cast<qintptr>(PostedWakeHandle()), QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [onReady = std::move(onReady)] { onReady(); });
    return notifier;
}

}  // namespace platform
