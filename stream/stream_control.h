// Starting and stopping a stream on the board behind a device list position. UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/thread_priority.h"

// Words per block of the FIFO capacity probe, and the most blocks it appends: far above any real FIFO,
// so a board whose fill count never turns even cannot hold the window.
inline constexpr std::int32_t kProbeBlockWords = 1024;
inline constexpr std::int32_t kProbeBlockLimit = 1024;

// How long Stop lets the FIFO drain before it stops the clock.
inline constexpr std::chrono::seconds DrainTimeout{1};
// How often Stop repeats the interrupt-wait abort until the streaming thread has ended.
inline constexpr std::chrono::milliseconds kAbortRepeat{2};

// Addresses the board, reads its base clock, stops its clock, probes the FIFO's capacity and starts the
// streaming thread (StreamState.DACThread). Throws std::system_error if no thread can be started.
void StartStream(std::int32_t devicePosition);

// What an ended streaming thread leaves: its result (995 after the stop request, else the failed wait's
// code) and the priority it was granted. The window shows neither; the command-line tool reports both.
struct EndedStreamThread {
    std::int32_t Result;
    platform::PriorityGrant Priority;
};

// Ends the streaming thread, waits for the FIFO to drain (at most DrainTimeout) and stops the clock.
// Returns what the thread left, if there was one.
std::optional<EndedStreamThread> StopStream();

// Ends the streaming thread, if any, and leaves the board as it is: for closing the window mid-stream.
std::optional<EndedStreamThread> EndStreamThread();

// What the window can tell about the streaming thread, also after Stop has destroyed it.
struct TStreamReport {
    bool Started = false;  // a stream has been started since the program began
    bool Running = false;  // its thread exists: from Go until Stop
    platform::PriorityGrant Grant;
    bool EndedByItself = false;  // it ended before any stop request: its interrupt wait failed
    std::int32_t Result = 0;     // its result, once it has ended by itself
};

// The report on the thread in StreamState.DACThread, or else on the last one that ended.
TStreamReport CurrentStreamReport();
