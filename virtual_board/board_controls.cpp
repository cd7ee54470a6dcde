// The KVX_ controls of one board that are not faults: time, counters, FIFO peek, captures and log.
#include <utility>

#include "virtual_board/board_config.h"
#include "virtual_board/virtual_board.h"

namespace kvx {

void VirtualBoard::setManualTime(bool manual) {
    Lock lock(mutex_);
    catchUp();
    clock_.setManual(manual);
    // Threads waiting on changed_ wake so that they see the new time mode.
    changed_.notify_all();
}

void VirtualBoard::advanceTime(std::uint64_t counts) {
    Lock lock(mutex_);
    // catchUp runs both before and after the jump, so the board's state is brought up to the new
    // time before waiters are woken.
    catchUp();
    clock_.advance(counts);
    catchUp();
    changed_.notify_all();
}

std::uint64_t VirtualBoard::now() {
    Lock lock(mutex_);
    catchUp();
    return now_;
}

KVX_Counters VirtualBoard::counters() {
    Lock lock(mutex_);
    catchUp();
    KVX_Counters counters = counters_;
    // The fill, the pending interrupt and the waiter count are taken from live state, not from
    // counters_.
    counters.fill = fifo_.size();
    counters.irq_pending = irq_pending_ ? 1 : 0;
    counters.waiters = blocked_;
    return counters;
}

std::uint32_t VirtualBoard::peekFifo(std::uint32_t* words, std::uint32_t capacity) {
    Lock lock(mutex_);
    catchUp();
    // A null buffer copies nothing and returns 0.
    return words != nullptr ? fifo_.peek(words, capacity) : 0;
}

void VirtualBoard::setCapture(std::uint32_t limit) {
    Lock lock(mutex_);
    catchUp();
    // A limit of 0 resets the capture buffer; any other limit is set on the existing capture.
    if (limit == 0) {
        capture_.reset(0);
    } else {
        capture_.setLimit(limit);
    }
}

std::uint32_t VirtualBoard::readCapture(std::uint32_t* words, std::uint32_t capacity) {
    Lock lock(mutex_);
    catchUp();
    return words != nullptr ? static_cast<std::uint32_t>(capture_.copyOut(words, capacity)) : 0;
}

void VirtualBoard::setCaptureFile(std::string path) {
    Lock lock(mutex_);
    catchUp();
    // The replace flag is read from the environment at each call.
    wav_.setPath(std::move(path), captureReplaceFromEnvironment());
    // A capture asked for while the clock runs begins at once.
    if (divisor_ != 0) wav_.start(captureRate(clock_.countsPerSecond(), divisor_));
}

bool VirtualBoard::capturing() {
    Lock lock(mutex_);
    // Capture-state queries take the lock but do not call catchUp.
    return wav_.active();
}

KVX_CaptureState VirtualBoard::captureState() {
    Lock lock(mutex_);
    KVX_CaptureState state{};
    const std::string* text = nullptr;
    // An active capture wins over a refusal; with neither, the state stays zeroed and the text
    // empty.
    if (wav_.active()) {
        state.state = KVX_CAPTURE_ON;
        text = &wav_.path();
    } else if (!wav_.refusal().empty()) {
        state.state = KVX_CAPTURE_REFUSED;
        text = &wav_.refusal();
    }
    // At most size - 1 characters are copied into the zero-initialised state, so text always ends
    // in a NUL.
    if (text != nullptr) text->copy(state.text, sizeof state.text - 1);
    return state;
}

void VirtualBoard::noteUncaptured(std::string note) {
    Lock lock(mutex_);
    // The note is only stored; no catchUp is needed.
    uncaptured_note_ = std::move(note);
}

void VirtualBoard::finishCaptureFile() {
    Lock lock(mutex_);
    catchUp();
    // Also gives the path up, and with it the empty first file of a capture whose clock never started.
    wav_.setPath({});
}

std::uint32_t VirtualBoard::readLog(KVX_LogEntry* entries, std::uint32_t capacity) {
    Lock lock(mutex_);
    if (entries != nullptr) log_.copyOut(entries, capacity);
    // The size is returned even when entries is null, so a caller can ask for the count first.
    return static_cast<std::uint32_t>(log_.size());
}

void VirtualBoard::clearLog() {
    Lock lock(mutex_);
    // Both logs are reset together with kLogLimit, so the entries and their sequence numbers stay
    // in step.
    log_.reset(kLogLimit);
    logSequence_.reset(kLogLimit);
}

std::uint32_t VirtualBoard::readLogSequence(std::uint64_t* sequence, std::uint32_t capacity) {
    Lock lock(mutex_);
    if (sequence != nullptr) logSequence_.copyOut(sequence, capacity);
    return static_cast<std::uint32_t>(logSequence_.size());
}

}  // namespace kvx
