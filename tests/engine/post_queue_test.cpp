// A stream's own post queue: its sink, and the wake-up of a consumer that sleeps while nothing is posted.
#include "platform/post_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Sink final : platform::MessageSink {
    void Post(const platform::TMessage& message) noexcept override { got.push_back(message.LParam); }
    std::vector<std::intptr_t> got;
};

TEST(PostQueueTest, WakesItsConsumerOnlyWhenItTurnsNonEmpty) {
    platform::TPostQueue queue;
    Sink sink;
    queue.SetSink(&sink);
    int wakes = 0;
    queue.SetWakeHook([](void* context) noexcept { ++*static_cast<int*>(context); }, &wakes);
    const struct {
        int posts;
        int wakes;  // after the posts, before the delivery
    } rounds[] = {{3, 1}, {1, 2}, {0, 2}, {2, 3}};
    std::intptr_t next = 0;
    for (const auto& round : rounds) {
        for (int i = 0; i < round.posts; ++i) queue.Post(1, 0, next++);
        EXPECT_EQ(wakes, round.wakes);
        EXPECT_EQ(queue.Deliver(), static_cast<std::size_t>(round.posts));
    }
    std::vector<std::intptr_t> expected(static_cast<std::size_t>(next));
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::intptr_t>(i);
    EXPECT_EQ(sink.got, expected) << "in the order posted";
    queue.SetSink(nullptr);
}

// Two streams' queues never mix: each sink gets its own stream's posts.
TEST(PostQueueTest, EachQueueDeliversOnlyItsOwnPosts) {
    platform::TPostQueue a, b;
    Sink sinkA, sinkB;
    a.SetSink(&sinkA);
    b.SetSink(&sinkB);
    a.Post(1, 0, 10);
    b.Post(1, 0, 20);
    a.Post(1, 0, 11);
    EXPECT_EQ(b.Deliver(), 1u);
    EXPECT_EQ(a.Deliver(), 2u);
    EXPECT_EQ(sinkA.got, (std::vector<std::intptr_t>{10, 11}));
    EXPECT_EQ(sinkB.got, (std::vector<std::intptr_t>{20}));
}

}  // namespace
