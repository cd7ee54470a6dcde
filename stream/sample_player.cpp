/*
 * Feeds the board FIFO's refills from a ring of FIFO words, which is filled in one of two ways.
 * With segments, a TSampleReader thread pulls queued sources into the ring. With blocks, callers
 * of Write convert their samples and push them in. Prepare must run before the first Refill: it
 * sizes the refill buffer and the ring, sets the waits, and starts the reader or marks the block
 * ring started. The streaming thread then calls Refill, AwaitInput, RanDry and Exhausted, while
 * writers call Write and CloseInput. Pushed wakes a refill waiting for input, and Figures collects
 * the atomic counters for the report.
 */
#include "stream/sample_player.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "stream/dac_thread.h"
#include "stream/fifo_refill.h"
#include "stream/fifo_word.h"

namespace {

// The short-input wait: an eighth of the FIFO's play-out time, within these bounds (a stop request
// waits for at most one of them).
constexpr std::chrono::microseconds kInputWaitMin{1000};
constexpr std::chrono::microseconds kInputWaitMax{50000};
// A writer that finds the ring full looks again after a sixteenth of the ring's play-out time, within
// these bounds: the streaming thread never wakes it, it only makes room.
constexpr std::chrono::microseconds kRoomPollMin{500};
constexpr std::chrono::microseconds kRoomPollMax{5000};
// Frames a write converts at a time.
constexpr std::size_t kWriteChunkFrames = 4096;

// Capping at 1e9 µs before the conversion keeps huge quotients from overflowing int64 when they
// are cast.
std::chrono::microseconds Clamped(double us, std::chrono::microseconds low, std::chrono::microseconds high) {
    return std::clamp(std::chrono::microseconds(static_cast<std::int64_t>(std::min(us, 1e9))), low, high);
}

// Used in the member initializer, so a bad count throws before anything else is built.
int CheckedChannels(int channels) {
    if (channels < 1 || channels > 4)
        throw std::invalid_argument("a stream has 1 to 4 channels, not " + std::to_string(channels));
    return channels;
}

// Moves every word of from into a new ring of capacity words (at least what from holds). Neither ring
// has another user while it runs.
std::unique_ptr<samples::TSampleRing> Regrown(samples::TSampleRing& from, std::size_t capacity) {
    // The capacity never drops below what from holds, and the vector is shrunk to what Pop
    // actually returned before pushing.
    auto to = std::make_unique<samples::TSampleRing>(std::max(capacity, from.ReadAvailable()));
    std::vector<std::uint32_t> words(from.ReadAvailable());
    words.resize(from.Pop(words.data(), words.size()));
    to->Push(words.data(), words.size());
    return to;
}

}  // namespace

// A looping source is queued with no repeat count, any other with one play. The input is then
// closed, so this source is the whole stream.
TSamplePlayer::TSamplePlayer(TSampleSource& source, bool loop, const TPlayerOptions& options)
    : TSamplePlayer(source.Channels(), TFeed::Segments, options) {
    Queue(source, loop ? std::nullopt : std::optional<std::uint64_t>(1));
    CloseInput();
}

// For blocks, the ring and the conversion scratch buffer of one chunk are made here so that Write
// works before Prepare; the ring holds at least kMinBlockRingWords words. For segments, the ring
// is made in Prepare.
TSamplePlayer::TSamplePlayer(int channels, TFeed feed, const TPlayerOptions& options)
    : channels_(CheckedChannels(channels)), feed_(feed), options_(options) {
    if (feed_ == TFeed::Blocks) {
        const std::size_t frames = options_.RingFrames != 0 ? options_.RingFrames : kDefaultBlockRingFrames;
        ring_ = std::make_unique<samples::TSampleRing>(
            std::max(frames * static_cast<std::size_t>(channels_), kMinBlockRingWords));
        writeWords_ = std::make_unique_for_overwrite<std::uint32_t[]>(kWriteChunkFrames *
                                                                      static_cast<std::size_t>(channels_));
    }
}

// Stops the reader thread and releases any blocked writers before the members are destroyed.
TSamplePlayer::~TSamplePlayer() { StopReader(); }

// Refuses a segment on a block-fed player, a channel count that differs from the stream's, and a
// repeat count of 0; no repeat count is accepted.
void TSamplePlayer::CheckSegment(const TSampleSource& source, std::optional<std::uint64_t> repeat) const {
    if (feed_ != TFeed::Segments) throw std::logic_error("a stream fed by writes takes no segments");
    if (source.Channels() != channels_) {
        throw std::invalid_argument("a segment of " + std::to_string(source.Channels()) +
                                    " channels in a stream of " + std::to_string(channels_));
    }
    if (repeat && *repeat == 0) throw std::invalid_argument("a segment plays at least once (repeat 0)");
}

TSegmentQueue::TId TSamplePlayer::Queue(TSampleSource& source, std::optional<std::uint64_t> repeat) {
    CheckSegment(source, repeat);
    return queue_.Append({&source, repeat});
}

TSegmentQueue::TId TSamplePlayer::Replace(TSampleSource& source, std::optional<std::uint64_t> repeat) {
    CheckSegment(source, repeat);
    return queue_.Replace({&source, repeat});
}

std::optional<TSegmentSwitch> TSamplePlayer::NextSwitch() noexcept { return switches_.Pop(); }

// closed_ is set under writeLock_, so a writer inside Write sees it at its next check; Pushed then
// wakes a refill waiting in AwaitInput, so it sees the end of input.
void TSamplePlayer::CloseInput() {
    if (feed_ == TFeed::Segments) {
        queue_.Close();
        return;
    }
    {
        std::lock_guard lock(writeLock_);
        closed_.store(true, std::memory_order_release);
    }
    Pushed();
}

// Converts and pushes whole frames until all are written or the input is stopped or closed. A full
// ring before Prepare returns NeedsStart, because nothing would drain it yet. Once started, a full
// ring waits for room, and stopped is consulted only then.
TSamplePlayer::TWrite TSamplePlayer::Write(const void* samples, samples::TSampleKind kind, std::size_t frames,
                                           const std::function<bool()>& stopped) {
    if (feed_ != TFeed::Blocks) throw std::logic_error("a stream of segments takes no writes");
    std::unique_lock lock(writeLock_);
    TWrite result;
    const auto frame = static_cast<std::size_t>(channels_);
    const std::size_t frameBytes = samples::SampleBytes(kind) * frame;
    const auto* bytes = static_cast<const unsigned char*>(samples);
    while (result.Frames < frames) {
        if (inputStopped_ || closed_.load(std::memory_order_relaxed)) {
            result.Status = TWrite::TStatus::Stopped;
            break;
        }
        const std::size_t room = ring_->WriteAvailable() / frame;
        if (room == 0) {
            if (!started_) {
                result.Status = TWrite::TStatus::NeedsStart;
                break;
            }
            if (stopped && stopped()) {
                result.Status = TWrite::TStatus::Stopped;
                break;
            }
            // Releases the lock while waiting, so StopReader can take it. The streaming thread
            // never notifies, so the roomPoll_ timeout is what brings the next look at the ring.
            writeStopped_.wait_for(lock, roomPoll_, [this] { return inputStopped_; });
            continue;
        }
        // With room for 10000 frames and 6000 still to write, this pass takes 4096 frames.
        const std::size_t n = std::min({room, frames - result.Frames, kWriteChunkFrames});
        const std::size_t words = n * frame;
        clippedWritten_.fetch_add(samples::SamplesToWords(kind, bytes + result.Frames * frameBytes, words,
                                                          channels_, writeWords_.get()),
                                  std::memory_order_relaxed);
        ring_->Push(writeWords_.get(), words);
        result.Frames += n;
        framesWritten_.fetch_add(static_cast<std::int64_t>(n), std::memory_order_relaxed);
        wordsWritten_.fetch_add(static_cast<std::int64_t>(words), std::memory_order_relaxed);
        // Wakes a refill waiting for input after each chunk, not only at the end of the write.
        Pushed();
    }
    const std::uint64_t underruns = underruns_.load(std::memory_order_relaxed);
    // underrunsTold_ is read and updated under writeLock_, so each underrun is told to exactly one
    // Write.
    result.UnderrunsSinceLast = underruns - underrunsTold_;
    underrunsTold_ = underruns;
    return result;
}

std::size_t TSamplePlayer::Buffered() const {
    // The words held are the capacity less the free room; the min keeps the subtraction from
    // wrapping if the free room ever exceeds the capacity. ReadyToStart calls this with writeLock_
    // held.
    return ring_->Capacity() - std::min(ring_->Capacity(), ring_->WriteAvailable());
}

std::size_t TSamplePlayer::WriteAvailable() const {
    if (feed_ != TFeed::Blocks) return 0;
    std::lock_guard lock(writeLock_);
    return ring_->WriteAvailable() / static_cast<std::size_t>(channels_);
}

// A block-fed stream is ready once its input is closed, its ring has no room for another frame, or
// it holds at least a FIFO's worth of words (a negative fifoWords counts as 0).
bool TSamplePlayer::ReadyToStart(std::int32_t fifoWords) const {
    if (feed_ != TFeed::Blocks) return true;
    std::lock_guard lock(writeLock_);
    const std::size_t frame = static_cast<std::size_t>(channels_);
    return closed_.load(std::memory_order_relaxed) || ring_->WriteAvailable() < frame ||
           Buffered() >= static_cast<std::size_t>(std::max(fifoWords, 0));
}

void TSamplePlayer::Prepare(std::int32_t fifoWords, double wordRate) {
    // The floors of one word and one word per second keep the divisions below from dividing by
    // zero.
    const auto fifo = static_cast<std::size_t>(std::max(fifoWords, 1));
    const double rate = std::max(wordRate, 1.0);
    const auto frame = static_cast<std::size_t>(channels_);
    bufferWords_ = fifo;
    buffer_ = std::make_unique_for_overwrite<std::uint32_t[]>(fifo);
    // A FIFO of 8192 words at 48000 words per second plays out in about 170667 µs, an eighth of
    // which is about 21333 µs, inside the bounds.
    inputWait_ = Clamped(static_cast<double>(fifo) / rate * 1e6 / 8, kInputWaitMin, kInputWaitMax);
    shortOfInput_ = false;
    lacked_ = 0;
    popped_ = 0;
    framesOut_ = 0;
    // All four channels' fill words are built, whatever channels_ is; Refill copies only the first
    // frame's worth.
    for (int ch = 0; ch < 4; ++ch) {
        fillFrame_[static_cast<std::size_t>(ch)] =
            PackFIFOWord(0, static_cast<std::uint32_t>(ch), options_.IdleCodes[static_cast<std::size_t>(ch)]);
    }
    underruns_ = 0;
    wordsMissing_ = 0;
    framesFilled_ = 0;
    halted_ = false;
    haltedDry_ = false;
    if (feed_ == TFeed::Blocks) {
        std::lock_guard lock(writeLock_);
        // The block ring grows to at least two FIFOs and keeps every word that was already
        // written.
        if (ring_->Capacity() < 2 * fifo) ring_ = Regrown(*ring_, 2 * fifo);
        // A ring of 32768 words at 48000 words per second gives about 42667 µs, which clamps to
        // 5000 µs.
        roomPoll_ =
            Clamped(static_cast<double>(ring_->Capacity()) / rate * 1e6 / 16, kRoomPollMin, kRoomPollMax);
        started_ = true;
        return;
    }
    // With RingFrames set, the depth is at least two FIFOs; without it, the larger of four FIFOs
    // and one second of words. A FIFO of 8192 words at 96000 words per second gives 96000 words.
    const std::size_t depth = options_.RingFrames != 0
                                  ? std::max(options_.RingFrames * frame, 2 * fifo)
                                  : std::max(4 * fifo, static_cast<std::size_t>(std::ceil(rate)));
    ring_ = std::make_unique<samples::TSampleRing>(depth);
    // Cleared before the reader is made, so that no segment starts from an earlier run remain.
    starts_.Clear();
    reader_ = std::make_unique<TSampleReader>(queue_, channels_, *ring_, starts_, [this] { Pushed(); });
    reader_->WaitUntilFilled(kFillLimit);
}

// For segments, reader_ exists only after Prepare. The acquire load pairs with the release store
// in CloseInput.
bool TSamplePlayer::InputEnded() const noexcept {
    if (feed_ == TFeed::Blocks) return closed_.load(std::memory_order_acquire);
    return reader_->Ended();
}

// A start lies in this refill when its word is among the popped ones; the refill writes them first, so
// the frame follows from the frames written before it.
void TSamplePlayer::ReportSwitches(std::size_t popped) noexcept {
    // Starts are counted in words popped since Prepare, and popped_ does not yet include this
    // refill. With 2 channels, popped_ at 1000 and a start at word 1100, the switch lands 50
    // frames after framesOut_. A start before popped_ lands on framesOut_ itself.
    while (const std::optional<TSegmentStart> start = starts_.Front()) {
        if (start->Word >= popped_ + popped) break;
        const auto offset = static_cast<std::int64_t>((start->Word - std::min(start->Word, popped_)) /
                                                      static_cast<std::uint64_t>(channels_));
        // When the switch queue is full, the switch is dropped and counted in switchesLost_.
        if (!switches_.Push({start->Id, framesOut_ + offset})) {
            switchesLost_.store(switchesLost_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        }
        starts_.Drop();
    }
}

// Returns the words handed to the FIFO, including padding, even when the write fails; the write's
// result goes out through writeResult. After a halt it writes nothing and returns 0.
std::int32_t TSamplePlayer::Refill(TStream& stream, std::int32_t room, std::int32_t& writeResult) {
    writeResult = 0;
    if (halted_.load(std::memory_order_relaxed)) return 0;
    const auto frame = static_cast<std::size_t>(channels_);
    // The room is capped at the buffer size and rounded down to whole frames: with a room of 1001
    // words and 2 channels, 1000 fit.
    const std::size_t fits =
        room > 0 ? std::min(static_cast<std::size_t>(room), bufferWords_) / frame * frame : 0;
    std::size_t available = ring_->ReadAvailable();
    const bool ended = InputEnded();
    available -= available % frame;
    const std::size_t n = std::min(fits, available);
    // A short refill counts as an underrun only while the input is still open; at the end of input
    // it is normal.
    const bool shortOfInput = n < fits && !ended;
    ring_->Pop(buffer_.get(), n);
    ReportSwitches(n);
    popped_ += n;
    // Under Hold, the last frame written becomes the padding frame for later underruns.
    if (n > 0 && options_.OnUnderrun == TUnderrunPolicy::Hold)
        std::copy_n(buffer_.get() + n - frame, frame, fillFrame_.begin());
    std::size_t filled = 0;
    shortOfInput_ = false;
    if (shortOfInput) {
        // lacked_ tells AwaitInput how many words to wait for.
        lacked_ = fits - n;
        underruns_.fetch_add(1, std::memory_order_relaxed);
        wordsMissing_.fetch_add(lacked_, std::memory_order_relaxed);
        switch (options_.OnUnderrun) {
            case TUnderrunPolicy::Continue:
                shortOfInput_ = true;
                break;
            case TUnderrunPolicy::Stop:
                // The halt frame is the first frame that had no input.
                haltFrame_.store(framesOut_ + static_cast<std::int64_t>(n / frame),
                                 std::memory_order_relaxed);
                halted_.store(true, std::memory_order_release);
                break;
            case TUnderrunPolicy::Hold:
            case TUnderrunPolicy::Idle:
                // The board never runs dry: the room is filled, and the input resumes where it stopped.
                for (std::size_t at = n; at < fits; at += frame)
                    std::copy_n(fillFrame_.begin(), frame, buffer_.get() + at);
                filled = fits - n;
                framesFilled_.store(
                    framesFilled_.load(std::memory_order_relaxed) + static_cast<std::int64_t>(filled / frame),
                    std::memory_order_relaxed);
                break;
        }
    }
    const std::size_t total = n + filled;
    framesOut_ += static_cast<std::int64_t>(total / frame);
    // Nothing is written when the refill is empty; framesOut_ has already been left unchanged.
    if (total == 0) return 0;
    writeResult = WriteFIFOWords(stream, buffer_.get(), static_cast<std::int32_t>(total));
    return static_cast<std::int32_t>(total);
}

// Acts only under the Stop policy, and keeps the first halt if there was one. haltedDry_ marks a
// halt found on a dry wake-up, as against a short refill.
void TSamplePlayer::RanDry() noexcept {
    if (options_.OnUnderrun != TUnderrunPolicy::Stop || halted_.load(std::memory_order_relaxed)) return;
    haltFrame_.store(framesOut_, std::memory_order_relaxed);
    haltedDry_.store(true, std::memory_order_relaxed);
    halted_.store(true, std::memory_order_release);
}

bool TSamplePlayer::Exhausted() const noexcept {
    if (halted_.load(std::memory_order_relaxed)) return true;
    // Less than a frame left after the input ends counts as exhausted; such a partial frame is
    // never played.
    return InputEnded() && ring_->ReadAvailable() < static_cast<std::size_t>(channels_);
}

std::int32_t TSamplePlayer::EndResult() const noexcept {
    return halted_.load(std::memory_order_relaxed) ? kInputUnderrunResult : kEndOfInputResult;
}

// After a refill that was not short, this is a plain wait of inputWait_: the predicate never
// holds, so a notify does not cut it short. After a short refill, it waits until the missing words
// (capped at the ring's capacity) arrive or the input ends. After each timeout, it gives up once
// at least one frame is there or stopped is true.
void TSamplePlayer::AwaitInput(const std::function<bool()>& stopped) {
    std::unique_lock lock(waitLock_);
    if (!shortOfInput_) {
        inputCame_.wait_for(lock, inputWait_, [] { return false; });
        return;
    }
    const std::size_t wanted = std::min(lacked_, ring_->Capacity());
    const auto frame = static_cast<std::size_t>(channels_);
    // Set before waiting so that Pushed takes the lock and notifies; it is cleared on the way out.
    waiting_.store(1);
    while (!inputCame_.wait_for(lock, inputWait_,
                                [&] { return InputEnded() || ring_->ReadAvailable() >= wanted; })) {
        if (ring_->ReadAvailable() >= frame || stopped()) break;
    }
    waiting_.store(0);
}

void TSamplePlayer::Pushed() {
    // A read-modify-write orders the push before the look at the flag where the processor allows
    // (a full barrier on x86); elsewhere a wake-up lost to the race costs one wait's timeout.
    if (waiting_.fetch_or(0) == 0) return;
    std::lock_guard lock(waitLock_);
    inputCame_.notify_one();
}

// Stops the reader thread if there is one. For blocks, sets inputStopped_ under the lock and wakes
// every writer blocked in Write, each of which then returns Stopped.
void TSamplePlayer::StopReader() {
    if (reader_) reader_->Stop();
    if (feed_ == TFeed::Blocks) {
        {
            std::lock_guard lock(writeLock_);
            inputStopped_ = true;
        }
        writeStopped_.notify_all();
    }
}

// The reader's exception is given only once the reader has ended.
std::exception_ptr TSamplePlayer::InputException() const {
    return reader_ && reader_->Ended() ? reader_->Exception() : nullptr;
}

TStreamReport::TPlayback TSamplePlayer::Figures() const {
    TStreamReport::TPlayback figures;
    figures.Channels = channels_;
    figures.InputUnderruns = underruns_.load(std::memory_order_relaxed);
    figures.InputWordsMissing = wordsMissing_.load(std::memory_order_relaxed);
    figures.FramesFilled = framesFilled_.load(std::memory_order_relaxed);
    figures.SwitchesLost = switchesLost_.load(std::memory_order_relaxed);
    // False for a segment stream whose reader does not exist yet, so InputEnded is never called on
    // a null reader.
    figures.InputEnded = (feed_ == TFeed::Blocks || reader_) && InputEnded();
    if (halted_.load(std::memory_order_acquire)) {
        figures.UnderrunStop = TStreamReport::TPlayback::TUnderrunStop{
            haltFrame_.load(std::memory_order_relaxed), haltedDry_.load(std::memory_order_relaxed)};
    }
    // Block streams report this player's own write counters; segment streams report the reader's
    // counters, and the reader's error once it has ended.
    if (feed_ == TFeed::Blocks) {
        figures.FramesRead = framesWritten_.load(std::memory_order_relaxed);
        figures.WordsQueued = wordsWritten_.load(std::memory_order_relaxed);
        figures.ClippedSamples = clippedWritten_.load(std::memory_order_relaxed);
    } else if (reader_) {
        figures.FramesRead = reader_->FramesRead();
        figures.WordsQueued = reader_->WordsPushed();
        figures.ClippedSamples = reader_->ClippedSamples();
        if (reader_->Ended()) figures.InputError = reader_->Error();
    }
    return figures;
}
