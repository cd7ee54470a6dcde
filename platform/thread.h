// The thread class: the mechanics of one worker thread, apart from its work. A derived class overrides
// Execute() only. Created and started in one step by Start(), never from the base constructor (the body's
// virtual call would race the derived constructor). The object outlives its body; the owner waits for
// the body before deleting, which the Owner pointer does by itself. Every body runs on a named thread that
// takes no asynchronous signal, whichever front end started it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/thread_priority.h"
#include "platform/thread_start.h"
#include "platform/x87_precision.h"

namespace platform {

class TPostQueue;

class TThread {
  public:
    struct WaitThenDelete {
        void operator()(TThread* thread) const noexcept {
            thread->WaitFor();
            delete thread;
        }
    };
    template <class T>
    using Owner = std::unique_ptr<T, WaitThenDelete>;

    // The name of a thread whose class gives none as its kThreadName.
    static constexpr const char* kDefaultName = "dacstream";

    // Creates the object and starts its body on a thread named T::kThreadName (else kDefaultName), with
    // the asynchronous signals blocked (see platform/thread_start.h). Throws std::system_error if no thread
    // can be started.
    template <class T, class... Args>
    static Owner<T> Start(Args&&... args) {
        constexpr const char* name = NameOf<T>();
        static_assert(std::char_traits<char>::length(name) <= kThreadNameLength,
                      "a name the system shows whole");
        Owner<T> thread(new T(std::forward<Args>(args)...));
        thread->Launch(name);
        return thread;
    }

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    // Waits for the body, should the owner not have done so.
    virtual ~TThread();

    // Asks the body to end; only the owning (UI) thread calls it.
    void Terminate() noexcept { terminated_.store(true, std::memory_order_release); }
    bool Finished() const noexcept { return finished_.load(std::memory_order_acquire); }
    // Waits until the body has returned (true) or the timeout has passed (false).
    bool WaitFor(std::chrono::nanoseconds timeout);
    void WaitFor();
    // The body's result, its exit code; meaningful once Finished().
    std::int32_t ReturnValue() const noexcept { return returnValue_.load(std::memory_order_acquire); }
    // The text of the exception that left the body (a std::exception's what(), else "unknown
    // exception"), or none if the body returned; meaningful once Finished(), which publishes it.
    const std::optional<std::string>& Exception() const noexcept { return exception_; }
    // The x87 precision the thread started at, in mantissa bits; the body itself always runs at 64.
    std::int32_t PrecisionAtStart() const noexcept {
        return precisionAtStart_.load(std::memory_order_acquire);
    }
    // What the body was granted when it asked for a higher priority.
    PriorityGrant GrantedPriority() const noexcept {
        return grantedPriority_.load(std::memory_order_acquire);
    }

  protected:
    TThread() = default;
    virtual void Execute() = 0;
    bool Terminated() const noexcept { return terminated_.load(std::memory_order_acquire); }
    void SetReturnValue(std::int32_t value) noexcept { returnValue_.store(value, std::memory_order_release); }
    // The queue whose wake-up the thread gives once it has finished, so that a front end sleeping on it
    // sees the end at once (nullptr: none). Set in the constructor; the queue outlives the thread.
    void WakeOnFinish(TPostQueue* queue) noexcept { finishWake_ = queue; }
    // Raises the calling (body's) thread to time-critical priority, as far as the system allows.
    void RaiseToTimeCritical() noexcept;

  private:
    template <class T>
    static constexpr const char* NameOf() {
        if constexpr (requires { T::kThreadName; }) {
            return T::kThreadName;
        } else {
            return kDefaultName;
        }
    }
    void Launch(const char* name);
    void Run() noexcept;
    void RecordException(const char* text) noexcept;

    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    TPostQueue* finishWake_ = nullptr;
    std::atomic<std::int32_t> returnValue_{0};
    // Body only until finished_ is set, read only after: the flag's release and acquire order it.
    std::optional<std::string> exception_;
    std::atomic<PriorityGrant> grantedPriority_{};
    static_assert(std::atomic<PriorityGrant>::is_always_lock_free, "published from the body without a lock");
    std::atomic<std::int32_t> precisionAtStart_{0};
    std::mutex finishLock_;
    std::condition_variable finishChanged_;  // with finishLock_, signals finished_
    std::once_flag joined_;
    std::thread thread_;
};

}  // namespace platform
