// The one JSON line that each stream of the clean-rate ladder prints (bench/clean_rate.sh), whichever
// build streamed it: the run's settings, its dry wake-ups and the board's underruns, and where each
// wake-up's time went, from the probe's bursts (stream_probe.h).
#pragma once

#include <cstdint>

namespace clean_rate {

struct TRun {
    const char* source = "";
    std::uint32_t fifoWords = 0;
    std::uint32_t divisor = 0;
    double rate = 0;  // words per second
    double seconds = 0;
    int realtimeLevel = 0;  // the streaming thread's SCHED_FIFO priority, 0 without one
    long long dryWakeups = 0;
    unsigned long long underruns = 0;
    long long inputUnderruns = 0;  // the player's refills that found its ring short
    long preemptions = -1;         // the streaming thread's involuntary context switches in the run
    long minorFaults = -1;         // its minor page faults in the run
};

// Waits until the probe knows the streaming thread, lets the stream run for seconds, and sets run's
// preemptions, minor faults and the board's underruns from that time.
void Watch(double seconds, TRun& run);

// Prints the line, with the quantiles of the probe's bursts; call after the streaming thread has ended.
void Print(const TRun& run);

}  // namespace clean_rate
