// The mutex that keeps two refills apart. The time-critical streaming thread shares it with the UI thread,
// whose "Write x" can hold it for a long synthesis: where the system has priority inheritance the holder
// then runs at the waiter's priority, so no thread of middle priority can stretch the wait. Elsewhere it is
// a plain mutex.
#pragma once

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

#if defined(_POSIX_THREAD_PRIO_INHERIT) && _POSIX_THREAD_PRIO_INHERIT > 0
#include <pthread.h>
#define DACSTREAM_REFILL_MUTEX_INHERITS 1
#else
#include <mutex>
#define DACSTREAM_REFILL_MUTEX_INHERITS 0
#endif

namespace platform {

// Lockable (lock, try_lock, unlock), for std::lock_guard and std::unique_lock.
class RefillMutex {
  public:
    // Whether a holder inherits the priority of the threads it blocks.
    static constexpr bool kInheritsPriority = DACSTREAM_REFILL_MUTEX_INHERITS != 0;

    RefillMutex();
    ~RefillMutex();
    RefillMutex(const RefillMutex&) = delete;
    RefillMutex& operator=(const RefillMutex&) = delete;

    void lock() noexcept;
    bool try_lock() noexcept;
    void unlock() noexcept;

  private:
#if DACSTREAM_REFILL_MUTEX_INHERITS
    pthread_mutex_t mutex_;
#else
    std::mutex mutex_;
#endif
};

}  // namespace platform
