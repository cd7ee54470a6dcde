#include "platform/thread.h"

namespace platform {

TThread::~TThread() { WaitFor(); }

void TThread::Launch() { thread_ = std::thread(&TThread::Run, this); }

void TThread::Run() noexcept {
    // Windows starts threads at 53-bit precision, which would round the synthesis like a double.
    precisionAtStart_.store(EnsureExtendedPrecision(), std::memory_order_release);
    try {
        Execute();
    } catch (...) {
        // An exception that leaves the body ends the thread silently.
    }
    {
        std::lock_guard lock(finishLock_);
        finished_.store(true, std::memory_order_release);
    }
    finishChanged_.notify_all();
}

bool TThread::WaitFor(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(finishLock_);
    return finishChanged_.wait_for(lock, timeout, [this] { return Finished(); });
}

void TThread::WaitFor() {
    std::call_once(joined_, [this] {
        if (thread_.joinable()) thread_.join();
    });
}

void TThread::RaiseToTimeCritical() noexcept {
    grantedPriority_.store(RaiseCurrentThreadToTimeCritical(), std::memory_order_release);
}

}  // namespace platform
