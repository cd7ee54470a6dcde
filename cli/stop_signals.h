// Stop requests from outside the process while the tool streams: on POSIX the signals SIGINT, SIGTERM and
// SIGHUP, those of them that the process was not started with ignored. The tool waits for them on its
// main thread; no other thread ever sees one.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace cli {

class StopSignals {
  public:
    virtual ~StopSignals() = default;
    // Waits up to timeout (0: only looks) for a stop request and takes it; true if one came.
    virtual bool Wait(std::chrono::milliseconds timeout) = 0;
    // As Wait, but also ends (false) as soon as one of the wake-ups is ready (the handles of
    // platform::TWakeSignal), which it leaves ready. The default only waits for the stop request.
    virtual bool WaitOrWoken(std::chrono::milliseconds timeout, std::span<const std::intptr_t> wakes) {
        static_cast<void>(wakes);
        return Wait(timeout);
    }
};

// Takes the process's stop requests for as long as the object lives, and makes a write to a closed pipe
// fail instead of ending the process. Create it on the main thread before any other thread starts, so
// that every thread inherits it.
std::unique_ptr<StopSignals> TakeStopSignals();

// What stops the stream, as the help tells it, for this system.
std::string StopRequestsHelp();

}  // namespace cli
