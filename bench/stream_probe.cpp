/*
 * Intercepts three driver calls, each forwarded to the real library, and times the streaming
 * thread's refills from them. The first interrupt wait marks its calling thread as the worker.
 * Each wait stamps its wake-up time and, when asked, reads the fill count. The first FIFO read and
 * the writes after a wake are timed against that stamp. The next wait then turns the finished
 * cycle into a Burst. Reset must run before streaming starts, and Bursts must only be read after
 * the worker has been joined.
 */
#include "bench/stream_probe.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/dac_registers.h"
#include "board/korvex.h"

extern "C" {
// The linker binds the __real_ names to the driver library and routes the program's calls to the
// __wrap_ names.
std::int32_t __real_PIO_WaitForIRQ(std::int64_t board, std::uint32_t reserved);
std::int32_t __real_PIO_OUTS32(std::int64_t board, std::uint32_t offset, std::uint32_t count,
                               const std::uint32_t* words);
std::uint32_t __real_PIO_In32(std::int64_t board, std::uint32_t offset);
std::int32_t __wrap_PIO_WaitForIRQ(std::int64_t board, std::uint32_t reserved);
std::int32_t __wrap_PIO_OUTS32(std::int64_t board, std::uint32_t offset, std::uint32_t count,
                               const std::uint32_t* words);
std::uint32_t __wrap_PIO_In32(std::int64_t board, std::uint32_t offset);
}

namespace {

// Monotonic seconds, so burst intervals cannot be distorted by changes to the wall clock.
double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Set by the streaming thread at its first wait, read by the benchmark.
std::atomic<bool> workerKnown{false};
// These three fields are written before workerKnown's release store, and readers only use them
// after an acquire load sees it true.
clockid_t workerClock;
pthread_t worker;
pid_t workerTid = 0;
// Streaming thread only, until it has been joined.
std::vector<stream_probe::Burst> bursts;
std::size_t burstLimit = 0;
double wokenAt = 0, lastRefillAt = 0, firstWriteAt = 0, firstReadAt = 0;
bool awaitingFill = false, refilled = false, readAtReturn = false;
std::uint32_t fillAtWake = 0, fillAtReturn = UINT32_MAX;

// This is false before the first wait, so writes and reads made by other threads, such as the UI
// thread, are never recorded.
bool OnWorker() {
    return workerKnown.load(std::memory_order_acquire) && pthread_equal(pthread_self(), worker);
}

}  // namespace

// Clearing workerKnown makes the next wait identify the worker again.
void stream_probe::Reset(std::size_t limit, bool readFillAtReturn) {
    workerKnown = false;
    readAtReturn = readFillAtReturn;
    bursts.clear();
    bursts.reserve(limit);
    burstLimit = limit;
    awaitingFill = refilled = false;
}

bool stream_probe::WorkerClock(clockid_t& clock) {
    if (!workerKnown.load(std::memory_order_acquire)) return false;
    clock = workerClock;
    return true;
}

const std::vector<stream_probe::Burst>& stream_probe::Bursts() { return bursts; }

pid_t stream_probe::WorkerTid() { return workerKnown.load(std::memory_order_acquire) ? workerTid : 0; }

// Before the worker is known the tid is 0, the file does not open, and the result is -1.
long stream_probe::WorkerMinorFaults() {
    const std::string path = "/proc/self/task/" + std::to_string(WorkerTid()) + "/stat";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return -1;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read) return -1;
    // After the name in parentheses: state, ppid, pgrp, session, tty, tpgid, flags, then minflt.
    const char* rest = std::strrchr(line, ')');
    long minflt = -1;
    if (rest == nullptr || std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %ld", &minflt) != 1) return -1;
    return minflt;
}

long stream_probe::WorkerPreemptions() {
    const std::string path = "/proc/self/task/" + std::to_string(WorkerTid()) + "/status";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return -1;
    long switches = -1;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        // Stays -1 when no line matches.
        if (std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &switches) == 1) break;
    }
    std::fclose(file);
    return switches;
}

std::int32_t __wrap_PIO_WaitForIRQ(std::int64_t board, std::uint32_t reserved) {
    if (!workerKnown.load(std::memory_order_relaxed)) {
        worker = pthread_self();
        pthread_getcpuclockid(worker, &workerClock);
        workerTid = static_cast<pid_t>(syscall(SYS_gettid));
        workerKnown.store(true, std::memory_order_release);
    }
    // A cycle is only complete at the next wait, because more refill writes may follow the first.
    // Cycles without a write, or beyond the limit, are dropped, so the reserved vector never
    // reallocates.
    if (refilled && bursts.size() < burstLimit)
        bursts.push_back({lastRefillAt - wokenAt, fillAtWake, firstWriteAt - wokenAt, fillAtReturn,
                          firstReadAt - wokenAt});
    refilled = false;
    const std::int32_t result = __real_PIO_WaitForIRQ(board, reserved);
    wokenAt = Now();
    // The call goes straight to the real read, so this access is not taken for the thread's own
    // first fill read.
    if (readAtReturn) fillAtReturn = __real_PIO_In32(board, dac::RegFifo);
    awaitingFill = true;
    return result;
}

std::int32_t __wrap_PIO_OUTS32(std::int64_t board, std::uint32_t offset, std::uint32_t count,
                               const std::uint32_t* words) {
    // refilled stays false until the first write of the cycle returns, so only that write sets
    // firstWriteAt.
    const bool first = OnWorker() && !refilled;
    const double calledAt = first ? Now() : 0;
    const std::int32_t result = __real_PIO_OUTS32(board, offset, count, words);
    if (first) firstWriteAt = calledAt;
    // Every worker write moves lastRefillAt, so refillLatency ends at the return of the last
    // write.
    if (OnWorker()) {
        lastRefillAt = Now();
        refilled = true;
    }
    return result;
}

std::uint32_t __wrap_PIO_In32(std::int64_t board, std::uint32_t offset) {
    const std::uint32_t value = __real_PIO_In32(board, offset);
    // awaitingFill is set by each wait and cleared here, so only the first FIFO read after a wake
    // is recorded.
    if (offset == dac::RegFifo && awaitingFill && OnWorker()) {
        fillAtWake = value;
        firstReadAt = Now();
        awaitingFill = false;
    }
    return value;
}
