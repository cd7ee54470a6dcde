#include "python/stream_owner.h"

#include <algorithm>

#include "platform/thread_start.h"
#include "summary/stream_summary.h"

namespace pydac {
namespace {

// Every owner alive, for the interpreter's exit. Never destroyed: the exit handler may run after static
// destruction has begun in another module.
std::mutex ownersLock;
std::vector<std::weak_ptr<StreamOwner>>& Owners() {
    static auto* owners = new std::vector<std::weak_ptr<StreamOwner>>;
    return *owners;
}

}  // namespace

// A script may sleep through its whole stream without calling wait(), so the engine's posts are delivered
// here, as the window delivers them when woken, before the queue could fill and drop them.
PostDelivery::PostDelivery(session::Stream& stream) : stream_(stream) {
    // Named, so that a look at the process's threads tells it from the streaming thread, and with the stop
    // signals blocked, so that the interpreter's Ctrl+C reaches the Python threads alone.
    thread_ = platform::StartNamedThread(kThreadName, [this] {
        // Only a post or the destructor's wake-up ends a wait; the bound only keeps it within the system's.
        while (!stopping_.load()) {
            stream_.AwaitPosts(std::chrono::hours(24));
            stream_.Deliver();
        }
    });
}

PostDelivery::~PostDelivery() {
    stopping_.store(true);
    stream_.WakeDelivery();
    thread_.join();
    stream_.Deliver();
}

WriteFailed::WriteFailed(std::uint64_t count, std::vector<std::string> texts)
    : std::runtime_error(summary::WriteFailuresText(count)), count(count), texts(std::move(texts)) {}

std::shared_ptr<StreamOwner> StreamOwner::Make() {
    std::shared_ptr<StreamOwner> owner(new StreamOwner);
    std::lock_guard lock(ownersLock);
    auto& owners = Owners();
    owners.erase(std::remove_if(owners.begin(), owners.end(), [](const auto& o) { return o.expired(); }),
                 owners.end());
    owners.push_back(owner);
    return owner;
}

StreamOwner::~StreamOwner() {
    std::lock_guard lock(lock_);
    delivery_.reset();
}

session::WordSource StreamOwner::SourceOf(const StreamSettings& settings,
                                          const std::optional<PlaySettings>& play) {
    if (!settings.waves.empty())
        return session::GeneratedSource{settings.waves, settings.rate, settings.changes};
    if (!play) return session::CosineSource{settings.amplitude, settings.rate, settings.samples};
    session::PlayedSource played;
    played.source = play->source.get();
    played.loop = play->loop;
    played.frameRate = play->frameRate;
    played.kind = "array";
    played.format = play->format;
    played.frames = play->frames;
    return played;
}

void StreamOwner::Started(std::optional<PlaySettings> play) {
    delivery_ = std::make_unique<PostDelivery>(stream_);
    source_ = play ? std::move(play->source) : nullptr;
    running_.store(true, std::memory_order_release);
}

void StreamOwner::Start(const StreamSettings& settings, std::optional<PlaySettings> play) {
    std::lock_guard lock(lock_);
    stream_.Start(settings.board, SourceOf(settings, play));
    Started(std::move(play));
}

void StreamOwner::StartPlayer(const StreamSettings& settings, const PlayerSettings& player) {
    std::lock_guard lock(lock_);
    session::PlayedSource played;
    played.player = player.player;
    played.frameRate = player.frameRate;
    played.kind = "array";
    played.format = player.format;
    stream_.SetOutputRest(player.rest);
    stream_.SetWarnMargin(player.warnMargin);
    stream_.Start(settings.board, played);
    Started(std::nullopt);
}

std::vector<summary::Switch> StreamOwner::Switches() {
    std::lock_guard lock(lock_);
    return stream_.Switches();
}

std::optional<TStreamMargin::TWarning> StreamOwner::TakeWarning() {
    std::lock_guard lock(lock_);
    // After the stop too: the stream's margin keeps its warnings until the next start, so the last
    // second's reach the callback.
    return stream_.TakeWarning();
}

void StreamOwner::StartTogether(std::span<StreamOwner* const> owners,
                                std::span<const StreamSettings> settings,
                                std::vector<std::optional<PlaySettings>> plays) {
    // In one order whoever calls, so that two calls over the same owners cannot deadlock.
    std::vector<StreamOwner*> ordered(owners.begin(), owners.end());
    std::sort(ordered.begin(), ordered.end());
    ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
    std::vector<std::unique_lock<std::mutex>> locks;
    for (StreamOwner* owner : ordered) locks.emplace_back(owner->lock_);
    std::vector<session::Stream*> streams;
    std::vector<std::int64_t> boards;
    std::vector<session::WordSource> sources;
    for (std::size_t i = 0; i < owners.size(); ++i) {
        streams.push_back(&owners[i]->stream_);
        boards.push_back(settings[i].board);
        sources.push_back(SourceOf(settings[i], plays[i]));
    }
    session::StartTogether(streams, boards, sources);
    for (std::size_t i = 0; i < owners.size(); ++i) owners[i]->Started(std::move(plays[i]));
}

StreamEnd StreamOwner::Ended(summary::StreamSummary summary) {
    StreamEnd end;
    end.json = summary::SummaryJson(summary);
    // Without its line end: the module hands out the object, not the line.
    while (!end.json.empty() && end.json.back() == '\n') end.json.pop_back();
    end.report = summary.stream;
    end.writeErrorCount = summary.writeErrorCount;
    end.writeErrors = std::move(summary.writeErrors);
    return end;
}

std::optional<StreamEnd> StreamOwner::Stop() {
    std::lock_guard lock(lock_);
    if (!running_.load(std::memory_order_relaxed)) return lastEnd_;
    std::optional<summary::StreamSummary> summary = stream_.Stop();
    delivery_.reset();
    source_.reset();
    StreamEnd end = Ended(std::move(*summary));
    lastEnd_ = end;
    running_.store(false, std::memory_order_release);
    end.stoppedNow = true;
    return end;
}

void StreamOwner::StopAll() {
    std::vector<std::shared_ptr<StreamOwner>> alive;
    {
        std::lock_guard lock(ownersLock);
        for (const auto& owner : Owners()) {
            if (auto held = owner.lock()) alive.push_back(std::move(held));
        }
    }
    for (const auto& owner : alive) owner->Stop();
}

bool StreamOwner::AwaitEnd(std::chrono::milliseconds slice) {
    std::lock_guard lock(lock_);
    if (!running_.load(std::memory_order_relaxed)) return true;
    return stream_.AwaitEnd(slice);
}

std::string StreamOwner::RateNote() {
    std::lock_guard lock(lock_);
    return stream_.RateNote();
}

std::optional<TStreamReport> StreamOwner::Live() {
    std::lock_guard lock(lock_);
    if (!running_.load(std::memory_order_relaxed)) return std::nullopt;
    return stream_.Live();
}

void StreamOwner::SetAmplitude(std::uint32_t amplitude) {
    std::lock_guard lock(lock_);
    stream_.SetAmplitude(amplitude);
}

void StreamOwner::SetSamples(std::uint32_t samples) {
    std::lock_guard lock(lock_);
    stream_.SetSamples(samples);
}

void StreamOwner::SetRate(std::uint32_t rate) {
    std::lock_guard lock(lock_);
    stream_.SetRate(rate);
}

std::uint64_t StreamOwner::ChangeWave(int channel, const generator::TWaveChange& change,
                                      generator::TWhen when) {
    std::lock_guard lock(lock_);
    return stream_.ChangeWave(channel, change, when);
}

std::vector<generator::TChangeReport> StreamOwner::ChangeReports() {
    std::lock_guard lock(lock_);
    return stream_.ChangeReports();
}

std::vector<std::uint64_t> StreamOwner::StartChangeIds() {
    std::lock_guard lock(lock_);
    return stream_.StartChangeIds();
}

std::optional<const void*> StreamOwner::PlayedData() {
    std::lock_guard lock(lock_);
    if (!running_.load(std::memory_order_relaxed) || !source_) return std::nullopt;
    return source_->Data();
}

session::Written StreamOwner::WriteWords(std::int32_t n, const StreamSettings& settings) {
    const session::Written written =
        session::WriteWords(settings.board, settings.amplitude, settings.samples, n);
    if (written.errorCount > 0) throw WriteFailed(written.errorCount, written.errorTexts);
    return written;
}

}  // namespace pydac
