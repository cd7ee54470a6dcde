// Posting notifications to the main window, without Qt types, from any thread. A post goes into a
// lock-free queue and returns at once, with no lock and no allocation, so the streaming thread never waits
// for the front end. Each front end installs the sink that receives the messages and delivers them on its
// own thread: the window when the queue's wake-up tells it that something was posted, the command-line
// tool from its watch loop. Nothing wakes a deliverer while nothing is posted.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform {

// Window message numbers of the application start here (the platform's user range).
inline constexpr std::uint32_t kUserMessageBase = 0x400;

struct TMessage {
    std::uint32_t Msg;
    std::uintptr_t WParam;
    std::intptr_t LParam;
};

// Where posted messages go. Post is called by DeliverPosted, on the delivering thread, one call at a time.
class MessageSink {
  public:
    virtual void Post(const TMessage& message) noexcept = 0;

  protected:
    ~MessageSink() = default;
};

// How many posts the queue holds until they are delivered; a post to a full queue is dropped and counted.
inline constexpr std::size_t kPostQueueLength = 4096;

// Delivers what was posted so far to the sink installed until now, then makes sink the receiver of every
// later delivery (nullptr: none). A sink removed this way never receives a message afterwards.
void SetMessageSink(MessageSink* sink);

// Queues the message and returns at once; DeliverPosted hands it to the installed sink in the order
// posted. Safe from any thread; lock-free. A message delivered while no sink is installed is dropped.
// The first post after a delivery gives the queue's wake-up (one system call); later ones give nothing.
void PostToMainWindow(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) noexcept;

// Hands every message posted so far to the installed sink, in the order posted, on the calling thread;
// returns how many it took from the queue. Callers take turns (a lock the posting threads never touch).
// It takes the wake-up first, so a post that comes during the delivery gives it again.
std::size_t DeliverPosted();

// The queue's wake-up, ready from the first post after a delivery until the next DeliverPosted (it may
// also be ready with nothing left to deliver, when a delivery took a post before its wake-up was given).
// What an event loop watches: see TWakeSignal::NativeHandle.
std::intptr_t PostedWakeHandle() noexcept;

// For a delivering thread: blocks until something may have been posted since the last DeliverPosted, or
// until timeout has passed; answers whether it was woken.
bool AwaitPosted(std::chrono::milliseconds timeout) noexcept;

// Posts dropped because the queue was full, since the program began.
std::uint64_t DroppedPosts() noexcept;

}  // namespace platform
