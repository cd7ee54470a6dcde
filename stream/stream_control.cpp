#include "stream/stream_control.h"

#include <array>
#include <cmath>

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "platform/drain_clock.h"
#include "stream/dac_thread.h"
#include "stream/output_rest.h"
#include "stream/sample_player.h"
#include "stream/stream_margin.h"
#include "stream/stream_state.h"

namespace {

// With one uncounted word in the FIFO the fill count stays odd while whole blocks fit; it turns even with
// the block that fills a FIFO whose capacity is a multiple of the block.
std::int32_t ProbeFIFOCapacity(std::int64_t board) {
    static constexpr std::array<std::uint32_t, kProbeBlockWords> ProbeBlock{};
    PIO_Out32(board, dac::RegFifo, 0);
    std::int32_t size = 0;
    for (std::int32_t blocks = 1;; ++blocks) {
        PIO_OUTS32(board, dac::RegFifo, kProbeBlockWords, ProbeBlock.data());
        size += kProbeBlockWords;
        if ((PIO_In32(board, dac::RegFifo) & 1u) == 0 || blocks == kProbeBlockLimit) return size;
    }
}

// The high-resolution counter is read before the status, and the status before the deadline test, so the
// status is read at least once.
void DrainWait(std::int64_t board, std::chrono::milliseconds limit) {
    const platform::DrainClock& clock = platform::CurrentDrainClock();
    const std::int64_t deadline = clock.counter() + clock.frequency() * limit.count() / 1000;
    for (;;) {
        if ((PIO_In32(board, dac::RegStatus) & dac::StatusFifoEmpty) != 0) return;
        if (clock.counter() - deadline > 0) return;
        clock.sleepMs(1);
    }
}

// The report on thread, which is StreamState.DACThread; byItself: it had finished before any stop request.
TStreamReport Report(const TDACThread& thread, bool byItself) {
    TStreamReport report;
    report.Started = true;
    report.Running = true;
    report.Board.Index = StreamState.BoardIndex.load(std::memory_order_relaxed);
    report.Board.FIFOSize = StreamState.FIFOSize.load(std::memory_order_relaxed);
    if (const auto start = thread.ClockStart()) {
        report.Clock.Started = true;
        report.Clock.BaseClock = start->BaseClock;
        report.Clock.StartDivisor = start->Divisor;
    }
    report.Clock.LastDivisor = StreamState.LastDivisor.load(std::memory_order_relaxed);
    report.Worker.Priority = thread.GrantedPriority();
    report.Worker.MemoryLock = thread.MemoryLock();
    report.Worker.DryWakeups = StreamState.DryWakeups.load(std::memory_order_relaxed);
    report.Worker.OutCount = StreamState.OutCount.load(std::memory_order_relaxed);
    report.Margin =
        StreamMargin.Snapshot(report.Clock.Started ? report.Clock.BaseClock
                                                   : StreamState.BaseClock.load(std::memory_order_relaxed));
    if (const TSamplePlayer* player = StreamState.Player.load(std::memory_order_relaxed))
        report.Playback = player->Figures();
    if (thread.Finished()) {
        // Assigned, not emplaced: Clang finds the nested type not default-constructible inside its class.
        report.Ended = TStreamReport::TEnding{};
        TStreamReport::TEnding& ended = *report.Ended;
        ended.Result = thread.ReturnValue();
        ended.ByItself = byItself;
        if (thread.Exception()) {
            ended.How = TStreamEnd::Exception;
            ended.Exception = *thread.Exception();
        } else if (ended.Result == ERROR_OPERATION_ABORTED && !byItself) {
            ended.How = TStreamEnd::StopRequest;
        } else if (ended.Result == kEndOfInputResult && report.Playback) {
            ended.How = TStreamEnd::EndOfInput;
        } else if (ended.Result == kInputUnderrunResult && report.Playback && report.Playback->UnderrunStop) {
            ended.How = TStreamEnd::InputUnderrun;
        } else {
            ended.How = TStreamEnd::FailedWait;
        }
    }
    return report;
}

// UI thread only: the report on the last streaming thread, kept when Stop destroys it.
TStreamReport LastStream;

}  // namespace

void StartStream(std::int32_t devicePosition, TSamplePlayer* player) {
    const std::int64_t board = devicePosition;
    StreamState.BoardIndex.store(board, std::memory_order_relaxed);
    StreamState.BaseClock.store(PIO_In32(board, dac::RegBaseClock), std::memory_order_relaxed);
    PIO_Out32(board, dac::RegRateDivisor, 0);
    StreamState.LastDivisor.store(0, std::memory_order_relaxed);
    PIO_Out32(board, dac::RegControl, dac::ControlClearFifo);
    StreamState.FIFOSize.store(ProbeFIFOCapacity(board), std::memory_order_relaxed);
    PIO_Out32(board, dac::RegControl, dac::ControlClearFifo);
    // Before the thread starts, which orders it before the thread's first figure.
    StreamMargin.Reset(StreamState.BaseClock.load(std::memory_order_relaxed));
    if (player != nullptr) {
        const std::uint32_t baseClock = StreamState.BaseClock.load(std::memory_order_relaxed);
        const std::uint32_t divisor =
            RateDivisor(baseClock, StreamState.SampleRate.load(std::memory_order_relaxed));
        player->Prepare(StreamState.FIFOSize.load(std::memory_order_relaxed),
                        divisor == 0 ? 0.0 : static_cast<double>(baseClock) / divisor);
    }
    StreamState.Player.store(player, std::memory_order_relaxed);
    StreamState.DACThread = platform::TThread::Start<TDACThread>().release();
}

TStreamReport EndStreamThread() {
    TDACThread* thread = StreamState.DACThread;
    if (thread == nullptr) return LastStream;
    // Finished before the stop request: it ended by itself.
    const bool endedByItself = thread->Finished();
    thread->Terminate();
    // An abort that comes before the thread has entered its wait is lost, so it is repeated until the
    // thread has ended; a single one could leave Stop waiting for the next interrupt for hours.
    const std::int64_t board = StreamState.BoardIndex.load(std::memory_order_relaxed);
    do {
        PIO_AbortIRQWait(board, 0);
    } while (!thread->WaitFor(kAbortRepeat));
    // The reader stops once nothing takes its words; the player's figures are final then.
    if (TSamplePlayer* player = StreamState.Player.load(std::memory_order_relaxed)) player->StopReader();
    LastStream = Report(*thread, endedByItself);
    LastStream.Running = false;
    // The lock was for the stream: an idle program keeps no memory locked.
    if (LastStream.Worker.MemoryLock.kind == platform::MemoryLockGrant::Locked)
        platform::UnlockProcessMemory();
    platform::TThread::WaitThenDelete{}(thread);
    StreamState.DACThread = nullptr;
    StreamState.Player.store(nullptr, std::memory_order_relaxed);
    return LastStream;
}

TStreamReport CurrentStreamReport() {
    const TDACThread* thread = StreamState.DACThread;
    // On the UI thread, which alone requests the stop, a finished thread has ended by itself.
    return thread == nullptr ? LastStream : Report(*thread, true);
}

std::chrono::milliseconds DrainLimit(const TStreamReport& stream) {
    const bool endOfInput = stream.Ended && stream.Ended->How == TStreamEnd::EndOfInput;
    if (!endOfInput || !stream.Clock.Started || stream.Clock.BaseClock == 0) return DrainTimeout;
    const double playOutMs = static_cast<double>(stream.Board.FIFOSize) * stream.Clock.StartDivisor /
                             stream.Clock.BaseClock * 1000;
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(playOutMs))) +
           kEndOfInputDrainMargin;
}

namespace {

TStreamReport Stop(const TOutputRest* rest) {
    const bool running = StreamState.DACThread != nullptr;
    const TStreamReport stream = EndStreamThread();
    // After the thread's last refill, before the drain: the rest words follow the stream's last frame.
    if (running && rest != nullptr) LastStream.Rest = RestOutputs(*rest);
    const std::int64_t board = StreamState.BoardIndex.load(std::memory_order_relaxed);
    DrainWait(board, running ? DrainLimit(stream) : DrainTimeout);
    PIO_Out32(board, dac::RegRateDivisor, 0);
    StreamState.LastDivisor.store(0, std::memory_order_relaxed);
    LastStream.Clock.LastDivisor = 0;
    return LastStream;
}

}  // namespace

TStreamReport StopStream() { return Stop(nullptr); }

TStreamReport StopStream(const TOutputRest& rest) { return Stop(&rest); }
