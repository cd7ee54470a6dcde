#include "python/stream_owner.h"

#include <pthread.h>
#include <signal.h>

#include "platform/window_message.h"
#include "stream/board_list.h"
#include "stream/dac_thread.h"
#include "stream/driver_library.h"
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

StreamOwner::Id StreamOwner::Start(const StreamSettings& settings) {
    std::lock_guard lock(lock_);
    ThrowIfRunning("stop it before another starts");
    ThrowIfMissing(settings.board);
    ApplySettings(settings);
    auto record = std::make_unique<summary::StreamRecord>();
    auto delivery = std::make_unique<PostDelivery>();
    started_ = std::chrono::steady_clock::now();
    {
        SignalsBlocked blocked;
        StartStream(static_cast<std::int32_t>(settings.board));
    }
    record_ = std::move(record);
    delivery_ = std::move(delivery);
    const Id id = ++last_;
    current_.store(id, std::memory_order_release);
    return id;
}

StreamEnd StreamOwner::StopCurrent() {
    StreamEnd end;
    summary::StreamSummary stream;
    stream.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    stream.stream = StopStream();
    delivery_.reset();  // and with it the thread's last notifications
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
    if (id != 0 && current_.load(std::memory_order_relaxed) == id)
        StreamState.Amplitude.store(amplitude, std::memory_order_relaxed);
}

void StreamOwner::SetSamples(Id id, std::uint32_t samples) {
    std::lock_guard lock(lock_);
    if (id != 0 && current_.load(std::memory_order_relaxed) == id)
        StreamState.WaveSamples.store(samples, std::memory_order_relaxed);
}

// As the sample-rate slider does during a stream: the new divisor goes to the board at once.
void StreamOwner::SetRate(Id id, std::uint32_t rate) {
    std::lock_guard lock(lock_);
    if (id == 0 || current_.load(std::memory_order_relaxed) != id) return;
    StreamState.SampleRate.store(rate, std::memory_order_relaxed);
    StreamState.SetRate();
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
    summary::StreamRecord record;
    WriteN(n);
    platform::DeliverPosted();
    if (record.WriteErrorCount() > 0) throw WriteFailed(record.WriteErrorCount(), record.WriteErrorTexts());
    return n > 0 ? n : 0;
}

}  // namespace pydac
