#include "platform/window_message_qt.h"

#include <QCoreApplication>
#include <QTimer>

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
// UI thread only: takes the posts to the window's queue, a child of the window.
QTimer* deliveryTimer = nullptr;

}  // namespace

void SetMainWindow(QObject* window) {
    delete deliveryTimer;
    deliveryTimer = nullptr;
    SetMessageSink(nullptr);
    if (window == nullptr) return;
    windowSink.target = window;
    SetMessageSink(&windowSink);
    deliveryTimer = new QTimer(window);
    QObject::connect(deliveryTimer, &QTimer::timeout, [] { DeliverPosted(); });
    deliveryTimer->start(kDeliveryPeriod);
}

}  // namespace platform
