#include "stream/dac_thread.h"

#include <algorithm>
#include <mutex>

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "platform/memory_lock_holders.h"
#include "platform/monotonic_clock.h"
#include "stream/clock_start_group.h"
#include "stream/dac_irq.h"
#include "stream/fifo_refill.h"
#include "stream/generator/wave_generator.h"
#include "stream/notifications.h"
#include "stream/sample_player.h"
#include "stream/stream.h"

TDACThread::TDACThread() : TDACThread(TStream::Window()) {}

TDACThread::TDACThread(TStream& stream, TClockStartGroup* group, std::size_t member)
    : stream_(stream), group_(group), member_(member) {
    WakeOnFinish(&stream.Posts());
}

std::uint32_t TDACThread::Status() const {
    return PIO_In32(stream_.State().BoardIndex.load(std::memory_order_relaxed), dac::RegStatus);
}

bool TDACThread::FIFOAlmostEmpty() const { return (Status() & dac::StatusFifoAlmostEmpty) != 0; }

std::optional<TDACThread::TClockStart> TDACThread::ClockStart() const noexcept {
    if (!clockStarted_.load(std::memory_order_acquire)) return std::nullopt;
    return TClockStart{startBaseClock_.load(std::memory_order_relaxed),
                       startDivisor_.load(std::memory_order_relaxed),
                       startNs_.load(std::memory_order_relaxed)};
}

// The FIFO's free room, from the fill count read into run.fill. A fill count above FIFOSize (a confused
// board) leaves no room rather than a negative one, so nothing is written and nothing is counted.
std::int32_t TDACThread::FreeRoom(TRun& run) {
    run.fill = PIO_In32(run.board, dac::RegFifo);
    const std::int64_t room =
        std::int64_t{stream_.State().FIFOSize.load(std::memory_order_relaxed)} - run.fill;
    return room > 0 ? static_cast<std::int32_t>(room) : 0;
}

void TDACThread::PostOutCount() noexcept { stream_.Post(WM_DACOUTCOUNT, 0, 0); }

// The word source seam: the generator's frames or the player's if the stream has one, else the cosine
// synthesis into the stream's kept words.
TDACThread::TRefilled TDACThread::Refill(TRun& run, std::int32_t room) {
    if (run.generator != nullptr) {
        std::int32_t writeResult = 0;
        const std::int32_t handed = run.generator->Refill(stream_, room, writeResult);
        return {handed, writeResult == 0 ? handed : 0};
    }
    if (run.player == nullptr)
        return {room, RefillFIFO(stream_, room, run.refillWords, run.ahead) == 0 ? room : 0};
    std::int32_t writeResult = 0;
    const std::int32_t handed = run.player->Refill(stream_, room, writeResult);
    return {handed, writeResult == 0 ? handed : 0};
}

// Set-up: time-critical priority, the memory locked, the refill words and the stack the stream runs on
// written before the clock starts (so that no refill allocates or meets a fresh page), the interrupt off,
// every channel from phase 0.
void TDACThread::SetUp(TRun& run) {
    TStreamState& state = stream_.State();
    run.board = state.BoardIndex.load(std::memory_order_relaxed);
    // The one place that chooses the words: the player's frames if the stream start gave one, else the
    // cosine synthesis. The player brings words of its own.
    run.player = state.Player.load(std::memory_order_relaxed);
    RaiseToTimeCritical();
    memoryLock_.store(platform::HoldProcessMemoryLock(), std::memory_order_release);
    run.generator = state.Generator.load(std::memory_order_relaxed);
    const bool ownWords = run.player != nullptr || run.generator != nullptr;
    run.refillWords.resize(
        ownWords ? 0 : static_cast<std::size_t>(std::max(state.FIFOSize.load(std::memory_order_relaxed), 0)));
    platform::TouchStack();
    DisableDACIrq(run.board);
    {
        std::lock_guard lock(state.RefillLock);
        state.Phases = {0, 0, 0, 0};
    }
    state.DryWakeups.store(0, std::memory_order_relaxed);
}

// Priming: fill the FIFO's free room and count it (set, not added).
void TDACThread::Prime(TRun& run) {
    const std::int32_t primed = FreeRoom(run);
    run.accepted = run.fill;
    const TRefilled primedWords = Refill(run, primed);
    run.accepted += primedWords.Accepted;
    stream_.State().OutCount.store(primedWords.Counted, std::memory_order_relaxed);
    PostOutCount();
}

// Clock start: drop a stale interrupt, enable it, write the divisor as SetRate computes it (in a group,
// the coordinator writes it right after the others').
bool TDACThread::StartClock(TRun& run) {
    TStreamState& state = stream_.State();
    PIO_PollForIRQ(run.board, 0);
    EnableDACIrq(run.board);
    const std::uint32_t baseClock = state.BaseClock.load(std::memory_order_relaxed);
    const std::uint32_t divisor = RateDivisor(baseClock, state.SampleRate.load(std::memory_order_relaxed));
    std::int64_t writtenNs = 0;
    if (group_ != nullptr) {
        if (!group_->ArmAndAwait(member_, run.board, divisor, writtenNs)) return false;
    } else {
        PIO_Out32(run.board, dac::RegRateDivisor, divisor);
        writtenNs = platform::MonotonicNs();
    }
    if (run.generator != nullptr) run.generator->ClockStarted(writtenNs);
    state.LastDivisor.store(divisor, std::memory_order_relaxed);
    startBaseClock_.store(baseClock, std::memory_order_relaxed);
    startDivisor_.store(divisor, std::memory_order_relaxed);
    startNs_.store(writtenNs, std::memory_order_relaxed);
    clockStarted_.store(true, std::memory_order_release);
    return true;
}

// A refill burst while the FIFO is almost empty; the stop flag is tested before each refill.
void TDACThread::RefillBurst(TRun& run, bool woken, std::int64_t wokeNs) {
    TStreamState& state = stream_.State();
    bool first = woken;  // the fill read that tells the margin
    bool refilled = false;
    bool awaitedInput = false;
    std::int64_t doneNs = 0;
    for (;;) {
        if (Terminated()) break;
        const std::int32_t room = FreeRoom(run);
        if (first) {
            stream_.Margin().Wakeup(run.fill, run.accepted, wokeNs,
                                    state.LastDivisor.load(std::memory_order_relaxed));
            if (room > 0 && (run.aheadRoom == 0 || room < run.aheadRoom)) run.aheadRoom = room;
            first = false;
        }
        const TRefilled refill = Refill(run, room);
        run.accepted += refill.Accepted;
        // A refill time ends with the burst's last write before any wait for input.
        if (woken && !awaitedInput) {
            doneNs = platform::MonotonicNs();
            refilled = true;
        }
        state.OutCount.fetch_add(refill.Counted, std::memory_order_relaxed);
        if (run.player != nullptr && run.player->Exhausted()) break;
        if (!FIFOAlmostEmpty()) break;
        // Short input: the almost-empty interrupt will not come again while the fill stays below its
        // level, so the player waits for its reader, then refills.
        if (run.player != nullptr) {
            run.player->AwaitInput([this] { return Terminated(); });
            awaitedInput = true;
        }
    }
    if (refilled) stream_.Margin().Refilled(wokeNs, doneNs);
    PostOutCount();
}

// The loop: a refill burst while the FIFO is almost empty, then the interrupt wait; the stop flag is
// tested on both sides of the wait. Returns the thread's result.
std::int32_t TDACThread::Loop(TRun& run) {
    TStreamState& state = stream_.State();
    bool woken = false;       // the next status read is the first since the wait returned
    std::int64_t wokeNs = 0;  // when the wait returned
    for (;;) {
        const std::uint32_t status = Status();
        // The FIFO ran dry while the thread slept: a lower bound on trouble, counted from the read that
        // the almost-empty test makes anyway.
        if (woken && (status & dac::StatusFifoEmpty) != 0) {
            state.DryWakeups.store(state.DryWakeups.load(std::memory_order_relaxed) + 1,
                                   std::memory_order_relaxed);
            // The player's stop policy ends the stream at the first one.
            if (run.player != nullptr) run.player->RanDry();
        }
        if ((status & dac::StatusFifoAlmostEmpty) != 0) RefillBurst(run, woken, wokeNs);
        // At the end of the input nothing more is written; the FIFO plays out in the stop's drain.
        // Or the player's stop policy ended the stream at short input.
        if (run.player != nullptr && run.player->Exhausted()) return run.player->EndResult();
        if (Terminated()) return ERROR_OPERATION_ABORTED;
        // While the FIFO is at its fullest, the words the refill after the interrupt will need.
        if (run.generator != nullptr) {
            run.generator->RenderAhead(static_cast<std::size_t>(run.aheadRoom) /
                                       static_cast<std::size_t>(run.generator->Channels()));
        } else if (run.player == nullptr) {
            SynthesizeAhead(stream_, run.aheadRoom / 4 * 4, run.refillWords, run.ahead);
        }
        const std::int32_t waited = PIO_WaitForIRQ(run.board, 0);
        wokeNs = platform::MonotonicNs();
        if (waited != 0) return waited;
        if (Terminated()) return ERROR_OPERATION_ABORTED;
        woken = true;
    }
}

// The end: the interrupt off and consumed; the clock keeps running until the stop sequence's drain. A
// group member that never armed lets its group go on without it.
void TDACThread::End(TRun& run) noexcept {
    if (group_ != nullptr) group_->Leave(member_);
    DisableDACIrq(run.board);
    PIO_PollForIRQ(run.board, 0);
}

void TDACThread::Execute() {
    TRun run;
    try {
        SetUp(run);
    } catch (...) {
        // Nothing on the board to undo yet; the group must not wait for this member.
        if (group_ != nullptr) group_->Leave(member_);
        throw;
    }
    // From here the end step runs on every way out, an exception too.
    struct TEndOnExit {
        TDACThread& thread;
        TRun& run;
        ~TEndOnExit() { thread.End(run); }
    } end{*this, run};
    Prime(run);
    if (!StartClock(run)) {
        SetReturnValue(ERROR_OPERATION_ABORTED);
        return;
    }
    SetReturnValue(Loop(run));
}
