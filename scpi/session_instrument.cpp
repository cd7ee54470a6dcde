#include "scpi/session_instrument.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "board/board_clock.h"
#include "session/board_rate.h"
#include "stream/driver_library.h"
#include "stream/generator/wave_definition.h"
#include "stream/settings_ranges.h"
#include "summary/stream_summary.h"

namespace scpi {
namespace {

// The longest the first output on waits for the streaming thread to start the clock.
constexpr std::chrono::seconds kClockStartWait{5};

generator::TFunction FunctionOf(Waveform waveform) {
    switch (waveform) {
        case Waveform::kSine:
            return generator::TFunction::Sine;
        case Waveform::kSquare:
            return generator::TFunction::Square;
        case Waveform::kTriangle:
            return generator::TFunction::Triangle;
        case Waveform::kRamp:
            return generator::TFunction::Ramp;
        case Waveform::kPulse:
            return generator::TFunction::Pulse;
        case Waveform::kNoise:
            return generator::TFunction::Noise;
        case Waveform::kDc:
            return generator::TFunction::Dc;
        case Waveform::kArbitrary:
            return generator::TFunction::Arbitrary;
    }
    return generator::TFunction::Sine;
}

// A channel's wave as the generator takes it; an output that is off holds mid-scale. withPeriod copies the
// arbitrary period (the start's wave); without it, one sample stands for it (the checks').
generator::TWave WaveOf(int channel, const ChannelSettings& settings, bool on, bool withPeriod) {
    generator::TWave wave;
    wave.channel = channel;
    wave.function = FunctionOf(settings.function);
    wave.frequency = settings.frequencyHz;
    wave.amplitude = on ? settings.amplitudeCode : 0;
    wave.offset = on ? settings.offsetCode : 0;
    wave.phase = settings.phaseDeg;
    wave.duty = settings.duty;
    wave.symmetry = settings.symmetry;
    wave.seed = settings.seed;
    if (settings.sweep.on) {
        wave.frequency = settings.sweep.startHz;
        wave.sweep = generator::TSweep{settings.sweep.stopHz, settings.sweep.seconds,
                                       settings.sweep.spacing == SweepSpacing::kLogarithmic};
    }
    if (settings.burst.on)
        wave.burst = generator::TBurst{settings.burst.cycles, settings.burst.periodSeconds};
    if (settings.arbitrary && !settings.arbitrary->empty()) {
        if (withPeriod) {
            wave.arbitrary = *settings.arbitrary;
        } else {
            wave.arbitrary.assign(1, settings.arbitrary->front());
        }
    }
    return wave;
}

// What a running channel cannot take at its next frame: the generator changes the shape's settings live,
// not its period, seed, sweep or burst.
std::string NotLive(const ChannelSettings& now, const ChannelSettings& next) {
    if (now.arbitrary != next.arbitrary) return "DATA:ARBitrary";
    if (now.seed != next.seed) return "FUNCtion:NOISe:SEED";
    if (now.sweep != next.sweep) return "SWEep";
    if (now.burst != next.burst) return "BURSt";
    return {};
}

// The change from one channel's state to the next: only what differs.
generator::TWaveChange ChangeOf(const generator::TWave& now, const generator::TWave& next) {
    generator::TWaveChange change;
    if (now.function != next.function) change.function = next.function;
    if (now.frequency != next.frequency) change.frequency = next.frequency;
    if (now.amplitude != next.amplitude) change.amplitude = next.amplitude;
    if (now.offset != next.offset) change.offset = next.offset;
    if (now.phase != next.phase) change.phase = next.phase;
    if (now.duty != next.duty) change.duty = next.duty;
    if (now.symmetry != next.symmetry) change.symmetry = next.symmetry;
    return change;
}

// The summary's JSON as one line, for the answer.
std::string OneLine(std::string json) {
    while (!json.empty() && json.back() == '\n') json.pop_back();
    return json;
}

}  // namespace

SessionInstrument::SessionInstrument(std::int64_t board, std::string name)
    : board_(board), name_(std::move(name)), clock_(session::ReadBoardClock(board)) {
    wordRate_ = FitWordRate(settings::kSampleRate.max).value_or(settings::kSampleRate.max);
}

BoardIdentity SessionInstrument::Identity() const {
    // The fastest rate the window and the command line stream at: 31,250 frames per second of four
    // channels.
    return {name_, static_cast<std::int32_t>(board_), static_cast<double>(clock_.BaseClock()),
            static_cast<double>(settings::kSampleRate.max)};
}

std::optional<double> SessionInstrument::FitWordRate(double requested) const {
    const board::TRateFit fit = clock_.Fit(requested);
    if (fit.divisor == 0) return std::nullopt;
    return fit.achievedHz;
}

bool SessionInstrument::AnyOutputOn() const {
    for (const bool on : outputs_)
        if (on) return true;
    return false;
}

std::optional<std::string> SessionInstrument::Apply(const InstrumentBatch& batch) {
    CollectEnded();
    const bool wasOn = AnyOutputOn();
    std::array<bool, kChannels> outputs = outputs_;
    for (int n = 0; n < kChannels; ++n)
        if (batch.outputs[n]) outputs[n] = *batch.outputs[n];
    bool on = false;
    for (const bool output : outputs) on = on || output;

    if (!wasOn) {
        // Nothing runs: the settings are kept for the start, which the first output on runs.
        const auto savedChannels = channels_;
        const auto savedOutputs = outputs_;
        const double savedRate = wordRate_;
        for (int n = 0; n < kChannels; ++n)
            if (batch.channels[n]) channels_[n] = *batch.channels[n];
        if (batch.wordRate) wordRate_ = *batch.wordRate;
        outputs_ = outputs;
        if (!on) return std::nullopt;
        if (auto refused = Start()) {
            channels_ = savedChannels;
            outputs_ = savedOutputs;
            wordRate_ = savedRate;
            return refused;
        }
        return std::nullopt;
    }
    if (!on) {
        // The last output off: the stop sequence; the settings stay for the next start.
        Stop();
        for (int n = 0; n < kChannels; ++n)
            if (batch.channels[n]) channels_[n] = *batch.channels[n];
        if (batch.wordRate) wordRate_ = *batch.wordRate;
        return std::nullopt;
    }
    return ApplyLive(batch);
}

std::optional<std::string> SessionInstrument::Start() {
    session::GeneratedSource source;
    for (int n = 0; n < kChannels; ++n) source.waves.push_back(WaveOf(n, channels_[n], outputs_[n], true));
    source.rate = static_cast<std::uint32_t>(std::llround(wordRate_));
    auto stream = std::make_unique<session::Stream>();
    try {
        stream->Start(board_, source);
    } catch (const session::Error& error) {
        return std::string(error.what());
    }
    if (!streamed_) underruns_ = 0;
    streamed_ = true;
    shownWriteErrors_ = 0;
    // *OPC? after the first output on answers once the clock runs: the streaming thread primes the FIFO
    // and starts it within milliseconds, or ends (its failure then reaches the error queues).
    const auto until = std::chrono::steady_clock::now() + kClockStartWait;
    while (!stream->Live().Clock.Started && !stream->EndedByItself() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    stream_ = std::move(stream);
    return std::nullopt;
}

std::optional<std::string> SessionInstrument::ApplyLive(const InstrumentBatch& batch) {
    if (!stream_ || !stream_->Generator()) return std::string("the stream has ended");
    const generator::TWaveGenerator& waves = *stream_->Generator();
    // Every channel's change first checked, so that a refusal changes nothing.
    std::array<generator::TWaveChange, kChannels> changes{};
    std::array<ChannelSettings, kChannels> next = channels_;
    std::array<bool, kChannels> outputs = outputs_;
    int changed = 0;
    for (int n = 0; n < kChannels; ++n) {
        if (batch.channels[n]) next[n] = *batch.channels[n];
        if (batch.outputs[n]) outputs[n] = *batch.outputs[n];
        if (const std::string what = NotLive(channels_[n], next[n]); !what.empty())
            return what + " cannot change while an output is on";
        const generator::TWave now = WaveOf(n, channels_[n], outputs_[n], false);
        const generator::TWave then = WaveOf(n, next[n], outputs[n], false);
        changes[n] = ChangeOf(now, then);
        if (changes[n].Empty()) continue;
        std::string problem = generator::WaveProblem(then);
        if (problem.empty()) problem = generator::WaveProblemAt(then, waves.FrameRate());
        if (!problem.empty()) return "channel " + std::to_string(n + 1) + ": " + problem;
        ++changed;
    }
    if (batch.wordRate && *batch.wordRate != wordRate_) return std::string("SRATe while an output is on");
    // One channel's change lands on the next frame not yet written. Several land together on a frame one
    // FIFO ahead of the last written, which no refill reaches before all of them are queued.
    generator::TWhen when = generator::TWhen::Next();
    if (changed > 1) {
        const auto fifoFrames = static_cast<std::uint64_t>(stream_->Live().Board.FIFOSize) / kChannels;
        when = generator::TWhen::AtFrame(waves.FramesWritten() + fifoFrames + 1);
    }
    for (int n = 0; n < kChannels; ++n) {
        if (changes[n].Empty()) continue;
        try {
            stream_->ChangeWave(n, changes[n], when);
        } catch (const session::Error& error) {
            return std::string(error.what());
        }
    }
    channels_ = next;
    outputs_ = outputs;
    return std::nullopt;
}

void SessionInstrument::CollectEnded() {
    if (!stream_) return;
    stream_->Deliver();
    const auto texts = stream_->Record()->WriteErrorTexts();
    for (; shownWriteErrors_ < texts.size(); ++shownWriteErrors_)
        events_.push_back({DeviceEvent::Kind::kFifoWriteFailed, texts[shownWriteErrors_], false});
    if (!stream_->EndedByItself()) return;
    const TStreamReport live = stream_->Live();
    DeviceEvent event;
    event.streamStopped = true;
    if (live.Ended && live.Ended->How == TStreamEnd::Exception) {
        event.kind = DeviceEvent::Kind::kStreamingThreadException;
        event.text = summary::WorkerExceptionText(live.Ended->Exception);
    } else {
        event.kind = DeviceEvent::Kind::kInterruptWaitFailed;
        event.text = summary::FailedWaitText(live.Ended ? live.Ended->Result : 0);
    }
    events_.push_back(event);
    Stop();
}

StreamFigures SessionInstrument::Figures() const {
    StreamFigures figures = lastFigures_;
    figures.streamed = streamed_;
    figures.underruns = underruns_;
    if (!stream_) return figures;
    const TStreamReport live = stream_->Live();
    if (live.Margin.MinWords) {
        figures.marginWords = *live.Margin.MinWords;
        figures.marginMicroseconds = live.Margin.MinMicroseconds.value_or(0);
    } else if (live.Clock.Started && live.Clock.BaseClock != 0) {
        // No wake-up has read the fill yet: the closest to empty seen is the full FIFO the prime left, not
        // an empty one.
        const auto words = static_cast<std::uint64_t>(std::max(live.Board.FIFOSize, 0));
        figures.marginWords = words;
        figures.marginMicroseconds =
            board::TBoardClock(live.Clock.BaseClock).PlayOutSeconds(words, live.Clock.StartDivisor) * 1e6;
    }
    figures.measuredRate = live.Margin.MeasuredRateHz;
    figures.wordsWritten = static_cast<std::uint64_t>(live.Worker.OutCount);
    figures.underruns += live.Worker.DryWakeups;
    return figures;
}

std::optional<std::string> SessionInstrument::SummaryJson() const {
    if (stream_) {
        if (const auto live = stream_->LiveSummary()) return OneLine(summary::SummaryJson(*live));
    }
    return lastSummary_;
}

std::string SessionInstrument::DriverPath() const { return DriverLibraryPath(); }

std::vector<DeviceEvent> SessionInstrument::TakeEvents() {
    CollectEnded();
    return std::exchange(events_, {});
}

void SessionInstrument::Stop() {
    outputs_.fill(false);
    if (!stream_) return;
    lastFigures_ = Figures();
    underruns_ = lastFigures_.underruns;
    if (const auto summary = stream_->Stop()) lastSummary_ = OneLine(summary::SummaryJson(*summary));
    lastReports_ = stream_->ChangeReports();
    stream_.reset();
}

std::vector<generator::TChangeReport> SessionInstrument::ChangeReports() {
    if (!stream_) return lastReports_;
    stream_->Deliver();
    return stream_->ChangeReports();
}

}  // namespace scpi
