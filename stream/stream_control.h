// Starting and stopping a stream on the board behind a device list position: on the stream's owning
// thread (the window's UI thread for the window's stream).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "stream/stream_report.h"

// Words per block of the FIFO capacity probe, and the most blocks it appends: far above any real FIFO,
// so a board whose fill count never turns even cannot hold the window.
inline constexpr std::int32_t kProbeBlockWords = 1024;
inline constexpr std::int32_t kProbeBlockLimit = 1024;

// How long Stop lets the FIFO drain before it stops the clock.
inline constexpr std::chrono::seconds DrainTimeout{1};
// After the sample player's end of input the drain waits until the FIFO reports empty, at most the FIFO's
// play-out time at the clock's rate and this much more, so that the last frames are never cut off.
inline constexpr std::chrono::seconds kEndOfInputDrainMargin{1};
// How often Stop repeats the interrupt-wait abort until the streaming thread has ended.
inline constexpr std::chrono::milliseconds kAbortRepeat{2};

class TClockStartGroup;
class TSamplePlayer;
class TStream;
namespace generator {
class TWaveGenerator;
}
struct TOutputRest;

// Addresses the board, reads its base clock, stops its clock, probes the FIFO's capacity and starts the
// streaming thread (the state's DACThread). With a player, the stream plays its frames in place of the
// cosine synthesis; the player is prepared after the probe and must outlive the stop. A generator takes the
// player's place in the same way (give one or the other); its Prepare may throw std::invalid_argument, and
// the thread is not started then. In a group, the group's coordinator starts the clock
// (TClockStartGroup::StartClocks). Throws std::system_error if no thread can be started.
void StartStream(TStream& stream, std::int32_t devicePosition, TSamplePlayer* player = nullptr,
                 TClockStartGroup* group = nullptr, std::size_t member = 0,
                 generator::TWaveGenerator* waves = nullptr);
// The window's stream.
void StartStream(std::int32_t devicePosition, TSamplePlayer* player = nullptr);

// Ends the streaming thread, waits for the FIFO to drain (at most DrainTimeout; after the end of a
// player's input, at most DrainLimit) and stops the clock. Returns the report on the stream, with how its
// thread ended (the last report if none was running).
TStreamReport StopStream(TStream& stream);
// The window's Stop.
TStreamReport StopStream();
// The same, resting the outputs as rest says (output_rest.h) after the thread has ended and before the
// drain, so that the rest words play out before the clock stops; the report's Rest tells how it went.
// Nothing is appended when no stream was running. The second is the window's stream's.
TStreamReport StopStream(TStream& stream, const TOutputRest& rest);
TStreamReport StopStream(const TOutputRest& rest);

// The stop's last two steps alone, for streams whose threads have all ended (EndStreamThread) before any
// drain: the drain wait, at most limit, and the clock stopped. Returns the stream's last report.
TStreamReport DrainAndStopClock(TStream& stream, std::chrono::milliseconds limit);

// The longest drain that StopStream allows after the stream the report tells of: DrainTimeout, or after
// the end of a player's input the FIFO's play-out time at the clock's rate and kEndOfInputDrainMargin.
std::chrono::milliseconds DrainLimit(const TStreamReport& stream);

// Ends the streaming thread, if any, and leaves the board as it is: for closing the window mid-stream.
// Returns the report on the stream, with how its thread ended.
TStreamReport EndStreamThread(TStream& stream);
TStreamReport EndStreamThread();

// The report on the thread in the state's DACThread, live, or else on the last one that ended.
TStreamReport CurrentStreamReport(TStream& stream);
TStreamReport CurrentStreamReport();
