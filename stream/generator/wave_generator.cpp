/*
 * Implements the generator on both threads. The control side checks each change against the
 * channel's probe wave, gives it an id and, once prepared, pushes it through the changes_ ring.
 * The streaming thread moves queued changes into a min-heap by frame and renders each refill in
 * runs between the frames where changes fall due, applying each change to its channel's state
 * first. Applied changes return through the applied_ ring, and the control side folds them into
 * mirror_ and the reports. Frames rendered ahead are kept only if no change was pushed since;
 * otherwise the states are rolled back to a snapshot.
 */
#include "stream/generator/wave_generator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/monotonic_clock.h"
#include "stream/fifo_refill.h"
#include "stream/generator/wave_definition.h"

namespace generator {

namespace {

// Orders the waiting changes as a min-heap: the earliest frame first, then the one given first.
constexpr auto kLater = [](const auto& a, const auto& b) {
    // std::push_heap and std::pop_heap keep the greatest element first, so this "greater"
    // comparison keeps the earliest at heap_[0]. For two changes both due at frame 10 with ids 2
    // and 3, id 2 pops first and so applies first.
    return a.frame != b.frame ? a.frame > b.frame : a.id > b.id;
};

std::vector<TWave> Sorted(std::vector<TWave> waves) {
    std::sort(waves.begin(), waves.end(),
              [](const TWave& a, const TWave& b) { return a.channel < b.channel; });
    return waves;
}

// Probes and mirror_ keep no period samples, so checking and reporting never copy the arbitrary
// table.
TWave WithoutPeriod(TWave wave) {
    wave.arbitrary.clear();
    return wave;
}

}  // namespace

// The rings may round up to a larger power of two, but the limit on waiting changes is capacity_
// itself, enforced in Change.
TWaveGenerator::TWaveGenerator(std::vector<TWave> waves, std::size_t changeCapacity)
    : capacity_(std::max<std::size_t>(changeCapacity, 1)), changes_(capacity_), applied_(capacity_) {
    if (std::string problem = WavesProblem(waves); !problem.empty()) throw std::invalid_argument(problem);
    waves_ = Sorted(std::move(waves));
    for (const TWave& wave : waves_) {
        TWave probe = WithoutPeriod(wave);
        // A single zero sample stands in for a non-empty period, so a check that depends on
        // whether a period exists sees the same answer without copying the table.
        if (!wave.arbitrary.empty()) probe.arbitrary.push_back(0);
        probes_.push_back(std::move(probe));
        mirror_.push_back(WithoutPeriod(wave));
    }
    clipped_ = std::make_unique<std::atomic<std::uint64_t>[]>(waves_.size());
}

int TWaveGenerator::SlotOf(int channel) const {
    for (std::size_t slot = 0; slot < waves_.size(); ++slot)
        if (waves_[slot].channel == channel) return static_cast<int>(slot);
    return -1;
}

// A change is checked against the wave as first given, not against mirror_, with only this
// change's settings applied. The negated test also rejects NaN times.
std::string TWaveGenerator::ProblemOf(int slot, const TWaveChange& change, const TWhen& when) const {
    if (change.Empty()) return "the change sets nothing";
    if (when.kind == TWhen::TKind::Seconds && !(when.seconds >= 0 && std::isfinite(when.seconds)))
        return "time " + NumberText(when.seconds) + " s is before the clock started";
    const TWave changed = Changed(probes_[static_cast<std::size_t>(slot)], change);
    return Prepared() ? WaveProblemAt(changed, frameRate_) : WaveProblem(changed);
}

// For example, 0.5 s at F = 48000 gives frame 24000. Next gives 0, but Queue keeps the frame unset
// for it and marks the change as next instead.
std::uint64_t TWaveGenerator::FrameOf(const TWhen& when) const {
    switch (when.kind) {
        case TWhen::TKind::Frame:
            return when.frame;
        case TWhen::TKind::Seconds:
            return RoundToU64(static_cast<long double>(when.seconds) * frameRate_);
        case TWhen::TKind::Next:
            break;
    }
    return 0;
}

// Every check runs before any member is assigned, so a throw leaves the generator unprepared and
// its pending changes untouched.
void TWaveGenerator::Prepare(std::int32_t fifoWords, std::uint32_t baseClock, std::uint32_t divisor) {
    if (Prepared()) throw std::logic_error("a generator runs one stream");
    if (divisor == 0 || baseClock == 0) throw std::invalid_argument("the sample clock does not run");
    const long double frameRate = generator::FrameRate(baseClock, divisor, Channels());
    for (const TWave& wave : probes_)
        if (std::string problem = WaveProblemAt(wave, frameRate); !problem.empty())
            throw std::invalid_argument("channel " + std::to_string(wave.channel) + ": " + problem);
    for (const auto& [id, given] : pending_) {
        const TWave changed = Changed(probes_[static_cast<std::size_t>(given.slot)], given.change);
        if (std::string problem = WaveProblemAt(changed, frameRate); !problem.empty())
            throw std::invalid_argument("change of channel " +
                                        std::to_string(waves_[static_cast<std::size_t>(given.slot)].channel) +
                                        ": " + problem);
    }
    frameRate_ = frameRate;
    baseClock_ = baseClock;
    divisor_ = divisor;
    // The states take waves_, which still hold their arbitrary periods, not the probes.
    for (const TWave& wave : waves_) states_.emplace_back(wave, frameRate_);
    aheadFrom_.reserve(states_.size());
    heap_ = std::make_unique<TQueued[]>(capacity_);
    appliedNow_ = std::make_unique<TApplied[]>(capacity_);
    // The buffer holds whole frames only, at least one. For example, 1000 FIFO words over 3
    // channels gives 333 frames, or 999 words.
    const std::size_t frames = static_cast<std::size_t>(std::max(fifoWords, 0)) / waves_.size();
    bufferWords_ = std::max<std::size_t>(frames, 1) * waves_.size();
    buffer_ = std::make_unique_for_overwrite<std::uint32_t[]>(bufferWords_);
    // The changes given before now know their frames.
    for (auto& [id, given] : pending_) Queue(id, given);
}

// A next change is queued with frame 0, which is at or before any frame. It therefore leaves the
// heap at the start of the very next render.
void TWaveGenerator::Queue(std::uint64_t id, TGiven& given) {
    const bool next = given.when.kind == TWhen::TKind::Next;
    if (!next) given.frame = FrameOf(given.when);
    // Never full: no more than the capacity wait, counting those the streaming thread holds.
    changes_.Push({id, given.frame.value_or(0), next, given.slot, given.change, given.askedNs});
}

std::uint64_t TWaveGenerator::Change(int channel, const TWaveChange& change, TWhen when) {
    const std::int64_t asked = platform::MonotonicNs();
    const int slot = SlotOf(channel);
    if (slot < 0) throw std::invalid_argument("channel " + std::to_string(channel) + " is not generated");
    if (std::string problem = ProblemOf(slot, change, when); !problem.empty())
        throw std::invalid_argument("channel " + std::to_string(channel) + ": " + problem);
    // The reports that came back free their places.
    DrainApplied();
    // given_ - taken_ counts changes whose reports have not been drained yet. Draining first lets
    // reports that have already come back free their places before this test.
    if (given_ - taken_ >= capacity_)
        throw std::length_error(std::to_string(capacity_) +
                                " changes wait already; another can be given once one has applied");
    const std::uint64_t id = nextId_++;
    TGiven& given = pending_[id] = TGiven{slot, when, change, asked, std::nullopt};
    ++given_;
    if (Prepared()) Queue(id, given);
    return id;
}

// taken_ counts every popped report, even one whose id has no pending entry. This keeps the count
// of waiting changes in step with the ring.
void TWaveGenerator::DrainApplied() {
    TApplied applied;
    while (applied_.Pop(applied)) {
        ++taken_;
        const auto given = pending_.find(applied.id);
        if (given == pending_.end()) continue;  // every id the streaming thread has was given here
        const std::size_t slot = static_cast<std::size_t>(given->second.slot);
        TChangeReport report;
        report.id = applied.id;
        report.channel = waves_[slot].channel;
        report.requestedFrame = given->second.frame;
        report.appliedFrame = applied.frame;
        report.askedNs = given->second.askedNs;
        report.writtenNs = applied.writtenNs;
        // Reports arrive in the order the changes applied, so folding them in that order leaves
        // mirror_ as the streaming thread runs.
        mirror_[slot] = Changed(std::move(mirror_[slot]), given->second.change);
        pending_.erase(given);
        held_.push_back(report);
    }
}

std::vector<TChangeReport> TWaveGenerator::TakeReports() {
    DrainApplied();
    if (!clockStarted_.load(std::memory_order_acquire)) return {};
    const std::int64_t start = clockStartNs_.load(std::memory_order_relaxed);
    // Seconds per FIFO word, the clock's divisor counts over the base clock.
    const long double secondsPerWord = static_cast<long double>(divisor_) / baseClock_;
    for (TChangeReport& report : held_) {
        const std::size_t slot = static_cast<std::size_t>(SlotOf(report.channel));
        if (report.requestedFrame && *report.requestedFrame < report.appliedFrame)
            report.lateFrames = report.appliedFrame - *report.requestedFrame;
        // Frames interleave the channels, so with 2 channels, applied frame 100 on slot 1 is word
        // 201. That word goes out 202 x divisor / baseClock seconds after the clock starts.
        report.word = report.appliedFrame * waves_.size() + slot;
        // The clock takes word w at (w + 1) divisor counts after its start.
        const long double outNs = static_cast<long double>(start) +
                                  static_cast<long double>(report.word + 1) * secondsPerWord * 1e9L;
        report.outAfterMs = static_cast<double>((outNs - static_cast<long double>(report.askedNs)) / 1e6L);
        report.askedAtS = static_cast<double>(report.askedNs - start) / 1e9;
    }
    return std::exchange(held_, {});
}

// frequencyHz stays 0 before Prepare. The clipped count is as of the last published render.
TChannelFigures TWaveGenerator::Figures(int channel) const {
    const int slot = SlotOf(channel);
    if (slot < 0) throw std::invalid_argument("channel " + std::to_string(channel) + " is not generated");
    TChannelFigures figures;
    figures.settings = mirror_[static_cast<std::size_t>(slot)];
    if (Prepared())
        figures.frequencyHz = static_cast<double>(
            AchievedFrequency(PhaseStep(figures.settings.frequency, frameRate_), frameRate_));
    figures.clippedSamples = clipped_[static_cast<std::size_t>(slot)].load(std::memory_order_relaxed);
    return figures;
}

// The release on the flag pairs with the acquire in TakeReports, so a reader that sees true also
// sees the start time stored before it.
void TWaveGenerator::ClockStarted(std::int64_t ns) noexcept {
    clockStartNs_.store(ns, std::memory_order_relaxed);
    clockStarted_.store(true, std::memory_order_release);
}

// The heap holds at most capacity_ changes. Any beyond that stay in the ring for a later call.
void TWaveGenerator::TakeChanges() {
    TQueued queued;
    while (heapSize_ < capacity_ && changes_.Pop(queued)) {
        heap_[heapSize_++] = queued;
        std::push_heap(heap_.get(), heap_.get() + heapSize_, kLater);
    }
}

// Each refill is split into runs between due frames. For example, with next_ = 0, 100 frames and a
// change due at 40, frames 0 to 39 render, the change applies, then 40 to 99 render. Changes
// already late apply on the first frame rendered.
void TWaveGenerator::RenderFrames(std::uint32_t* words, std::size_t frames, bool publish) {
    TakeChanges();
    const std::size_t channels = waves_.size();
    const std::uint64_t end = next_ + frames;
    std::uint64_t frame = next_;
    while (frame < end) {
        // Every change due by this frame lands on it: the late ones and those named for it.
        while (heapSize_ > 0 && heap_[0].frame <= frame) {
            std::pop_heap(heap_.get(), heap_.get() + heapSize_, kLater);
            const TQueued& due = heap_[--heapSize_];
            states_[static_cast<std::size_t>(due.slot)].Apply(due.change);
            appliedNow_[appliedNowSize_++] = {due.id, frame, 0};
        }
        // After the inner loop, any remaining heap top lies after frame, so every run is at least
        // one frame long.
        const std::uint64_t runEnd = heapSize_ > 0 ? std::min(end, heap_[0].frame) : end;
        std::uint32_t* const run = words + (frame - next_) * channels;
        // Each channel writes every channels-th word, starting at its slot, which builds the
        // interleaved frame.
        for (std::size_t slot = 0; slot < channels; ++slot)
            states_[slot].Render(frame, static_cast<std::size_t>(runEnd - frame), run + slot, channels,
                                 tally_);
        frame = runEnd;
    }
    next_ = end;
    if (!publish) return;
    for (std::size_t slot = 0; slot < channels; ++slot)
        clipped_[slot].store(states_[slot].ClippedSamples(), std::memory_order_relaxed);
    framesWritten_.store(end, std::memory_order_release);
}

// aheadFrames_ is zeroed first, so a call that returns early leaves no frames for Refill to take.
void TWaveGenerator::RenderAhead(std::size_t frames) noexcept {
    aheadFrames_ = 0;
    frames = std::min(frames, bufferWords_ / waves_.size());
    if (frames == 0) return;
    TakeChanges();
    // A change due inside the span would make the frames ahead depend on when it was taken, so
    // nothing is rendered then.
    if (heapSize_ > 0 && heap_[0].frame < next_ + frames) return;
    aheadPushed_ = changes_.Pushed();
    aheadFrom_.clear();
    // Prepare reserved room for one copy per channel, so this snapshot does not allocate on the
    // streaming thread.
    for (const TChannelState& state : states_) aheadFrom_.push_back(state);  // within the reserved room
    aheadNext_ = next_;
    aheadTally_ = tally_;
    // publish is false, so FramesWritten and the clipped counts do not run ahead of what has
    // actually been written.
    RenderFrames(buffer_.get(), frames, false);
    aheadFrames_ = frames;
}

// Every change applied in one render gets the same written time.
void TWaveGenerator::Publish(std::int64_t writtenNs) {
    for (std::size_t i = 0; i < appliedNowSize_; ++i) {
        appliedNow_[i].writtenNs = writtenNs;
        // Never full: each change gives one report, and no more than the capacity are given and not taken.
        applied_.Push(appliedNow_[i]);
    }
    appliedNowSize_ = 0;
}

void TWaveGenerator::Render(std::uint32_t* words, std::size_t frames) {
    RenderFrames(words, frames);
    if (appliedNowSize_ > 0) Publish(platform::MonotonicNs());
}

std::int32_t TWaveGenerator::Refill(TStream& stream, std::int32_t room, std::int32_t& writeResult) {
    writeResult = 0;
    const std::size_t channels = waves_.size();
    // For example, a room of 1000 words with 2 channels and a 400-word buffer gives min(500, 200)
    // = 200 frames.
    const std::size_t fits = room > 0 ? static_cast<std::size_t>(room) / channels : 0;
    const std::size_t frames = std::min(fits, bufferWords_ / channels);
    if (frames == 0) return 0;
    const std::size_t ahead = std::exchange(aheadFrames_, 0);
    // The frames ahead are kept only if they fit in this refill and changes_.Pushed() is
    // unchanged. That shows no change was given after they were rendered.
    if (ahead > 0 && ahead <= frames && changes_.Pushed() == aheadPushed_) {
        RenderFrames(buffer_.get() + ahead * channels, frames - ahead);
    } else {
        if (ahead > 0) {
            // Back to where the frames ahead began: the refill is the one it would have been without them.
            states_.swap(aheadFrom_);
            next_ = aheadNext_;
            tally_ = aheadTally_;
        }
        RenderFrames(buffer_.get(), frames);
    }
    // The full word count is returned whether or not the write succeeded. Its result goes to the
    // caller through writeResult.
    const auto n = static_cast<std::int32_t>(frames * channels);
    writeResult = WriteFIFOWords(stream, buffer_.get(), n);
    if (appliedNowSize_ > 0) Publish(platform::MonotonicNs());
    return n;
}

}  // namespace generator
