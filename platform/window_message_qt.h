// The Qt half of posting to the main window: messages travel as custom events.
#pragma once

#include <QEvent>

#include "platform/window_message.h"

class QObject;

namespace platform {

// A message number maps to the Qt event type at the same offset from Qt's user event base.
constexpr QEvent::Type MessageEventType(std::uint32_t msg) {
    return static_cast<QEvent::Type>(QEvent::User + static_cast<int>(msg - kUserMessageBase));
}

class MessageEvent final : public QEvent {
  public:
    explicit MessageEvent(const TMessage& message)
        : QEvent(MessageEventType(message.Msg)), Message(message) {}
    const TMessage Message;
};

// Installs the sink that makes window the receiver of posted messages (nullptr: none), delivered on the
// window's thread when the queue's wake-up says something was posted, so the window sleeps while nothing
// is. A window that unregisters itself before it is destroyed never receives a post afterwards.
void SetMainWindow(QObject* window);

}  // namespace platform
