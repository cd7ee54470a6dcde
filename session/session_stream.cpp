/*
 * Wraps one board's TStream in a session-level start, live control and stop. Start runs Check,
 * which reads the board clock once and refuses an unfit rate or wave before any other register is
 * touched, then Launch, which claims the board, seeds the shared state, builds the player or
 * generator and starts the thread. StartTogether makes every check before any launch and gives the
 * streams one clock-start group. StopTogether ends every thread and writes the rest words, then
 * drains each stream in turn with one shared TDrainCut, summarizes it and forgets it. WriteWords
 * is a one-off write under its own claim, outside any stream.
 */
#include "session/session_stream.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "session/board_claims.h"
#include "session/board_rate.h"
#include "session/drain_cut.h"
#include "stream/clock_start_group.h"
#include "stream/dac_thread.h"
#include "stream/driver_library.h"
#include "stream/fifo_refill.h"
#include "stream/sample_player.h"
#include "stream/settings_ranges.h"
#include "stream/stream_control.h"
#include "stream/write_n.h"

namespace session {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// MissingBoardText returns text only for a board that cannot be used; any text becomes a
// BoardMissing refusal.
void ThrowIfMissing(std::int64_t board) {
    if (auto missing = MissingBoardText(board)) throw Error(Error::Kind::BoardMissing, *missing);
}

// The generator for a source with its changes given (their ids into ids); throws Error (WaveSetting) with
// the problem.
std::unique_ptr<generator::TWaveGenerator> MakeGenerator(const GeneratedSource& source,
                                                         std::vector<std::uint64_t>* ids = nullptr) {
    // Both the constructor and each change can throw invalid_argument or length_error; both become
    // WaveSetting, so callers catch one kind. Ids are pushed in the order of source.changes, so
    // ids[k] belongs to changes[k].
    try {
        auto made = std::make_unique<generator::TWaveGenerator>(source.waves);
        for (const WaveChangeAt& change : source.changes) {
            const std::uint64_t id = made->Change(change.channel, change.change, change.when);
            if (ids != nullptr) ids->push_back(id);
        }
        return made;
    } catch (const std::invalid_argument& problem) {
        throw Error(Error::Kind::WaveSetting, problem.what());
    } catch (const std::length_error& problem) {
        throw Error(Error::Kind::WaveSetting, problem.what());
    }
}

// Each wave's settings come from Figures for its channel, so they are the wave as it now stands
// after any changes. Only the arbitrary sample count comes from the Waves() entry itself.
summary::GeneratedSource DescribeGenerator(const generator::TWaveGenerator& waves) {
    summary::GeneratedSource described;
    described.frameRateHz = static_cast<double>(waves.FrameRate());
    for (const generator::TWave& wave : waves.Waves()) {
        const generator::TChannelFigures figures = waves.Figures(wave.channel);
        const generator::TWave& now = figures.settings;
        summary::GeneratedChannel& channel = described.channels.emplace_back();
        channel.channel = now.channel;
        channel.function = generator::FunctionName(now.function);
        channel.frequencyRequested = now.frequency;
        channel.frequencyHz = figures.frequencyHz;
        channel.amplitudeCode = now.amplitude;
        channel.offsetCode = now.offset;
        channel.phaseDeg = now.phase;
        channel.duty = now.duty;
        channel.symmetry = generator::SymmetryOf(now.function, now.symmetry);
        channel.seed = now.seed;
        if (now.sweep)
            channel.sweep =
                summary::GeneratedChannel::Sweep{now.sweep->toHz, now.sweep->seconds, now.sweep->log};
        if (now.burst)
            channel.burst = summary::GeneratedChannel::Burst{now.burst->cycles, now.burst->periodS};
        channel.arbitrarySamples = wave.arbitrary.size();
        channel.clippedSamples = figures.clippedSamples;
    }
    return described;
}

std::string BusyText(std::int64_t board) {
    return "board " + std::to_string(board) + " is streaming already in this process";
}

// A claim on a board for a start that may still fail: released unless kept.
class Claim {
  public:
    // Throws BoardBusy when ClaimBoard refuses, so no code after a Claim runs without the board
    // claimed.
    Claim(std::int64_t board, TStream& stream) : board_(board) {
        if (!ClaimBoard(board, stream)) throw Error(Error::Kind::BoardBusy, BusyText(board));
    }
    // Any throw in Launch between the claim and Keep reaches this destructor and frees the board
    // again.
    ~Claim() {
        if (!kept_) ReleaseBoard(board_);
    }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    void Keep() { kept_ = true; }

  private:
    std::int64_t board_;
    bool kept_ = false;
};

}  // namespace

Stream::Stream() = default;

// A stream destroyed while running is stopped, which releases its board in Forget; the summary is
// discarded.
Stream::~Stream() {
    if (running_) Stop();
}

// Only checks that touch no register: this stream idle, the board present, no claim on it.
// BoardClaimed only looks, and the claim is taken later in Launch, where Claim can still refuse a
// board taken in between.
void Stream::Admit(std::int64_t board) const {
    if (running_) {
        throw Error(Error::Kind::AlreadyRunning,
                    "this stream is already running on board " + std::to_string(board_) + ": stop it first");
    }
    ThrowIfMissing(board);
    if (BoardClaimed(board)) throw Error(Error::Kind::BoardBusy, BusyText(board));
}

// Refusals throw Error, so a returned TChecked means the source fits. Its rate, amplitude,
// samples, note and description are what Launch puts into the stream.
Stream::TChecked Stream::Check(std::int64_t board, const WordSource& source) const {
    Admit(board);
    TChecked checked;
    // The session's one register access before the start sequence.
    checked.clock = ReadBoardClock(board);
    if (const auto* cosine = std::get_if<CosineSource>(&source)) {
        if (std::string above = RateAboveClockText(cosine->rate, checked.clock); !above.empty())
            throw Error(Error::Kind::RateAboveClock, above);
        if (std::string away = RateOutOfReachText(cosine->rate, checked.clock, board); !away.empty())
            throw Error(Error::Kind::RateOutOfReach, away);
        checked.rateNote = RateMismatchText(cosine->rate, checked.clock);
        checked.amplitude = cosine->amplitude;
        checked.rate = cosine->rate;
        checked.samples = cosine->samples;
        return checked;
    }
    if (const auto* generated = std::get_if<GeneratedSource>(&source)) {
        if (std::string above = RateAboveClockText(generated->rate, checked.clock); !above.empty())
            throw Error(Error::Kind::RateAboveClock, above);
        if (generated->checkAtFrameRate && !generated->waves.empty()) {
            // The callback sees the frame rate the board really clocks at this divisor: for
            // example, an exact word rate of 200000 words/s with 4 waves gives 50000 frames/s.
            // When ExactRateHz gives no rate, the callback is skipped.
            const std::uint32_t divisor = checked.clock.DivisorFor(generated->rate);
            if (const auto wordRate = checked.clock.ExactRateHz(divisor)) {
                const long double frameRate = *wordRate / static_cast<long double>(generated->waves.size());
                if (std::string problem = generated->checkAtFrameRate(frameRate); !problem.empty())
                    throw Error(Error::Kind::WaveSetting, problem);
            }
        }
        // Every check the start would make, on a generator of its own: a refusal touches no register.
        const std::unique_ptr<generator::TWaveGenerator> probe = MakeGenerator(*generated);
        try {
            // The probe generator exists only for this check and is discarded. Launch builds its
            // own from the same source, so it meets the same checks at the same clock.
            probe->Prepare(0, checked.clock.BaseClock(), checked.clock.DivisorFor(generated->rate));
        } catch (const std::invalid_argument& problem) {
            throw Error(Error::Kind::WaveSetting, problem.what());
        }
        checked.amplitude = settings::kAmplitude.initial;
        checked.samples = settings::kWaveSamples.initial;
        checked.rate = generated->rate;
        checked.frameRate = probe->FrameRate();
        return checked;
    }
    const PlayedSource& played = std::get<PlayedSource>(source);
    // The channel count comes from the same object that Launch later plays: the front end's player
    // if one is given, else the source.
    const int channels = played.player != nullptr ? played.player->Channels() : played.source->Channels();
    const FrameRateFit fitted = FitFrameRate(checked.clock, board, played.frameRate, channels);
    if (!fitted.error.empty()) throw Error(Error::Kind::FrameRate, fitted.error);
    // The cosine settings say nothing of played frames: the window's starting positions.
    checked.amplitude = settings::kAmplitude.initial;
    checked.samples = settings::kWaveSamples.initial;
    checked.rate = fitted.wordRate;
    checked.frameFit = fitted.fit;
    checked.rateNote = fitted.note;
    summary::PlayedSource& described = checked.described.emplace();
    described.kind = played.kind;
    described.path = played.path;
    described.format = played.format;
    described.channels = channels;
    described.frames = played.frames.value_or(0);
    described.frameRateRequested = played.frameRate;
    // The fit is in words per second; dividing by the channels gives frames. For example, 96000
    // words/s over 2 channels is 48000 frames/s.
    described.frameRateAchieved = fitted.fit.achievedHz / channels;
    described.frameRateErrorPpm = fitted.fit.errorPpm;
    return checked;
}

// The order matters: claim, then state, then record, then player or generator, then the thread.
// Members change only after StartStream succeeds, except played_, rateNote_ and started_, which
// the start needs or which measure from it.
void Stream::Launch(std::int64_t board, const WordSource& source, const TChecked& checked,
                    const std::shared_ptr<TClockStartGroup>& group, std::size_t member) {
    Claim claim(board, stream_);
    // Stored before StartStream so the thread's first refill uses the checked values.
    TStreamState& state = stream_.State();
    state.Amplitude.store(checked.amplitude, std::memory_order_relaxed);
    state.SampleRate.store(checked.rate, std::memory_order_relaxed);
    state.WaveSamples.store(checked.samples, std::memory_order_relaxed);
    // The last stream's record goes first: its destructor removes the stream's sink.
    record_.reset();
    // Made on stream_ before the thread starts, so the record catches every post the thread makes.
    auto record = std::make_unique<summary::StreamRecord>(stream_);
    std::unique_ptr<TSamplePlayer> player;
    std::unique_ptr<generator::TWaveGenerator> waves;
    std::vector<std::uint64_t> ids;
    if (const auto* played = std::get_if<PlayedSource>(&source)) {
        // A played source without a player gets one made here, owned by player_ once started. A
        // given player is used but not owned.
        if (played->player == nullptr)
            player = std::make_unique<TSamplePlayer>(*played->source, played->loop, played->options);
        // Set before StartStream because the call picks its player from played_; each failure path
        // resets it.
        played_ = *played;
    } else {
        if (const auto* generated = std::get_if<GeneratedSource>(&source))
            waves = MakeGenerator(*generated, &ids);
        played_.reset();
    }
    rateNote_ = checked.rateNote;
    started_ = Clock::now();
    try {
        StartStream(stream_, static_cast<std::int32_t>(board),
                    played_ && played_->player != nullptr ? played_->player : player.get(), group.get(),
                    member, waves.get());
    } catch (const std::invalid_argument& problem) {
        // Not after the checks, which made the same ones at the same clock.
        played_.reset();
        throw Error(Error::Kind::WaveSetting, problem.what());
    } catch (const std::exception& error) {
        played_.reset();
        throw Error(Error::Kind::ThreadFailed,
                    std::string("cannot start the streaming thread: ") + error.what());
    }
    // From here the board stays claimed until Forget releases it.
    claim.Keep();
    running_ = true;
    board_ = board;
    record_ = std::move(record);
    player_ = std::move(player);
    {
        // ChangeWave, Deliver and the report getters take the same lock, so none sees a generator
        // half replaced.
        std::lock_guard lock(changeLock_);
        generator_ = std::move(waves);
        changeReports_.clear();
        startChangeIds_ = std::move(ids);
    }
    // The player whose segment switches CollectSwitches reads; null for the cosine and generated
    // sources, which have no player.
    active_ = played_ && played_->player != nullptr ? played_->player : player_.get();
    switches_.clear();
    described_ = checked.described;
    settings_ = {checked.amplitude, checked.rate, checked.samples};
    // Only StartTogether sets an offset, after its StartClocks; a lone Start leaves none.
    clockStartOffsetUs_.reset();
    group_ = group;
    drainCut_ = false;
}

// The note is cleared first, so a refusal in Check leaves no note of an earlier stream. The stream
// joins no group; the member index 0 goes unused.
void Stream::Start(std::int64_t board, const WordSource& source) {
    rateNote_.clear();
    const TChecked checked = Check(board, source);
    Launch(board, source, checked, nullptr, 0);
}

// Moves the generator's new change reports into changeReports_ under the lock, then hands out the
// posts. The count returned is that of Posts().Deliver.
std::size_t Stream::Deliver() {
    {
        std::lock_guard lock(changeLock_);
        if (generator_) {
            for (generator::TChangeReport& report : generator_->TakeReports())
                changeReports_.push_back(report);
        }
    }
    return stream_.Posts().Deliver();
}

// Returns a copy taken under the lock, so the caller never reads the vector while Deliver appends
// to it.
std::vector<generator::TChangeReport> Stream::ChangeReports() const {
    std::lock_guard lock(changeLock_);
    return changeReports_;
}

std::vector<std::uint64_t> Stream::StartChangeIds() const {
    std::lock_guard lock(changeLock_);
    return startChangeIds_;
}

// Refused with WaveSetting when this stream has no generator; otherwise returns the id that the
// generator gives the change.
std::uint64_t Stream::ChangeWave(int channel, const generator::TWaveChange& change, generator::TWhen when) {
    std::lock_guard lock(changeLock_);
    if (!generator_) throw Error(Error::Kind::WaveSetting, "this stream has no generator");
    try {
        return generator_->Change(channel, change, when);
    } catch (const std::invalid_argument& problem) {
        throw Error(Error::Kind::WaveSetting, problem.what());
    } catch (const std::length_error& problem) {
        throw Error(Error::Kind::WaveSetting, problem.what());
    }
}

TStreamReport Stream::Live() { return CurrentStreamReport(stream_); }

// False before any thread exists; true once the streaming thread has finished on its own.
bool Stream::EndedByItself() const {
    const TDACThread* thread = stream_.State().DACThread;
    return thread != nullptr && thread->Finished();
}

// True at once when there is no thread, so a caller never waits on a stream that has none.
bool Stream::AwaitEnd(std::chrono::milliseconds slice) {
    TDACThread* thread = stream_.State().DACThread;
    return thread == nullptr || thread->WaitFor(slice);
}

// Ignored while stopped. settings_ keeps the value so the summary reports the amplitude last set.
void Stream::SetAmplitude(std::uint32_t amplitude) {
    if (!running_) return;
    settings_.amplitude = amplitude;
    stream_.State().Amplitude.store(amplitude, std::memory_order_relaxed);
}

void Stream::SetSamples(std::uint32_t samples) {
    if (!running_) return;
    settings_.samples = samples;
    stream_.State().WaveSamples.store(samples, std::memory_order_relaxed);
}

// As the sample-rate slider does during a stream: the new divisor goes to the board at once.
void Stream::SetRate(std::uint32_t rate) {
    if (!running_) return;
    TStreamState& state = stream_.State();
    // The clock is rebuilt from the base clock the state holds, with no register read. The same
    // refusals as Check apply, but no mismatch note is made; state.SetRate then passes the new
    // rate on.
    const board::TBoardClock clock(state.BaseClock.load(std::memory_order_relaxed));
    if (std::string above = RateAboveClockText(rate, clock); !above.empty())
        throw Error(Error::Kind::RateAboveClock, above);
    if (std::string away = RateOutOfReachText(rate, clock, board_); !away.empty())
        throw Error(Error::Kind::RateOutOfReach, away);
    settings_.rate = rate;
    state.SampleRate.store(rate, std::memory_order_relaxed);
    state.SetRate();
}

std::optional<summary::StreamSummary> Stream::LiveSummary() {
    if (!running_) return std::nullopt;
    // Summarize starts from the last finished report; the live report replaces it and the end text
    // reads "running".
    summary::StreamSummary summary = Summarize("running", SecondsSince(started_));
    summary.stream = Live();
    summary.ended = summary::EndedText(summary.stream, "running");
    return summary;
}

void Stream::SetWarnMargin(std::chrono::microseconds margin) noexcept {
    stream_.Margin().SetWarnMargin(margin);
}

std::optional<TStreamMargin::TWarning> Stream::TakeWarning() noexcept {
    return stream_.Margin().TakeWarning();
}

// Drains NextSwitch until it gives none. Both Switches and Summarize call it, so no switch is lost
// between them.
void Stream::CollectSwitches() {
    if (active_ == nullptr) return;
    while (const std::optional<TSegmentSwitch> at = active_->NextSwitch())
        switches_.push_back({at->Segment, at->Frame});
}

const std::vector<summary::Switch>& Stream::Switches() {
    CollectSwitches();
    return switches_;
}

// The Deliver after Last() hands out the thread's last posts, so write errors and change reports
// are complete before they are read below.
summary::StreamSummary Stream::Summarize(const char* awaited, double seconds) {
    summary::StreamSummary summary;
    summary.stream = stream_.Last();
    Deliver();  // the thread's last notifications
    summary.seconds = seconds;
    // After the end of input the stream lasted until its last frame was out.
    if (summary.stream.Ended && summary.stream.Ended->How == TStreamEnd::EndOfInput)
        summary.seconds = SecondsSince(started_);
    summary.rateRequested = settings_.rate;
    summary.amplitudeCode = settings_.amplitude;
    summary.samplesPerWave = settings_.samples;
    summary.ended = summary::EndedText(summary.stream, awaited);
    std::lock_guard lock(changeLock_);
    if (generator_) {
        summary.generated = DescribeGenerator(*generator_);
        for (const generator::TChangeReport& report : changeReports_) {
            summary.changes.push_back({report.channel, report.askedAtS, report.requestedFrame,
                                       report.appliedFrame, report.lateFrames, report.outAfterMs});
        }
    }
    if (described_) {
        summary.source = described_;
        const std::int64_t framesRead = summary.stream.Playback ? summary.stream.Playback->FramesRead : 0;
        // When the source gave no frame count, the frames read are reported as its frames; the
        // loop count is then worked from them.
        if (!played_ || !played_->frames) summary.source->frames = framesRead;
        summary.source->loops =
            summary::LoopsPlayed(summary.source->frames, summary.source->channels,
                                 summary.stream.Worker.OutCount, played_ && played_->loop);
    }
    // record_ is set by every successful Launch, and Summarize runs only for a launched stream.
    summary.writeErrorCount = record_->WriteErrorCount();
    summary.writeErrors = record_->WriteErrorTexts();
    summary.driverLibrary = DriverLibraryPath();
    summary.clockStartOffsetUs = clockStartOffsetUs_;
    CollectSwitches();
    summary.switches = switches_;
    return summary;
}

// The record stays, the sink of late deliveries, until the next start.
void Stream::Forget() {
    // The TDrainCut lives on StopTogether's stack, so the stream must not keep pointing at it
    // after the stop returns.
    stream_.SetDrainTimer(nullptr);
    group_.reset();
    active_ = nullptr;
    player_.reset();
    played_.reset();
    described_.reset();
    // running_ goes false last, so the destructor and a second Stop find nothing to stop.
    ReleaseBoard(board_);
    running_ = false;
}

// A one-stream StopTogether. front() exists because a running stream always yields one summary.
std::optional<summary::StreamSummary> Stream::Stop(const char* awaited, std::function<bool()> stopRequested) {
    if (!running_) return std::nullopt;
    Stream* self = this;
    return StopTogether(std::span<Stream* const>(&self, 1), awaited, std::move(stopRequested)).front();
}

void StartTogether(std::span<Stream* const> streams, std::span<const std::int64_t> boards,
                   std::span<const WordSource> sources) {
    // Every check before any start, and those that touch no board first: a refusal leaves every board as
    // it was.
    for (std::size_t i = 0; i < streams.size(); ++i) {
        // Two entries on the same board, or the same Stream twice, are refused before any board is
        // touched.
        for (std::size_t j = 0; j < i; ++j) {
            if (boards[j] == boards[i]) throw Error(Error::Kind::BoardBusy, BusyText(boards[i]));
            if (streams[j] == streams[i]) {
                throw Error(Error::Kind::AlreadyRunning,
                            "a stream is given twice to start together (boards " + std::to_string(boards[j]) +
                                " and " + std::to_string(boards[i]) + ")");
            }
        }
        streams[i]->Admit(boards[i]);
    }
    std::vector<Stream::TChecked> checked;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        // Notes are cleared before the checks, so a refusal leaves no note from an earlier stream.
        streams[i]->rateNote_.clear();
        checked.push_back(streams[i]->Check(boards[i], sources[i]));
    }
    // One group for all; each stream's index in the span is its member number.
    const auto group = std::make_shared<TClockStartGroup>(streams.size());
    std::size_t launched = 0;
    try {
        for (; launched < streams.size(); ++launched)
            streams[launched]->Launch(boards[launched], sources[launched], checked[launched], group,
                                      launched);
    } catch (...) {
        // The members that did start go on without a clock, and are stopped.
        for (std::size_t i = launched; i < streams.size(); ++i) group->Leave(i);
        group->StartClocks();
        for (std::size_t i = 0; i < launched; ++i) streams[i]->Stop();
        throw;
    }
    group->StartClocks();
    // Offsets are read only after StartClocks, once the group has started every member's clock.
    for (std::size_t i = 0; i < streams.size(); ++i)
        streams[i]->clockStartOffsetUs_ = group->OffsetMicroseconds(i);
}

// Two passes. First every thread is ended and its rest words are written; then each stream is
// drained in turn, summarized and forgotten.
std::vector<summary::StreamSummary> StopTogether(std::span<Stream* const> streams, const char* awaited,
                                                 std::function<bool()> stopRequested) {
    // One cut for them all: a stop request during one drain cuts the ones after it too.
    bool requested = false;
    // The flag is sticky: once a request is seen it stays true, even if stopRequested later says
    // false.
    TDrainCut cut([&requested, &stopRequested] {
        requested = requested || (stopRequested && stopRequested());
        return requested;
    });
    std::vector<Stream*> running;
    std::vector<double> seconds;
    std::vector<std::chrono::milliseconds> limits;
    for (Stream* stream : streams) {
        if (!stream->running_) continue;
        running.push_back(stream);
        // Seconds are taken before the thread is ended, so drain time does not count toward the
        // stream's time.
        seconds.push_back(SecondsSince(stream->started_));
        limits.push_back(DrainLimit(EndStreamThread(stream->stream_)));
        // After the thread's last refill and before any drain: the rest words follow the last frame (a
        // stop request cuts their wait for room too).
        stream->stream_.SetDrainTimer(&cut);
        RestOutputs(stream->stream_, stream->rest_);
    }
    std::vector<summary::StreamSummary> summaries;
    for (std::size_t i = 0; i < running.size(); ++i) {
        Stream& stream = *running[i];
        stream.stream_.SetDrainTimer(&cut);
        DrainAndStopClock(stream.stream_, limits[i]);
        // Cut() reports whether a cut has happened by the end of this drain. A cut during the
        // first stream's drain marks every later stream as cut too.
        stream.drainCut_ = cut.Cut();
        summaries.push_back(stream.Summarize(awaited, seconds[i]));
        stream.Forget();
    }
    return summaries;
}

std::vector<TBoardEntry> Boards() { return BoardEntries(); }

// The write uses a temporary TStream under a claim of its own. TRelease frees the board on every
// exit, including throws.
Written WriteWords(std::int64_t board, std::uint32_t amplitude, std::uint32_t samples, std::int32_t n) {
    CheckWriteNBound(n);
    ThrowIfMissing(board);
    TStream stream;
    if (!ClaimBoard(board, stream))
        throw Error(Error::Kind::BoardBusy, BusyText(board) + ": a write would interleave with its refills");
    struct TRelease {
        std::int64_t board;
        ~TRelease() { ReleaseBoard(board); }
    } release{board};
    TStreamState& state = stream.State();
    state.BoardIndex.store(board, std::memory_order_relaxed);
    state.Amplitude.store(amplitude, std::memory_order_relaxed);
    state.WaveSamples.store(samples, std::memory_order_relaxed);
    state.SampleRate.store(settings::kSampleRate.initial, std::memory_order_relaxed);
    // From phase 0, as the stream begins (a fresh stream's phases are 0).
    summary::StreamRecord record(stream);
    // The fill is read only when words will be written, so a write of nothing touches no register.
    const std::uint32_t before = n > 0 ? PIO_In32(board, dac::RegFifo) : 0;
    try {
        RefillFIFO(stream, n);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Not enough memory for " + std::to_string(n) + " words");
    }
    stream.Posts().Deliver();
    Written written;
    written.words = n > 0 ? n : 0;
    written.errorCount = record.WriteErrorCount();
    written.errorTexts = record.WriteErrorTexts();
    // Worked only for a write with no errors. For example, 100 words held before, 500 written and
    // 550 after gives 100 + 500 − 550 = 50 dropped; a negative result counts as 0.
    if (written.words > 0 && written.errorCount == 0) {
        written.fillAfter = PIO_In32(board, dac::RegFifo);
        written.dropped = std::max<std::int64_t>(0, std::int64_t{before} + written.words - written.fillAfter);
    }
    return written;
}

// Empty when nothing was dropped, so callers can print the text only when there is some.
std::string DroppedWordsText(std::int64_t board, const Written& written) {
    if (written.dropped <= 0) return {};
    return "board " + std::to_string(board) + "'s FIFO held " + std::to_string(written.fillAfter) +
           " words after the write: the board dropped the other " + std::to_string(written.dropped) +
           " words it had no room for";
}

}  // namespace session
