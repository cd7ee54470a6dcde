// What a stream is and was, in one value: the one place every front end reads a stream's figures from,
// and where new figures of a stream go, each group for one source. A snapshot, assembled on the UI (main)
// thread from the streaming thread's atomics and the stream state; the streaming thread never builds one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory_lock.h"
#include "platform/thread_priority.h"
#include "stream/rest_codes.h"

// How a streaming thread ended.
enum class TStreamEnd {
    StopRequest,    // it saw the stop request (result ERROR_OPERATION_ABORTED)
    FailedWait,     // PIO_WaitForIRQ returned an error code
    Exception,      // an exception left its body
    EndOfInput,     // it handed the player's last word to the FIFO (result kEndOfInputResult)
    InputUnderrun,  // the player's stop policy met short input or a dry wake-up (kInputUnderrunResult)
};

struct TStreamReport {
    bool Started = false;  // a stream has been started since the program began
    bool Running = false;  // its thread exists: from Go until Stop

    // What the stream start found.
    struct TBoard {
        std::int64_t Index = 0;
        std::int32_t FIFOSize = 0;  // words, found by the capacity probe
    } Board;

    // The sample clock. Register 0x08 is never read back: these are the values the engine wrote.
    struct TClock {
        bool Started = false;            // the streaming thread has started the clock
        std::uint32_t BaseClock = 0;     // counts per second, as the clock start used it
        std::uint32_t StartDivisor = 0;  // the divisor the clock start wrote
        std::uint32_t LastDivisor = 0;   // the last one the engine wrote; 0 once Stop stopped the clock
        std::int64_t StartNs = 0;        // when the clock start's divisor was written, monotonic
    } Clock;

    // The streaming thread's own figures.
    struct TWorker {
        platform::PriorityGrant Priority;      // what it got when it asked for time-critical priority
        platform::MemoryLockGrant MemoryLock;  // whether it locked the process's memory for the stream
        std::uint32_t DryWakeups = 0;          // interrupt waits that woke to an empty FIFO
        std::int64_t OutCount = 0;             // words written, failed writes included
    } Worker;

    // The streaming thread's wake-ups, from the fill count it reads after each interrupt wait and the two
    // monotonic clock reads it makes around each refill burst (stream_margin.h).
    struct TMargin {
        std::uint64_t Wakeups = 0;              // interrupt waits that woke it to a fill read
        std::uint64_t Warnings = 0;             // wake-ups that found less than the warn margin
        std::optional<std::uint32_t> MinWords;  // the lowest fill at a wake-up; none before the first
        std::optional<double> MinMicroseconds;  // that fill in microseconds at the rate then in force
        std::optional<double> MinRateHz;        // that rate, base clock / the divisor then, in words/s
        // Wake-ups by their fill, in power-of-two buckets: floor (0, 1, 2, 4, 8, ...) and count, from the
        // lowest floor up; buckets without a wake-up are left out.
        std::vector<std::pair<std::uint32_t, std::uint64_t>> Histogram;
        // From the return of PIO_WaitForIRQ to the return of the burst's last PIO_OUTS32; none before the
        // first refill after a wake-up.
        std::optional<double> RefillP50Us, RefillP99Us, RefillMaxUs;
        // Words the board consumed (written - fill) between the first and the latest wake-up since the
        // last divisor write, over the monotonic time between them: the rate it really clocks at. None
        // before two wake-ups at one divisor.
        std::optional<double> MeasuredRateHz;
        std::optional<double> MeasuredRateErrorPpm;  // against base clock / that divisor
        double MeasuredSeconds = 0;                  // the time the measured rate spans
    } Margin;

    // Once the streaming thread has ended.
    struct TEnding {
        TStreamEnd How = TStreamEnd::StopRequest;
        std::int32_t Result = 0;  // its result: ERROR_OPERATION_ABORTED, or the failed wait's code
        std::string Exception;    // the exception's text, for TStreamEnd::Exception
        bool ByItself = false;    // it had ended before any stop request
    };
    std::optional<TEnding> Ended;
    // A stream that played samples (none for the cosine synthesis): the sample player's figures.
    struct TPlayback {
        std::int32_t Channels = 0;
        std::int64_t FramesRead = 0;          // frames the reader decoded, every pass together
        std::int64_t WordsQueued = 0;         // words the reader put into the ring, every pass together
        std::uint64_t ClippedSamples = 0;     // samples clamped to what a 16-bit code holds
        std::uint64_t InputUnderruns = 0;     // refills that found fewer words than would fit
        std::uint64_t InputWordsMissing = 0;  // the words those refills lacked
        std::string InputError;               // the error that ended the reading, if any
        bool InputEnded = false;              // no frame comes after those queued (the rest may still play)
        std::int64_t FramesFilled = 0;        // frames the hold or idle policy wrote in place of input
        std::uint64_t SwitchesLost = 0;       // segment switches written while their ring was full
        // Under the stop policy, where it ended the stream: the first output frame that had no input
        // (Dry: the board ran dry there before a refill, rather than a refill finding too little).
        struct TUnderrunStop {
            std::int64_t Frame = 0;
            bool Dry = false;
        };
        std::optional<TUnderrunStop> UnderrunStop;
    };
    std::optional<TPlayback> Playback;

    // How a stop that was asked to rest the outputs left them (none: the stop did not ask, as the
    // window's Stop does not).
    struct TRest {
        TOutputEnd End = TOutputEnd::Rest;
        TRestCodes Codes = kMidScaleRest;  // the codes written, channel 0 to 3 (Rest)
        bool Written = false;              // the four words went to the FIFO (Rest)
        std::int32_t WriteResult = 0;      // the write's driver code; nonzero: the words were refused
        bool NoRoom = false;               // the FIFO had no room for them within the wait
    };
    std::optional<TRest> Rest;
};
