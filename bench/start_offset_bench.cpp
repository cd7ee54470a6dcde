// How close together two boards' clocks start: the time between their divisor writes over many starts,
// started together (the session's StartTogether) beside a baseline of two ordinary starts made one after
// another. The virtual boards stand in manual time, so that nothing but the starts costs time; the drain
// runs on the fake drain clock. Prints p50, p99 and max in microseconds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "session/session_stream.h"
#include "tests/support/board_log.h"
#include "tests/support/fake_drain_clock.h"
#include "tests/support/virtual_boards.h"

namespace {

struct Figures {
    double p50 = 0, p99 = 0, max = 0;
};

Figures Quantiles(std::vector<double> offsets) {
    std::sort(offsets.begin(), offsets.end());
    const auto at = [&](double q) {
        const auto rank = static_cast<std::size_t>(q * static_cast<double>(offsets.size() - 1) + 0.5);
        return offsets[rank];
    };
    return {at(0.5), at(0.99), offsets.back()};
}

// Until both streams' threads wait on their interrupts: the clocks run.
void AwaitClocks(session::Stream& a, session::Stream& b) {
    Eventually([&] { return a.Live().Clock.Started && b.Live().Clock.Started; });
    KVX_AwaitWaiter(0, 20000);
    KVX_AwaitWaiter(1, 20000);
}

double OffsetUs(session::Stream& a, session::Stream& b) {
    return static_cast<double>(b.Live().Clock.StartNs - a.Live().Clock.StartNs) / 1000;
}

}  // namespace

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::atoi(argv[1]) : 1000;
    fake_drain_clock::Installed drainClock;
    if (virtual_boards::Configure({.boards = 2}) != 0) return 1;
    const session::CosineSource cosine{16384, virtual_boards::kSampleRate, 256};
    session::Stream a, b;
    session::Stream* streams[] = {&a, &b};
    const std::int64_t boards[] = {0, 1};
    const session::WordSource sources[] = {cosine, cosine};
    std::vector<double> together, oneAfterAnother;
    for (int i = 0; i < starts; ++i) {
        // Alternately, so that a busy moment of the machine falls on both alike.
        session::StartTogether(streams, boards, sources);
        AwaitClocks(a, b);
        together.push_back(OffsetUs(a, b));
        session::StopTogether(streams);

        a.Start(0, cosine);
        b.Start(1, cosine);
        AwaitClocks(a, b);
        oneAfterAnother.push_back(OffsetUs(a, b));
        session::StopTogether(streams);
        KVX_ClearLog(0);
        KVX_ClearLog(1);
    }
    const Figures t = Quantiles(together), o = Quantiles(oneAfterAnother);
    std::printf("Clock start offset between two boards' divisor writes, us, over %d starts\n", starts);
    std::printf("%-30s %10s %10s %10s\n", "", "p50", "p99", "max");
    std::printf("%-30s %10.3f %10.3f %10.3f\n", "started together", t.p50, t.p99, t.max);
    std::printf("%-30s %10.3f %10.3f %10.3f\n", "baseline: one after another", o.p50, o.p99, o.max);
    return 0;
}
