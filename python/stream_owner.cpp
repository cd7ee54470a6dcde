#include "python/stream_owner.h"

#include <pthread.h>
#include <signal.h>

#include "platform/window_message.h"
#include "session/board_rate.h"
#include "stream/board_list.h"
#include "stream/dac_thread.h"
#include "stream/driver_library.h"
#include "stream/stream.h"
#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "stream/write_n.h"
#include "summary/stream_summary.h"

namespace pydac {
namespace {

void ApplySettings(const StreamSettings& settings) {
    StreamState.Amplitude.store(settings.amplitude, std::memory_order_relaxed);
    StreamState.SampleRate.store(settings.rate, std::memory_order_relaxed);
    StreamState.WaveSamples.store(settings.samples, std::memory_order_relaxed);
}

void ThrowIfMissing(std::int64_t board) {
    if (auto missing = MissingBoardText(board)) throw BoardMissing(*missing);
}

// The streaming thread starts with every signal blocked, so the interpreter's signals (Ctrl+C) reach the
// Python threads alone: delivered to the streaming thread, one could cut a real driver's interrupt wait
// short with a result other than an abort.
class SignalsBlocked {
  public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  private:
    sigset_t previous_;
};

}  // namespace

// A script may sleep through its whole stream without calling wait(), so the engine's posts are delivered
// here, as the window's timer delivers them, before the queue could fill and drop them.
PostDelivery::PostDelivery() {
    SignalsBlocked blocked;
    thread_ = std::thread([this] {
        // Named, so that a look at the process's threads tells it from the streaming thread.
        pthread_setname_np(pthread_self(), kThreadName);
        std::unique_lock lock(lock_);
        while (!stop_.wait_for(lock, kPeriod, [this] { return stopping_; })) {
            lock.unlock();
            platform::DeliverPosted();
            lock.lock();
        }
    });
}

PostDelivery::~PostDelivery() {
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    stop_.notify_one();
    thread_.join();
    platform::DeliverPosted();
}

WriteFailed::WriteFailed(std::uint64_t count, std::vector<std::string> texts)
    : std::runtime_error(summary::WriteFailuresText(count)), count(count), texts(std::move(texts)) {}

StreamOwner& StreamOwner::Instance() {
    // Never destroyed: the interpreter's exit handler may still stop a stream after static destruction
    // has begun in another module.
    static StreamOwner* owner = new StreamOwner;
    return *owner;
}

void StreamOwner::ThrowIfRunning(const char* what) const {
    if (current_.load(std::memory_order_relaxed) != 0) {
        throw StreamRunning(std::string("a stream is running: ") + what +
                            " (the engine's state is process-wide, one stream per process)");
    }
}

StreamOwner::Id StreamOwner::Start(const StreamSettings& settings, std::optional<PlaySettings> play) {
    std::lock_guard lock(lock_);
    ThrowIfRunning("stop it before another starts");
    ThrowIfMissing(settings.board);
    const auto board = static_cast<std::int32_t>(settings.board);
    // The one read of the base clock before the start sequence, as dacstream-cli makes it.
    const board::TBoardClock clock = session::ReadBoardClock(board);
    std::unique_ptr<TSamplePlayer> player;
    std::optional<summary::PlayedSource> played;
    StreamSettings applied = settings;
    if (play) {
        const int channels = play->source->Channels();
        const session::FrameRateFit fitted = session::FitFrameRate(clock, board, play->frameRate, channels);
        if (!fitted.error.empty()) throw RateUnreachable(fitted.error);
        applied.rate = fitted.wordRate;
        played.emplace();
        played->kind = "array";
        played->format = play->format;
        played->channels = channels;
        played->frames = play->frames;
        played->frameRateRequested = play->frameRate;
        played->frameRateAchieved = fitted.fit.achievedHz / channels;
        played->frameRateErrorPpm = fitted.fit.errorPpm;
        player = std::make_unique<TSamplePlayer>(*play->source, play->loop);
    } else if (const std::string above = session::RateAboveClockText(settings.rate, clock); !above.empty()) {
        throw RateUnreachable("rate: " + above);
    }
    ApplySettings(applied);
    auto record = std::make_unique<summary::StreamRecord>(TStream::Window());
    auto delivery = std::make_unique<PostDelivery>();
    started_ = std::chrono::steady_clock::now();
    {
        SignalsBlocked blocked;
        StartStream(board, player.get());
    }
    record_ = std::move(record);
    delivery_ = std::move(delivery);
    settings_ = applied;
    if (play) {
        source_ = std::move(play->source);
        loop_ = play->loop;
    }
    player_ = std::move(player);
    played_ = std::move(played);
    const Id id = ++last_;
    current_.store(id, std::memory_order_release);
    return id;
}

StreamEnd StreamOwner::StopCurrent() {
    StreamEnd end;
    summary::StreamSummary stream;
    using Clock = std::chrono::steady_clock;
    stream.seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    stream.stream = StopStream();
    delivery_.reset();  // and with it the thread's last notifications
    // After the end of input the stream lasted until its last frame was out.
    if (stream.stream.Ended && stream.stream.Ended->How == TStreamEnd::EndOfInput)
        stream.seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    stream.rateRequested = settings_.rate;
    stream.amplitudeCode = settings_.amplitude;
    stream.samplesPerWave = settings_.samples;
    stream.ended = summary::EndedText(stream.stream, summary::kEndedStopRequest);
    if (played_) {
        stream.source = std::move(played_);
        stream.source->loops = summary::LoopsPlayed(stream.source->frames, stream.source->channels,
                                                    stream.stream.Worker.OutCount, loop_);
    }
    played_.reset();
    player_.reset();
    source_.reset();
    stream.writeErrorCount = record_->WriteErrorCount();
    stream.writeErrors = record_->WriteErrorTexts();
    stream.driverLibrary = DriverLibraryPath();
    record_.reset();
    end.json = summary::SummaryJson(stream);
    // Without its line end: the module hands out the object, not the line.
    while (!end.json.empty() && end.json.back() == '\n') end.json.pop_back();
    end.report = stream.stream;
    end.writeErrorCount = stream.writeErrorCount;
    end.writeErrors = std::move(stream.writeErrors);
    lastStopped_ = current_.load(std::memory_order_relaxed);
    lastEnd_ = end;
    current_.store(0, std::memory_order_release);
    end.stoppedNow = true;
    return end;
}

std::optional<StreamEnd> StreamOwner::Stop(Id id) {
    std::lock_guard lock(lock_);
    if (id != 0 && current_.load(std::memory_order_relaxed) == id) return StopCurrent();
    if (id != 0 && lastStopped_ == id) return lastEnd_;
    return std::nullopt;
}

std::optional<StreamEnd> StreamOwner::StopAny() {
    std::lock_guard lock(lock_);
    if (current_.load(std::memory_order_relaxed) == 0) return std::nullopt;
    return StopCurrent();
}

bool StreamOwner::AwaitEnd(Id id, std::chrono::milliseconds slice) {
    std::lock_guard lock(lock_);
    if (id == 0 || current_.load(std::memory_order_relaxed) != id) return true;
    return StreamState.DACThread->WaitFor(slice);
}

std::optional<TStreamReport> StreamOwner::Live(Id id) {
    std::lock_guard lock(lock_);
    if (id == 0 || current_.load(std::memory_order_relaxed) != id) return std::nullopt;
    return CurrentStreamReport();
}

void StreamOwner::SetAmplitude(Id id, std::uint32_t amplitude) {
    std::lock_guard lock(lock_);
    if (id == 0 || current_.load(std::memory_order_relaxed) != id) return;
    settings_.amplitude = amplitude;
    StreamState.Amplitude.store(amplitude, std::memory_order_relaxed);
}

void StreamOwner::SetSamples(Id id, std::uint32_t samples) {
    std::lock_guard lock(lock_);
    if (id == 0 || current_.load(std::memory_order_relaxed) != id) return;
    settings_.samples = samples;
    StreamState.WaveSamples.store(samples, std::memory_order_relaxed);
}

// As the sample-rate slider does during a stream: the new divisor goes to the board at once.
void StreamOwner::SetRate(Id id, std::uint32_t rate) {
    std::lock_guard lock(lock_);
    if (id == 0 || current_.load(std::memory_order_relaxed) != id) return;
    const board::TBoardClock clock(StreamState.BaseClock.load(std::memory_order_relaxed));
    if (const std::string above = session::RateAboveClockText(rate, clock); !above.empty())
        throw RateUnreachable("rate: " + above);
    settings_.rate = rate;
    StreamState.SampleRate.store(rate, std::memory_order_relaxed);
    StreamState.SetRate();
}

std::optional<const void*> StreamOwner::PlayedData(Id id) {
    std::lock_guard lock(lock_);
    if (id == 0 || current_.load(std::memory_order_relaxed) != id || !source_) return std::nullopt;
    return source_->Data();
}

std::int32_t StreamOwner::WriteWords(std::int32_t n, const StreamSettings& settings) {
    std::lock_guard lock(lock_);
    ThrowIfRunning("write_words would interleave with its refills");
    CheckWriteNBound(n);
    ThrowIfMissing(settings.board);
    ApplySettings(settings);
    StreamState.BoardIndex.store(settings.board, std::memory_order_relaxed);
    {
        std::lock_guard refill(StreamState.RefillLock);
        StreamState.Phases = {0, 0, 0, 0};
    }
    summary::StreamRecord record(TStream::Window());
    WriteN(n);
    platform::DeliverPosted();
    if (record.WriteErrorCount() > 0) throw WriteFailed(record.WriteErrorCount(), record.WriteErrorTexts());
    return n > 0 ? n : 0;
}

}  // namespace pydac
