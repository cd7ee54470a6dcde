#include "stream/stream_control.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "board/board_clock.h"
#include "board/dac_registers.h"
#include "board/korvex.h"
#include "platform/memory_lock_holders.h"
#include "stream/dac_thread.h"
#include "stream/drain_timer.h"
#include "stream/generator/wave_generator.h"
#include "stream/output_rest.h"
#include "stream/sample_player.h"
#include "stream/stream.h"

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
void DrainWait(TDrainTimer& clock, std::int64_t board, std::chrono::milliseconds limit) {
    const std::int64_t deadline = clock.Counter() + clock.Frequency() * limit.count() / 1000;
    for (;;) {
        if ((PIO_In32(board, dac::RegStatus) & dac::StatusFifoEmpty) != 0) return;
        if (clock.Counter() - deadline > 0) return;
        clock.SleepMs(1);
    }
}

// The report on thread, which is the stream's DACThread; byItself: it had finished before any stop
// request.
TStreamReport Report(TStream& stream, const TDACThread& thread, bool byItself) {
    const TStreamState& state = stream.State();
    TStreamReport report;
    report.Started = true;
    report.Running = true;
    report.Board.Index = state.BoardIndex.load(std::memory_order_relaxed);
    report.Board.FIFOSize = state.FIFOSize.load(std::memory_order_relaxed);
    if (const auto start = thread.ClockStart()) {
        report.Clock.Started = true;
        report.Clock.BaseClock = start->BaseClock;
        report.Clock.StartDivisor = start->Divisor;
        report.Clock.StartNs = start->WrittenNs;
    }
    report.Clock.LastDivisor = state.LastDivisor.load(std::memory_order_relaxed);
    report.Worker.Priority = thread.GrantedPriority();
    report.Worker.MemoryLock = thread.MemoryLock();
    report.Worker.DryWakeups = state.DryWakeups.load(std::memory_order_relaxed);
    report.Worker.OutCount = state.OutCount.load(std::memory_order_relaxed);
    report.Margin = stream.Margin().Snapshot(
        report.Clock.Started ? report.Clock.BaseClock : state.BaseClock.load(std::memory_order_relaxed));
    if (const TSamplePlayer* player = state.Player.load(std::memory_order_relaxed))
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

}  // namespace

void StartStream(TStream& stream, std::int32_t devicePosition, TSamplePlayer* player, TClockStartGroup* group,
                 std::size_t member, generator::TWaveGenerator* waves) {
    TStreamState& state = stream.State();
    const std::int64_t board = devicePosition;
    state.BoardIndex.store(board, std::memory_order_relaxed);
    state.BaseClock.store(PIO_In32(board, dac::RegBaseClock), std::memory_order_relaxed);
    PIO_Out32(board, dac::RegRateDivisor, 0);
    state.LastDivisor.store(0, std::memory_order_relaxed);
    PIO_Out32(board, dac::RegControl, dac::ControlClearFifo);
    state.FIFOSize.store(ProbeFIFOCapacity(board), std::memory_order_relaxed);
    PIO_Out32(board, dac::RegControl, dac::ControlClearFifo);
    // Before the thread starts, which orders it before the thread's first figure.
    stream.Margin().Reset(state.BaseClock.load(std::memory_order_relaxed));
    if (player != nullptr) {
        const board::TBoardClock clock(state.BaseClock.load(std::memory_order_relaxed));
        const std::uint32_t divisor = clock.DivisorFor(state.SampleRate.load(std::memory_order_relaxed));
        player->Prepare(state.FIFOSize.load(std::memory_order_relaxed), clock.RateHz(divisor).value_or(0.0));
    }
    if (waves != nullptr) {
        const std::uint32_t baseClock = state.BaseClock.load(std::memory_order_relaxed);
        waves->Prepare(
            state.FIFOSize.load(std::memory_order_relaxed), baseClock,
            board::TBoardClock(baseClock).DivisorFor(state.SampleRate.load(std::memory_order_relaxed)));
    }
    state.Player.store(player, std::memory_order_relaxed);
    state.Generator.store(waves, std::memory_order_relaxed);
    state.DACThread = platform::TThread::Start<TDACThread>(stream, group, member).release();
}

void StartStream(std::int32_t devicePosition, TSamplePlayer* player) {
    StartStream(TStream::Window(), devicePosition, player);
}

TStreamReport EndStreamThread(TStream& stream) {
    TStreamState& state = stream.State();
    TDACThread* thread = state.DACThread;
    if (thread == nullptr) return stream.Last();
    // Finished before the stop request: it ended by itself.
    const bool endedByItself = thread->Finished();
    thread->Terminate();
    // An abort that comes before the thread has entered its wait is lost, so it is repeated until the
    // thread has ended; a single one could leave Stop waiting for the next interrupt for hours.
    const std::int64_t board = state.BoardIndex.load(std::memory_order_relaxed);
    do {
        PIO_AbortIRQWait(board, 0);
    } while (!thread->WaitFor(kAbortRepeat));
    // The reader stops once nothing takes its words; the player's figures are final then.
    if (TSamplePlayer* player = state.Player.load(std::memory_order_relaxed)) player->StopReader();
    TStreamReport& last = stream.Last();
    last = Report(stream, *thread, endedByItself);
    last.Running = false;
    // The lock was for the streams: an idle program keeps no memory locked, and a stream that still runs
    // keeps its own hold.
    platform::ReleaseProcessMemoryLock(last.Worker.MemoryLock);
    platform::TThread::WaitThenDelete{}(thread);
    state.DACThread = nullptr;
    state.Player.store(nullptr, std::memory_order_relaxed);
    state.Generator.store(nullptr, std::memory_order_relaxed);
    return last;
}

TStreamReport EndStreamThread() { return EndStreamThread(TStream::Window()); }

TStreamReport CurrentStreamReport(TStream& stream) {
    const TDACThread* thread = stream.State().DACThread;
    // On the owning thread, which alone requests the stop, a finished thread has ended by itself.
    return thread == nullptr ? stream.Last() : Report(stream, *thread, true);
}

TStreamReport CurrentStreamReport() { return CurrentStreamReport(TStream::Window()); }

std::chrono::milliseconds DrainLimit(const TStreamReport& stream) {
    const bool endOfInput = stream.Ended && stream.Ended->How == TStreamEnd::EndOfInput;
    if (!endOfInput || !stream.Clock.Started || stream.Clock.BaseClock == 0) return DrainTimeout;
    const double playOutMs =
        board::TBoardClock(stream.Clock.BaseClock)
            .PlayOutSeconds(static_cast<std::uint64_t>(std::max(stream.Board.FIFOSize, 0)),
                            stream.Clock.StartDivisor) *
        1000;
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(playOutMs))) +
           kEndOfInputDrainMargin;
}

TStreamReport StopStream(TStream& stream) {
    const bool running = stream.State().DACThread != nullptr;
    const TStreamReport ended = EndStreamThread(stream);
    return DrainAndStopClock(stream, running ? DrainLimit(ended) : DrainTimeout);
}

TStreamReport StopStream(TStream& stream, const TOutputRest& rest) {
    const bool running = stream.State().DACThread != nullptr;
    const TStreamReport ended = EndStreamThread(stream);
    // After the thread's last refill, before the drain: the rest words follow the stream's last frame.
    if (running) RestOutputs(stream, rest);
    return DrainAndStopClock(stream, running ? DrainLimit(ended) : DrainTimeout);
}

TStreamReport DrainAndStopClock(TStream& stream, std::chrono::milliseconds limit) {
    TStreamState& state = stream.State();
    const std::int64_t board = state.BoardIndex.load(std::memory_order_relaxed);
    DrainWait(stream.DrainTimer(), board, limit);
    PIO_Out32(board, dac::RegRateDivisor, 0);
    state.LastDivisor.store(0, std::memory_order_relaxed);
    stream.Last().Clock.LastDivisor = 0;
    return stream.Last();
}

TStreamReport StopStream() { return StopStream(TStream::Window()); }

TStreamReport StopStream(const TOutputRest& rest) { return StopStream(TStream::Window(), rest); }
