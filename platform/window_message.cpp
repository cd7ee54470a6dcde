#include "platform/window_message.h"

#include <array>
#include <atomic>
#include <mutex>

#include "platform/wake_signal.h"

namespace platform {
namespace {

// A bounded queue for many producers and one consumer at a time: each slot's sequence number says whether
// it is free for the post at a position or holds that post for the consumer, so a post claims a position
// with one compare-and-swap and never waits for the consumer (the bounded queue of D. Vyukov).
class PostQueue {
  public:
    PostQueue() {
        // Every slot written here, at program start: no post touches a fresh page.
        for (std::size_t i = 0; i < slots_.size(); ++i)
            slots_[i].sequence.store(i, std::memory_order_relaxed);
    }

    bool push(const TMessage& message) noexcept {
        std::size_t position = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Slot& slot = slots_[position & kMask];
            const std::size_t sequence = slot.sequence.load(std::memory_order_acquire);
            const auto lead = static_cast<std::ptrdiff_t>(sequence - position);
            if (lead == 0) {
                if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    slot.message = message;
                    slot.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            } else if (lead < 0) {
                return false;  // full: the consumer has not yet freed this slot
            } else {
                position = tail_.load(std::memory_order_relaxed);
            }
        }
    }

    // Consumer only (under the delivery lock).
    bool pop(TMessage& message) noexcept {
        Slot& slot = slots_[head_ & kMask];
        if (slot.sequence.load(std::memory_order_acquire) != head_ + 1) return false;
        message = slot.message;
        slot.sequence.store(head_ + kPostQueueLength, std::memory_order_release);
        ++head_;
        return true;
    }

  private:
    static_assert((kPostQueueLength & (kPostQueueLength - 1)) == 0, "a power of two");
    static constexpr std::size_t kMask = kPostQueueLength - 1;
    struct Slot {
        std::atomic<std::size_t> sequence;
        TMessage message;  // written by its post before the sequence's release, read after its acquire
    };
    std::array<Slot, kPostQueueLength> slots_;
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::size_t head_ = 0;  // guarded by deliveryLock
};

PostQueue queue;
std::atomic<std::uint64_t> dropped{0};
// The deliverer's wake-up. wakeGiven is set by the post that gives it and cleared by each delivery, so
// that only the first post after a delivery makes the system call. Made on first use, which may be another
// file's static initializer, and at the latest by this file's own (so never by a post on the streaming
// thread); never destroyed, so a thread that posts while the program exits writes to no closed handle.
TWakeSignal& Wake() {
    static TWakeSignal* const wake = new TWakeSignal;
    return *wake;
}
[[maybe_unused]] TWakeSignal& wakeMadeAtStart = Wake();
std::atomic<bool> wakeGiven{false};
// Taken by delivering threads only, never by a post.
std::mutex deliveryLock;
MessageSink* installed = nullptr;  // guarded by deliveryLock

std::size_t DeliverLocked() {
    // In this order: a post whose flag exchange comes after ours gives a new wake-up, after our Clear; one
    // whose exchange came before ours is seen by the pops below (the exchanges order them).
    Wake().Clear();
    wakeGiven.exchange(false, std::memory_order_acq_rel);
    std::size_t delivered = 0;
    TMessage message;
    while (queue.pop(message)) {
        ++delivered;
        if (installed != nullptr) installed->Post(message);
    }
    return delivered;
}

}  // namespace

void SetMessageSink(MessageSink* sink) {
    std::lock_guard lock(deliveryLock);
    DeliverLocked();
    installed = sink;
}

void PostToMainWindow(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) noexcept {
    if (!queue.push({msg, wParam, lParam})) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (!wakeGiven.exchange(true, std::memory_order_acq_rel)) Wake().Signal();
}

std::size_t DeliverPosted() {
    std::lock_guard lock(deliveryLock);
    return DeliverLocked();
}

std::intptr_t PostedWakeHandle() noexcept { return Wake().NativeHandle(); }

bool AwaitPosted(std::chrono::milliseconds timeout) noexcept { return Wake().Wait(timeout); }

std::uint64_t DroppedPosts() noexcept { return dropped.load(std::memory_order_relaxed); }

}  // namespace platform
