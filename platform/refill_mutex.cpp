#include "platform/refill_mutex.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

#if DACSTREAM_REFILL_MUTEX_INHERITS

namespace {

// A failure here is a broken system or a misuse (a relock, an unlock by another thread): say so and stop
// rather than let two refills interleave.
void Check(int error, const char* what) noexcept {
    if (error == 0) return;
    std::fprintf(stderr, "dacstream: refill mutex: %s failed with error %d\n", what, error);
    std::abort();
}

}  // namespace

RefillMutex::RefillMutex() {
    pthread_mutexattr_t attributes;
    Check(pthread_mutexattr_init(&attributes), "pthread_mutexattr_init");
    Check(pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT), "pthread_mutexattr_setprotocol");
    Check(pthread_mutex_init(&mutex_, &attributes), "pthread_mutex_init");
    pthread_mutexattr_destroy(&attributes);
}

RefillMutex::~RefillMutex() { pthread_mutex_destroy(&mutex_); }

void RefillMutex::lock() noexcept { Check(pthread_mutex_lock(&mutex_), "pthread_mutex_lock"); }

bool RefillMutex::try_lock() noexcept { return pthread_mutex_trylock(&mutex_) == 0; }

void RefillMutex::unlock() noexcept { Check(pthread_mutex_unlock(&mutex_), "pthread_mutex_unlock"); }

#else

RefillMutex::RefillMutex() = default;
RefillMutex::~RefillMutex() = default;
void RefillMutex::lock() noexcept { mutex_.lock(); }
bool RefillMutex::try_lock() noexcept { return mutex_.try_lock(); }
void RefillMutex::unlock() noexcept { mutex_.unlock(); }

#endif

}  // namespace platform
