// The post queue's wake-up: ready from the first post after a delivery, taken by the delivery, never lost
// when posts and deliveries cross on two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/wake_signal.h"
#include "platform/window_message.h"
#include "stream/notifications.h"
#include "tests/support/recording_window.h"

namespace {

using std::chrono::milliseconds;

TEST(PostedWakeTest, ReadyFromTheFirstPostUntilTheDelivery) {
    platform::DeliverPosted();
    EXPECT_FALSE(platform::AwaitPosted(milliseconds(0))) << "nothing posted since the delivery";
    platform::PostToMainWindow(WM_DACOUTCOUNT, 0, 0);
    EXPECT_TRUE(platform::AwaitPosted(milliseconds(0)));
    platform::PostToMainWindow(WM_DACOUTCOUNT, 0, 0);
    EXPECT_TRUE(platform::AwaitPosted(milliseconds(0))) << "a wait does not take the wake-up";
    EXPECT_EQ(platform::DeliverPosted(), 2u);
    EXPECT_FALSE(platform::AwaitPosted(milliseconds(0)));
    EXPECT_EQ(platform::DeliverPosted(), 0u);
    EXPECT_FALSE(platform::AwaitPosted(milliseconds(0))) << "an empty delivery gives nothing";
}

// A deliverer that only sleeps on the wake-up between deliveries gets every post, in order, and is never
// left asleep with something posted: each wait is woken well before its hang guard.
TEST(PostedWakeTest, DelivererSleepingOnItMissesNoPost) {
    recording_window::Clear();
    constexpr std::int64_t kPosts = 20000;
    std::atomic<std::int64_t> got{0};
    std::thread poster([&got] {
        for (std::int64_t i = 0; i < kPosts; ++i) {
            // Never more than half a queue ahead, so that no post is dropped; a pause now and then, so
            // that the deliverer often finds the queue empty and sleeps.
            while (i - got.load() >= std::int64_t{platform::kPostQueueLength / 2}) std::this_thread::yield();
            if (i % 64 == 0) std::this_thread::yield();
            platform::PostToMainWindow(WM_DACOUTCOUNT, 0, static_cast<std::intptr_t>(i));
        }
    });
    bool stalled = false;
    while (got.load() < kPosts && !stalled) {
        stalled = !platform::AwaitPosted(milliseconds(10000));
        got.store(static_cast<std::int64_t>(recording_window::Count()));
    }
    poster.join();
    const auto posted = recording_window::Posted();
    EXPECT_FALSE(stalled) << "a wait outlived its hang guard with " << got.load() << " of " << kPosts;
    ASSERT_EQ(posted.size(), static_cast<std::size_t>(kPosts));
    for (std::int64_t i = 0; i < kPosts; ++i) ASSERT_EQ(posted[static_cast<std::size_t>(i)].LParam, i);
    recording_window::Clear();
}

// The primitive itself: signals before a clear count as one, a clear takes them, a wait leaves them.
TEST(WakeSignalTest, SignalsUntilCleared) {
    platform::TWakeSignal wake;
    EXPECT_FALSE(wake.Wait(milliseconds(0)));
    wake.Signal();
    wake.Signal();
    EXPECT_TRUE(wake.Wait(milliseconds(0)));
    EXPECT_TRUE(wake.Wait(milliseconds(0)));
    wake.Clear();
    EXPECT_FALSE(wake.Wait(milliseconds(0)));
    std::thread other([&] { wake.Signal(); });
    EXPECT_TRUE(wake.Wait(milliseconds(10000)));
    other.join();
}

}  // namespace
