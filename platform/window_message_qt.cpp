#include "platform/window_message_qt.h"

#include <QCoreApplication>

namespace platform {
namespace {

// Delivers posts as events to the window's queue.
class WindowSink final : public MessageSink {
  public:
    // Changed only while the sink is not installed, so no post reads it meanwhile.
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

}  // namespace

void SetMainWindow(QObject* window) {
    SetMessageSink(nullptr);
    if (window == nullptr) return;
    windowSink.target = window;
    SetMessageSink(&windowSink);
}

}  // namespace platform
