// Runs a handler on the calling thread's event loop whenever the post queue's wake-up is ready.
#pragma once

#include <functional>

class QObject;

namespace platform {

// A child of parent that calls onReady from parent's event loop each time the wake-up
// (PostedWakeHandle) becomes ready; onReady must take it (DeliverPosted does). Deleting it stops the calls.
QObject* WatchPostedWake(QObject* parent, std::function<void()> onReady);

}  // namespace platform
