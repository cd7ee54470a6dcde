#include "stream/sample_reader.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/thread_start.h"

namespace {

// Frames per read of a source: small beside the ring, large enough that a read costs little per word.
constexpr std::size_t kChunkFrames = 4096;
// How often a reader that finds the ring full looks again; the ring holds at least a second.
constexpr std::chrono::milliseconds kRoomPoll{5};
// The widest sample, so that one chunk buffer serves segments of every kind.
constexpr std::size_t kWidestSample = 8;

}  // namespace

TSampleReader::TSampleReader(TSegmentQueue& queue, int channels, samples::TSampleRing& ring,
                             TSegmentStarts& starts, std::function<void()> pushed)
    : queue_(queue), channels_(channels), ring_(ring), starts_(starts), pushed_(std::move(pushed)) {
    const auto frame = static_cast<std::size_t>(channels_);
    chunk_ = std::max<std::size_t>(1, std::min(kChunkFrames, ring_.Capacity() / 4 / frame));
    samples_.resize(chunk_ * frame * kWidestSample);
    words_.resize(chunk_ * frame);
    // Named, with the stop signals blocked, as every thread of the engine.
    thread_ = platform::StartNamedThread("dacstream-read", [this] { Run(); });
}

TSampleReader::~TSampleReader() { Stop(); }

void TSampleReader::Stop() {
    {
        std::lock_guard lock(lock_);
        stop_.store(true, std::memory_order_relaxed);
    }
    changed_.notify_all();
    queue_.Stop();
    if (thread_.joinable()) thread_.join();
}

void TSampleReader::WaitUntilFilled(std::chrono::milliseconds timeout) {
    std::unique_lock lock(lock_);
    changed_.wait_for(lock, timeout, [this] { return filled_ || Ended(); });
}

std::string TSampleReader::Error() const {
    std::lock_guard lock(lock_);
    return error_;
}

std::exception_ptr TSampleReader::Exception() const {
    std::lock_guard lock(lock_);
    return exception_;
}

void TSampleReader::MarkFilled() {
    {
        std::lock_guard lock(lock_);
        if (filled_) return;
        filled_ = true;
    }
    changed_.notify_all();
}

void TSampleReader::Run() noexcept {
    try {
        ReadAll();
    } catch (const std::exception& error) {
        std::lock_guard lock(lock_);
        error_ = error.what();
        exception_ = std::current_exception();
    } catch (...) {
        std::lock_guard lock(lock_);
        error_ = "unknown exception";
        exception_ = std::current_exception();
    }
    {
        std::lock_guard lock(lock_);
        ended_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
    pushed_();
}

bool TSampleReader::AwaitRoom() {
    std::unique_lock lock(lock_);
    return !changed_.wait_for(lock, kRoomPoll, [this] { return stop_.load(std::memory_order_relaxed); });
}

bool TSampleReader::PushAll(const std::uint32_t* words, std::size_t n) {
    for (;;) {
        const std::size_t pushed = ring_.Push(words, n);
        words += pushed;
        n -= pushed;
        if (pushed > 0) {
            wordsPushed_.fetch_add(static_cast<std::int64_t>(pushed), std::memory_order_relaxed);
            pushed_();
        }
        if (n == 0) return true;
        MarkFilled();
        if (!AwaitRoom()) return false;
    }
}

void TSampleReader::ReadAll() {
    // A queue that runs empty while open counts as filled: nothing more comes until the control side
    // appends, so the stream start need not wait for it.
    while (auto taken = queue_.Take([this] { MarkFilled(); })) {
        if (!ReadSegment(*taken)) return;
    }
}

bool TSampleReader::ReadSegment(const TSegmentQueue::TTaken& taken) {
    TSampleSource& source = *taken.Segment.Source;
    const samples::TSampleKind kind = source.Kind();
    // The start goes ahead of the segment's first word, so the streaming thread has it when it pops that.
    const TSegmentStart start{static_cast<std::uint64_t>(wordsPushed_.load(std::memory_order_relaxed)),
                              taken.Id};
    while (!starts_.Push(start)) {
        if (!AwaitRoom()) return false;
    }
    for (std::uint64_t passes = 0;; ++passes) {
        if (passes > 0 && !source.Rewind()) return true;
        std::int64_t passFrames = 0;
        for (;;) {
            if (stop_.load(std::memory_order_relaxed)) return false;
            const TSampleSource::TRead read = source.Read(samples_.data(), chunk_);
            if (read.frames > 0) {
                const std::size_t count = read.frames * static_cast<std::size_t>(channels_);
                clipped_.fetch_add(
                    samples::SamplesToWords(kind, samples_.data(), count, channels_, words_.data()),
                    std::memory_order_relaxed);
                frames_.fetch_add(static_cast<std::int64_t>(read.frames), std::memory_order_relaxed);
                passFrames += static_cast<std::int64_t>(read.frames);
                if (!PushAll(words_.data(), count)) return false;
            }
            if (read.end) break;
        }
        // A pass without a frame would loop for ever on nothing.
        if (passFrames == 0) return true;
        if (taken.Segment.Repeat && passes + 1 >= *taken.Segment.Repeat) return true;
        if (queue_.EndRequested(taken.Id)) return true;
    }
}
