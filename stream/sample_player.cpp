#include "stream/sample_player.h"

#include <algorithm>
#include <cmath>

#include "stream/fifo_refill.h"

namespace {

// The short-input wait: an eighth of the FIFO's play-out time, within these bounds (a stop request
// waits for at most one of them).
constexpr std::chrono::microseconds kInputWaitMin{1000};
constexpr std::chrono::microseconds kInputWaitMax{50000};

}  // namespace

TSamplePlayer::TSamplePlayer(TSampleSource& source, bool loop)
    : source_(source), loop_(loop), channels_(source.Channels()) {}

TSamplePlayer::~TSamplePlayer() { StopReader(); }

void TSamplePlayer::Prepare(std::int32_t fifoWords, double wordRate) {
    const auto fifo = static_cast<std::size_t>(std::max(fifoWords, 1));
    const auto second = static_cast<std::size_t>(std::ceil(std::max(wordRate, 1.0)));
    ring_ = std::make_unique<samples::TSampleRing>(std::max(4 * fifo, second));
    buffer_ = std::make_unique_for_overwrite<std::uint32_t[]>(fifo);
    const double playOutUs = static_cast<double>(fifo) / std::max(wordRate, 1.0) * 1e6 / 8;
    inputWait_ = std::clamp(std::chrono::microseconds(static_cast<std::int64_t>(std::min(playOutUs, 1e9))),
                            kInputWaitMin, kInputWaitMax);
    shortOfInput_ = false;
    lacked_ = 0;
    underruns_ = 0;
    wordsMissing_ = 0;
    reader_ = std::make_unique<TSampleReader>(source_, *ring_, loop_, [this] { Pushed(); });
    reader_->WaitUntilFilled(kFillLimit);
}

std::int32_t TSamplePlayer::Refill(TStream& stream, std::int32_t room, std::int32_t& writeResult) {
    writeResult = 0;
    const std::size_t fits = room > 0 ? static_cast<std::size_t>(room) / channels_ * channels_ : 0;
    std::size_t available = ring_->ReadAvailable();
    const bool ended = reader_->Ended();
    available -= available % static_cast<std::size_t>(channels_);
    const std::size_t n = std::min(fits, available);
    shortOfInput_ = n < fits && !ended;
    if (shortOfInput_) {
        lacked_ = fits - n;
        underruns_.fetch_add(1, std::memory_order_relaxed);
        wordsMissing_.fetch_add(lacked_, std::memory_order_relaxed);
    }
    if (n == 0) return 0;
    ring_->Pop(buffer_.get(), n);
    writeResult = WriteFIFOWords(stream, buffer_.get(), static_cast<std::int32_t>(n));
    return static_cast<std::int32_t>(n);
}

bool TSamplePlayer::Exhausted() const noexcept {
    return reader_->Ended() && ring_->ReadAvailable() < static_cast<std::size_t>(channels_);
}

void TSamplePlayer::AwaitInput(const std::function<bool()>& stopped) {
    std::unique_lock lock(waitLock_);
    if (!shortOfInput_) {
        inputCame_.wait_for(lock, inputWait_, [] { return false; });
        return;
    }
    const std::size_t wanted = std::min(lacked_, ring_->Capacity());
    const auto frame = static_cast<std::size_t>(channels_);
    waiting_.store(1);
    while (!inputCame_.wait_for(lock, inputWait_,
                                [&] { return reader_->Ended() || ring_->ReadAvailable() >= wanted; })) {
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

void TSamplePlayer::StopReader() {
    if (reader_) reader_->Stop();
}

TStreamReport::TPlayback TSamplePlayer::Figures() const {
    TStreamReport::TPlayback figures;
    figures.Channels = channels_;
    figures.InputUnderruns = underruns_.load(std::memory_order_relaxed);
    figures.InputWordsMissing = wordsMissing_.load(std::memory_order_relaxed);
    if (reader_) {
        figures.FramesRead = reader_->FramesRead();
        figures.WordsQueued = reader_->WordsPushed();
        figures.ClippedSamples = reader_->ClippedSamples();
        if (reader_->Ended()) figures.InputError = reader_->Error();
    }
    return figures;
}
