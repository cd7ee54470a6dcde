// Watches the streaming thread from outside the engine: the benchmark executable is linked with
// --wrap for PIO_WaitForIRQ, PIO_OUTS32 and PIO_In32, so the engine's calls pass through these wrappers
// on their way to the driver library. Nothing of this is in the program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <vector>

namespace stream_probe {

struct Burst {
    double refillLatency;      // seconds from the return of PIO_WaitForIRQ to the return of the last refill
    std::uint32_t fillAtWake;  // the first fill count the thread read after the wait
    double firstWriteDelay;    // seconds from the return of the wait to the call of the first refill write
    // The fill count the probe itself read as the wait returned, when asked to (else UINT32_MAX): how far
    // past the crossing the board let the wait return.
    std::uint32_t fillAtReturn;
    double firstReadDelay;  // seconds from the return of the wait to the return of the first fill read
};

// Clears what was recorded and makes room for limit bursts; call before the stream starts. With
// readAtReturn, the probe reads the fill count itself as each wait returns (one access more per wake-up).
void Reset(std::size_t limit, bool readAtReturn = false);
// The streaming thread's CPU clock, once it has entered its first interrupt wait (false before).
bool WorkerClock(clockid_t& clock);
// Its kernel thread id, known from the same moment (taken once, before the first wait).
pid_t WorkerTid();
// Its minor page faults so far, read from /proc/self/task/<tid>/stat by the calling thread.
long WorkerMinorFaults();
// Its involuntary context switches so far (preemptions), from /proc/self/task/<tid>/status; -1 if unknown.
long WorkerPreemptions();
// What was recorded; call after the streaming thread has ended.
const std::vector<Burst>& Bursts();

}  // namespace stream_probe
