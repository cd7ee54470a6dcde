#include "stream/sample_reader.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// Frames per read of the source: small beside the ring, large enough that a read costs little per word.
constexpr std::size_t kChunkFrames = 4096;
// How often a reader that finds the ring full looks again; the ring holds at least a second.
constexpr std::chrono::milliseconds kRoomPoll{5};

}  // namespace

TSampleReader::TSampleReader(TSampleSource& source, samples::TSampleRing& ring, bool loop,
                             std::function<void()> pushed)
    : source_(source), ring_(ring), loop_(loop), pushed_(std::move(pushed)), thread_([this] { Run(); }) {}

TSampleReader::~TSampleReader() { Stop(); }

void TSampleReader::Stop() {
    {
        std::lock_guard lock(lock_);
        stop_.store(true, std::memory_order_relaxed);
    }
    changed_.notify_all();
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
    } catch (...) {
        std::lock_guard lock(lock_);
        error_ = "unknown exception";
    }
    {
        std::lock_guard lock(lock_);
        ended_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
    pushed_();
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
        std::unique_lock lock(lock_);
        if (changed_.wait_for(lock, kRoomPoll, [this] { return stop_.load(std::memory_order_relaxed); }))
            return false;
    }
}

void TSampleReader::ReadAll() {
    const int channels = source_.Channels();
    const std::size_t chunk = std::max<std::size_t>(
        1, std::min(kChunkFrames, ring_.Capacity() / 4 / static_cast<std::size_t>(channels)));
    std::vector<unsigned char> samples(chunk * static_cast<std::size_t>(channels) *
                                       samples::SampleBytes(source_.Kind()));
    std::vector<std::uint32_t> words(chunk * static_cast<std::size_t>(channels));
    std::int64_t passFrames = 0;
    while (!stop_.load(std::memory_order_relaxed)) {
        const TSampleSource::TRead read = source_.Read(samples.data(), chunk);
        if (read.frames > 0) {
            const std::size_t count = read.frames * static_cast<std::size_t>(channels);
            clipped_.fetch_add(
                samples::SamplesToWords(source_.Kind(), samples.data(), count, channels, words.data()),
                std::memory_order_relaxed);
            frames_.fetch_add(static_cast<std::int64_t>(read.frames), std::memory_order_relaxed);
            passFrames += static_cast<std::int64_t>(read.frames);
            if (!PushAll(words.data(), count)) return;
        }
        if (!read.end) continue;
        // A pass without a frame would loop for ever on nothing.
        if (!loop_ || passFrames == 0 || !source_.Rewind()) return;
        passFrames = 0;
    }
}
