#include "platform/window_message_qt.h"

#include <QCoreApplication>

#include "platform/posted_wake_qt.h"

namespace platform {
namespace {

// Delivers posts as events to the window's queue, on the UI thread.
class WindowSink final : public MessageSink {
  public:
    // Changed only while the sink is not installed, so no delivery reads it meanwhile.
    QObject* target = nullptr;

    void Post(const TMessage& message) noexcept override {
        try {
            QCoreApplication::postEvent(target, new MessageEvent(message));
        } catch (...) {
            // Out of memory for the event: the notification is lost, as a full message queue would lose it.
        }
    }
};

WindowSink windowSink;
// UI thread only: takes the posts to the window's queue when woken, a child of the window.
QObject* deliveryWatch = nullptr;

}  // namespace

void SetMainWindow(QObject* window) {
    delete deliveryWatch;
    deliveryWatch = nullptr;
    SetMessageSink(nullptr);
    if (window == nullptr) return;
    windowSink.target = window;
    SetMessageSink(&windowSink);
    deliveryWatch = WatchPostedWake(window, [] { DeliverPosted(); });
}

}  // namespace platform
