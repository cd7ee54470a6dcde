#include "platform/post_queue.h"

namespace platform {

// A bounded queue for many producers and one consumer at a time: each slot's sequence number says whether
// it is free for the post at a position or holds that post for the consumer, so a post claims a position
// with one compare-and-swap and never waits for the consumer (the bounded queue of D. Vyukov).
TPostQueue::TPostQueue() {
    // Every slot written here, before the stream: no post touches a fresh page.
    for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i].sequence.store(i, std::memory_order_relaxed);
}

bool TPostQueue::Push(const TMessage& message) noexcept {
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

bool TPostQueue::Pop(TMessage& message) noexcept {
    Slot& slot = slots_[head_ & kMask];
    if (slot.sequence.load(std::memory_order_acquire) != head_ + 1) return false;
    message = slot.message;
    slot.sequence.store(head_ + kPostQueueLength, std::memory_order_release);
    ++head_;
    return true;
}

void TPostQueue::Post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) noexcept {
    if (!Push({msg, wParam, lParam})) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (pending_.fetch_add(1, std::memory_order_acq_rel) != 0) return;
    wake_.Signal();
    const WakeHook hook = wakeHook_.load(std::memory_order_acquire);
    if (hook != nullptr) hook(wakeContext_.load(std::memory_order_relaxed));
}

std::size_t TPostQueue::DeliverLocked() {
    // Cleared before the pops: a post that the pops miss raised the count from 0 after them (each pop
    // lowers it as it takes its post), so it gives the wake-up again, after this Clear.
    wake_.Clear();
    std::size_t delivered = 0;
    TMessage message;
    while (Pop(message)) {
        ++delivered;
        pending_.fetch_sub(1, std::memory_order_acq_rel);
        if (installed_ != nullptr) installed_->Post(message);
    }
    return delivered;
}

void TPostQueue::SetSink(MessageSink* sink) {
    std::lock_guard lock(deliveryLock_);
    DeliverLocked();
    installed_ = sink;
}

std::size_t TPostQueue::Deliver() {
    std::lock_guard lock(deliveryLock_);
    return DeliverLocked();
}

void TPostQueue::SetWakeHook(WakeHook hook, void* context) noexcept {
    wakeContext_.store(context, std::memory_order_relaxed);
    wakeHook_.store(hook, std::memory_order_release);
}

TPostQueue& MainWindowQueue() {
    // Built at first use and never destroyed: a thread may still post while the program's statics go.
    // Its first use comes before any stream: the front end installs its sink first.
    static TPostQueue* queue = new TPostQueue;
    return *queue;
}

}  // namespace platform
