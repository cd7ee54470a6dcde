// The refill mutex excludes a second holder and, on this system, inherits priority.
#include "platform/refill_mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

TEST(RefillMutexTest, ExcludesASecondHolderUntilReleased) {
    platform::RefillMutex mutex;
    bool taken = true;
    {
        std::lock_guard hold(mutex);
        std::thread([&] { taken = mutex.try_lock(); }).join();
        EXPECT_FALSE(taken);
    }
    std::thread([&] {
        taken = mutex.try_lock();
        if (taken) mutex.unlock();
    }).join();
    EXPECT_TRUE(taken);
}

#if defined(__linux__)
TEST(RefillMutexTest, InheritsPriorityOnLinux) { EXPECT_TRUE(platform::RefillMutex::kInheritsPriority); }
#endif

}  // namespace
