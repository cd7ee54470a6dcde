// The player's ring, both implementations: words come out in order, whole, however the two sides' calls
// fall, with one thread on each side.
#include "stream/sample_ring.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace {

// Empty fixture: each typed test below runs once for every ring type listed in Rings.
template <class Ring>
class SampleRingTest : public ::testing::Test {};

#if defined(DACSTREAM_HAVE_BOOST_LOCKFREE)
using Rings = ::testing::Types<samples::TOwnSampleRing, samples::TBoostSampleRing>;
#else
using Rings = ::testing::Types<samples::TOwnSampleRing>;
#endif
TYPED_TEST_SUITE(SampleRingTest, Rings);

TYPED_TEST(SampleRingTest, TakesWhatFitsAndGivesWhatIsThereInOrderAcrossTheWrap) {
    // Capacity may come out larger than the 5 asked for; the test reads it back and only checks
    // that it is at least 5.
    TypeParam ring(5);
    const std::size_t capacity = ring.Capacity();
    ASSERT_GE(capacity, 5u);
    std::vector<std::uint32_t> in(capacity + 3);
    std::iota(in.begin(), in.end(), 100u);
    // Pushing capacity + 3 words stores only the first capacity words and returns that count.
    EXPECT_EQ(ring.Push(in.data(), in.size()), capacity) << "no more than the capacity";
    EXPECT_EQ(ring.WriteAvailable(), 0u);
    EXPECT_EQ(ring.ReadAvailable(), capacity);
    std::vector<std::uint32_t> out(capacity + 3);
    EXPECT_EQ(ring.Pop(out.data(), 3), 3u);
    EXPECT_EQ(std::vector<std::uint32_t>(out.begin(), out.begin() + 3),
              std::vector<std::uint32_t>(in.begin(), in.begin() + 3));
    // Across the end of the memory.
    EXPECT_EQ(ring.Push(in.data() + capacity, 3), 3u);
    // After three pops and three pushes the ring again holds capacity words, in[3] to in[capacity
    // + 2], and the last three sit across the end of the memory.
    EXPECT_EQ(ring.Pop(out.data(), out.size()), capacity);
    EXPECT_EQ(std::vector<std::uint32_t>(out.begin(), out.begin() + capacity),
              std::vector<std::uint32_t>(in.begin() + 3, in.end()));
    EXPECT_EQ(ring.Pop(out.data(), 1), 0u) << "empty";
}

TYPED_TEST(SampleRingTest, OneProducerAndOneConsumerMoveEveryWordOnceInOrder) {
    TypeParam ring(1000);
    constexpr std::uint32_t kWords = 2'000'000;
    std::thread producer([&] {
        std::vector<std::uint32_t> block(333);
        for (std::uint32_t next = 0; next < kWords;) {
            const std::size_t n = std::min<std::size_t>(block.size(), kWords - next);
            for (std::size_t i = 0; i < n; ++i) block[i] = next + static_cast<std::uint32_t>(i);
            // Push can take fewer words than offered while the ring is full, so the producer
            // retries with the rest until the whole block is in.
            std::size_t pushed = 0;
            while (pushed < n) pushed += ring.Push(block.data() + pushed, n - pushed);
            next += static_cast<std::uint32_t>(n);
        }
    });
    std::vector<std::uint32_t> block(517);
    std::uint32_t expected = 0;
    bool inOrder = true;
    while (expected < kWords) {
        // The request size varies with the count so far, from 511 to 517 (expected 10 asks for 517
        // - 3 = 514), so pops fall at shifting places against the producer's 333-word blocks.
        const std::size_t n = ring.Pop(block.data(), block.size() - expected % 7);
        // One word out of order clears inOrder for good.
        for (std::size_t i = 0; i < n; ++i) inOrder &= block[i] == expected++;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.ReadAvailable(), 0u);
}

}  // namespace
