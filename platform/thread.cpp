#include "platform/thread.h"

#include <exception>

#include "platform/post_queue.h"

namespace platform {

TThread::~TThread() { WaitFor(); }

void TThread::Launch(const char* name) {
    thread_ = StartNamedThread(name, [this] { Run(); });
}

void TThread::Run() noexcept {
    // Windows starts threads at 53-bit precision, which would round the synthesis like a double.
    precisionAtStart_.store(EnsureExtendedPrecision(), std::memory_order_release);
    // An exception that leaves the body ends the thread; its text is kept as the way it ended, apart from
    // the result, which is a driver's code or the stop request's.
    try {
        Execute();
    } catch (const std::exception& error) {
        RecordException(error.what());
    } catch (...) {
        RecordException("unknown exception");
    }
    {
        std::lock_guard lock(finishLock_);
        finished_.store(true, std::memory_order_release);
    }
    finishChanged_.notify_all();
    if (finishWake_ != nullptr) finishWake_->Nudge();
}

void TThread::RecordException(const char* text) noexcept {
    try {
        exception_.emplace(text);
    } catch (...) {
        // No memory for the text: the likeliest cause, in a string short enough to need none.
        exception_.emplace("std::bad_alloc");
    }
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
