/*
 * Supplies a fake drain clock whose counter is a microsecond count that moves only inside Sleep,
 * by 1000 per millisecond asked. Installing it resets both the counter and the sleep count, so
 * ElapsedMicroseconds and Sleeps report only the waiting done since then.
 */
#include "tests/support/fake_drain_clock.h"

#include <atomic>

#include "platform/drain_clock.h"

namespace fake_drain_clock {
namespace {

std::atomic<std::int64_t> now{0};
std::atomic<std::int64_t> sleeps{0};

std::int64_t Counter() { return now.load(); }
std::int64_t Frequency() { return 1000000; }
void Sleep(std::uint32_t milliseconds) {
    now += std::int64_t{milliseconds} * 1000;
    ++sleeps;
}

// A frequency of 1000000 makes one count a microsecond, so three 1 ms sleeps read as 3000.
constexpr platform::DrainClock kFake{Counter, Frequency, Sleep};

}  // namespace

Installed::Installed() {
    now = 0;
    sleeps = 0;
    platform::ReplaceDrainClock(&kFake);
}

Installed::~Installed() { platform::ReplaceDrainClock(nullptr); }

std::int64_t ElapsedMicroseconds() { return now.load(); }
std::int64_t Sleeps() { return sleeps.load(); }

}  // namespace fake_drain_clock
