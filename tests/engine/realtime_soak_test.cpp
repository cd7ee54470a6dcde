// A minute at the top rate in real time with a busy thread on every core beside it. With the real-time
// policy granted the stream must not underrun; without it the figures are only reported.
#include "tests/engine/realtime_soak.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(RealtimeSoakTest, AMinuteAtTheTopRateBesideBusyCores) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const SoakFigures figures = RunRealtimeSoak(std::chrono::seconds(60), cores);
    std::printf("%s\n", SoakLine(figures).c_str());
    EXPECT_GT(figures.wordsClockedOut, 125000ull * 50);
    if (figures.grant.kind != platform::PriorityGrant::RealTime) {
        GTEST_SKIP() << "the real-time policy was refused: " << platform::SchedulingText(figures.grant);
    }
    EXPECT_EQ(figures.underruns, 0u);
}

}  // namespace
