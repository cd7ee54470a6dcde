// One queue of posted notifications with the sink that receives them: the main window has one, and so
// does every stream that a front end other than the window runs. A post returns at once, with no lock and
// no allocation, so the streaming thread never waits for the front end; the front end delivers the posts
// to its sink, on its own thread, when the queue's wake-up says that something was posted. Only a post
// that finds the queue empty gives the wake-up (one system call), so a deliverer sleeps while nothing is
// posted and is woken once for a burst.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/wake_signal.h"
#include "platform/window_message.h"

namespace platform {

class TPostQueue {
  public:
    // Called on the posting thread by a post that found the queue empty, with the context given: for a
    // front end that sleeps while nothing is posted. It must neither block nor allocate (a write to an
    // eventfd or a semaphore's post), as the streaming thread posts.
    using WakeHook = void (*)(void* context) noexcept;

    // Throws std::system_error if the system has no handle for the wake-up.
    TPostQueue();
    TPostQueue(const TPostQueue&) = delete;
    TPostQueue& operator=(const TPostQueue&) = delete;

    // Queues the message and returns at once; a post to a full queue is dropped and counted. Any thread.
    void Post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) noexcept;

    // Delivers what was posted so far to the sink installed until now, then makes sink the receiver of
    // every later delivery (nullptr: none). A sink removed this way never receives a message afterwards.
    void SetSink(MessageSink* sink);
    // Hands every message posted so far to the installed sink, in the order posted, on the calling thread;
    // returns how many it took from the queue. Callers take turns (a lock the posting threads never touch).
    // It takes the wake-up first, so a post that comes during the delivery gives it again.
    std::size_t Deliver();
    // Posts dropped because the queue was full.
    std::uint64_t Dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

    // Installs the wake hook (nullptr: none); before the posts it should see begin.
    void SetWakeHook(WakeHook hook, void* context) noexcept;

    // The wake-up: ready from the first post after a delivery until the next Deliver (it may also be ready
    // with nothing left to deliver, when a delivery took a post before its wake-up was given). What an
    // event loop watches: see TWakeSignal::NativeHandle.
    std::intptr_t WakeHandle() const noexcept { return wake_.NativeHandle(); }
    // For a delivering thread: blocks until something may have been posted since the last Deliver, or
    // Nudge was called, or timeout has passed; answers whether it was woken.
    bool Await(std::chrono::milliseconds timeout) noexcept { return wake_.Wait(timeout); }
    // Gives the wake-up with nothing posted: how a front end ends its deliverer's wait to stop it.
    void Nudge() noexcept { wake_.Signal(); }

  private:
    bool Push(const TMessage& message) noexcept;
    bool Pop(TMessage& message) noexcept;  // under deliveryLock_
    std::size_t DeliverLocked();

    static_assert((kPostQueueLength & (kPostQueueLength - 1)) == 0, "a power of two");
    static constexpr std::size_t kMask = kPostQueueLength - 1;
    struct Slot {
        std::atomic<std::size_t> sequence;
        TMessage message;  // written by its post before the sequence's release, read after its acquire
    };
    std::array<Slot, kPostQueueLength> slots_;
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::size_t head_ = 0;  // guarded by deliveryLock_
    // Posts not yet taken: a post that raises it from 0 gives the wake-up and calls the wake hook. It may dip
    // below 0 while a post's message is taken before its count is raised; that post then wakes nobody, and
    // needs not.
    std::atomic<std::int64_t> pending_{0};
    std::atomic<WakeHook> wakeHook_{nullptr};
    std::atomic<void*> wakeContext_{nullptr};
    std::atomic<std::uint64_t> dropped_{0};
    TWakeSignal wake_;
    std::mutex deliveryLock_;           // taken by delivering threads only, never by a post
    MessageSink* installed_ = nullptr;  // guarded by deliveryLock_
};

// The main window's queue: the one that PostToMainWindow posts to.
TPostQueue& MainWindowQueue();

}  // namespace platform
