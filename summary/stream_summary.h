// What a front end without a window reports at the end of a stream, as text or as one JSON object, and the
// texts of a stream that did not end cleanly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stream/stream_report.h"

namespace summary {

// How the tool's stream ended, as the summary's "ended" tells it.
inline constexpr const char* kEndedEndOfInput = "end of input";
inline constexpr const char* kEndedStopRequest = "stop request";
inline constexpr const char* kEndedSecondsElapsed = "seconds elapsed";
inline constexpr const char* kEndedFailedWait = "interrupt wait failed";
inline constexpr const char* kEndedException = "exception";
inline constexpr const char* kEndedInputUnderrun = "input underrun";

// What --play played, for the summary's source; none for the cosine stream.
struct PlayedSource {
    std::string kind = "file";  // "array" for the Python module's arrays
    std::string path;           // "-" for stdin; empty (null in the JSON) for an array
    std::string format;
    std::int32_t channels = 0;
    std::int64_t frames = 0;  // a file's frames; the frames read for stdin
    std::uint32_t frameRateRequested = 0;
    double frameRateAchieved = 0;
    double frameRateErrorPpm = 0;
    std::int64_t loops = 0;  // times it went back to its first frame
};

// A generator stream's channel as it ran at the end: its settings after every reported change.
struct GeneratedChannel {
    int channel = 0;
    std::string function;
    double frequencyRequested = 0;  // Hz, as set
    double frequencyHz = 0;         // what the phase step gives
    double amplitudeCode = 0, offsetCode = 0, phaseDeg = 0;
    double duty = 0, symmetry = 0;
    std::uint64_t seed = 0;
    struct Sweep {
        double toHz = 0, seconds = 0;
        bool log = false;
    };
    std::optional<Sweep> sweep;
    struct Burst {
        std::uint64_t cycles = 0;
        double periodS = 0;
    };
    std::optional<Burst> burst;
    std::size_t arbitrarySamples = 0;  // the arbitrary period's length
    std::uint64_t clippedSamples = 0;  // codes clamped to the code range
};
struct GeneratedSource {
    double frameRateHz = 0;
    std::vector<GeneratedChannel> channels;
};
// Where a change of a generated channel took effect.
struct WaveChangeApplied {
    int channel = 0;
    double askedAtS = 0;  // since the clock started; negative: before
    std::optional<std::uint64_t> requestedFrame;
    std::uint64_t appliedFrame = 0, lateFrames = 0;
    double outAfterMs = 0;  // when the board put its first sample out, after it was asked for
};
// Where the output switched to a queued segment (a file of --play, a queued or replacing array): the
// segment's number, from 0 in the order given, and its first frame's output frame, filled frames included.
struct Switch {
    std::uint64_t segment = 0;
    std::int64_t frame = 0;
};

struct StreamSummary {
    TStreamReport stream;  // as the stop sequence returned it
    double seconds = 0;    // from the stream start to the stop request
    // What was asked for, beside what the board does (the cosine settings; not read for a played file).
    std::uint32_t rateRequested = 0;
    std::uint32_t amplitudeCode = 0;
    std::uint32_t samplesPerWave = 0;
    std::string ended;                         // one of the kEnded texts
    std::optional<PlayedSource> source;        // what --play played; none for the cosine stream
    std::optional<GeneratedSource> generated;  // a generator stream's channels, and its changes
    std::vector<WaveChangeApplied> changes;
    std::uint64_t writeErrorCount = 0;
    std::vector<std::string> writeErrors;  // the first few texts
    std::string driverLibrary;             // the path the loader bound libkorvex to
    // Streams started together: when this one's clock started after the first one's; none for a stream
    // started alone.
    std::optional<double> clockStartOffsetUs;
    std::vector<Switch> switches;  // in the order they played
};

// The summary's "end_state": "rest" (the outputs went to their rest codes after the last frame), "hold"
// (they keep the last frame), or none when the stop appended nothing for another reason.
std::optional<std::string> EndStateText(const TStreamReport& stream);

// Base clock ÷ divisor in words per second; none for a divisor of 0 (clock stopped).
std::optional<double> RateHz(std::uint32_t baseClock, std::uint32_t divisor);
// The rate the stream's clock started at; none if it never started or started stopped (divisor 0).
std::optional<double> StartRateHz(const TStreamReport& stream);

// The summary's "ended": what the front end was waiting for (kEndedStopRequest, kEndedSecondsElapsed),
// unless the streaming thread's own end outranks it.
std::string EndedText(const TStreamReport& stream, const char* awaited);
// Times a looped source went back to its first frame, from the words written.
std::int64_t LoopsPlayed(std::int64_t frames, std::int32_t channels, std::int64_t words, bool loop);

std::string SummaryJson(const StreamSummary& summary);
// Problems, as dacstream-cli prints them after its prefix and the Python module raises them.
std::string FailedWaitText(std::int32_t code);             // the interrupt wait ended the stream
std::string WorkerExceptionText(const std::string& what);  // an exception ended the streaming thread
std::string WriteFailuresText(std::uint64_t count);        // count FIFO writes failed
// A stream that ran dry or whose input fell behind, one text each: what the counts mean for the output.
// Said, not failed: the stream went on.
std::vector<std::string> GapTexts(const TStreamReport& stream);
std::string UnderrunStopText(const TStreamReport& stream);  // the stop policy ended the stream
std::string SummaryText(const StreamSummary& summary);
// One change's report: "applied at sample 2,500,000 of channel 1, out 41.0 ms after the change was asked
// for".
std::string WaveChangeText(const WaveChangeApplied& change);

// The status line while streaming on a terminal, without its line end.
std::string ProgressText(double seconds, std::int64_t words, const TStreamReport& stream);

// (rate - requested) / requested × 10^6.
double RateErrorPpm(double rateHz, double requestedHz);

}  // namespace summary
