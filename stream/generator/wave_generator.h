// The third source of FIFO words beside the cosine synthesis and the sample player: a function generator on
// each of 1 to 4 channels, with changes that land on a chosen frame or the next one not yet written.
//
// Threads. The control side (one thread: a front end's) makes the generator, gives changes and takes their
// reports; the stream start prepares it; the streaming thread refills from it. Changes reach the streaming
// thread through a ring made with the generator, and their reports come back through another, so the
// streaming thread never allocates, locks or waits for the control side.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stream/generator/channel_render.h"
#include "stream/generator/spsc_ring.h"
#include "stream/generator/wave_settings.h"

class TStream;

namespace generator {

// Where a change takes effect: the next frame not yet written, a frame of the stream (0 is the first), or a
// time since the clock started, rounded to a frame.
struct TWhen {
    enum class TKind { Next, Frame, Seconds } kind = TKind::Next;
    std::uint64_t frame = 0;
    double seconds = 0;

    static TWhen Next() { return {}; }
    static TWhen AtFrame(std::uint64_t frame) { return {TKind::Frame, frame, 0}; }
    static TWhen AtSeconds(double seconds) { return {TKind::Seconds, 0, seconds}; }
};

// What became of a change.
struct TChangeReport {
    std::uint64_t id = 0;  // as Change returned it
    int channel = 0;
    std::optional<std::uint64_t> requestedFrame;  // none for a change for the next frame
    std::uint64_t appliedFrame = 0;               // the first frame, and sample of the channel, it applied to
    std::uint64_t lateFrames = 0;                 // frames after the one requested: it came too late for it
    std::uint64_t word = 0;                       // the stream's word that first carried it, 0 the first
    double askedAtS = 0;                          // since the clock started; negative: before
    // When the board put that word out after the change was asked for, from the words clocked at the rate.
    double outAfterMs = 0;
    std::int64_t askedNs = 0, writtenNs = 0;  // monotonic: when asked, when its refill was written
};

// A channel as it runs now: its settings with every change reported so far, the frequency its phase step
// gives, and its codes clamped to the code range so far.
struct TChannelFigures {
    TWave settings;  // without the arbitrary period
    double frequencyHz = 0;
    std::uint64_t clippedSamples = 0;
};

class TWaveGenerator {
  public:
    static constexpr std::size_t kDefaultChangeCapacity = 2048;

    // One wave per generated channel, in any order (the frame runs in ascending channel order); at most
    // changeCapacity changes wait at once. Throws std::invalid_argument with the problem (WavesProblem).
    explicit TWaveGenerator(std::vector<TWave> waves, std::size_t changeCapacity = kDefaultChangeCapacity);
    TWaveGenerator(const TWaveGenerator&) = delete;
    TWaveGenerator& operator=(const TWaveGenerator&) = delete;

    int Channels() const noexcept { return static_cast<int>(waves_.size()); }
    // The waves as given, in ascending channel order.
    const std::vector<TWave>& Waves() const noexcept { return waves_; }

    // The stream start, after the capacity probe and before the streaming thread (once per generator): the
    // frame rate from the clock the thread will start, the checks that need it, the refill words. Throws
    // std::invalid_argument, with nothing changed, if a wave or a change given so far is not sound at it.
    void Prepare(std::int32_t fifoWords, std::uint32_t baseClock, std::uint32_t divisor);
    bool Prepared() const noexcept { return frameRate_ > 0; }
    // F, frames per second (0 before Prepare).
    long double FrameRate() const noexcept { return frameRate_; }

    // Control side. Gives a change of one channel's settings, all of which land on the same frame; returns
    // its id. Throws std::invalid_argument with the problem for a channel not generated, a change that sets
    // nothing or a setting out of range (against F once prepared), a time before 0; std::length_error if
    // changeCapacity changes wait already. Nothing is changed then.
    std::uint64_t Change(int channel, const TWaveChange& change, TWhen when = TWhen::Next());
    // The reports that came back since the last call, in the order the changes applied; a report waits here
    // until the clock has started, which its times need.
    std::vector<TChangeReport> TakeReports();
    // Changes given and not yet taken back as reports.
    std::size_t Waiting() const noexcept { return given_ - taken_; }
    std::size_t ChangeCapacity() const noexcept { return capacity_; }
    TChannelFigures Figures(int channel) const;

    // Streaming thread. Appends the largest number of whole frames that fit in room, with one write;
    // returns the words handed to the write (failed or not) and its driver code in writeResult.
    std::int32_t Refill(TStream& stream, std::int32_t room, std::int32_t& writeResult);
    // Streaming thread, before it waits for the interrupt: renders the next frames ahead (at most a refill's
    // buffer), so that the refill after the interrupt has only the frames beyond them left to render. Does
    // nothing while a change is due within them. The refill takes them only if no change was given in
    // between; otherwise it renders from where they began, as it would have without them.
    void RenderAhead(std::size_t frames) noexcept;
    // Right after the divisor write that started the clock, with the monotonic time of it.
    void ClockStarted(std::int64_t ns) noexcept;
    // Renders the next frames into words (frames x Channels() of them) as Refill would, without writing.
    void Render(std::uint32_t* words, std::size_t frames);

    // Frames rendered so far; any thread.
    std::uint64_t FramesWritten() const noexcept { return framesWritten_.load(std::memory_order_acquire); }
    // How the sines were served so far: the streaming thread's, read after it ended.
    TRenderTally Tally() const noexcept { return tally_; }

  private:
    struct TQueued {
        std::uint64_t id;
        std::uint64_t frame;  // 0 for the next frame
        bool next;
        int slot;  // the channel's place in the frame
        TWaveChange change;
        std::int64_t askedNs;
    };
    struct TApplied {
        std::uint64_t id;
        std::uint64_t frame;
        std::int64_t writtenNs;
    };
    struct TGiven {
        int slot;
        TWhen when;
        TWaveChange change;
        std::int64_t askedNs;
        std::optional<std::uint64_t> frame;
    };

    int SlotOf(int channel) const;
    std::string ProblemOf(int slot, const TWaveChange& change, const TWhen& when) const;
    std::uint64_t FrameOf(const TWhen& when) const;
    void Queue(std::uint64_t id, TGiven& given);
    // Takes the reports back from the streaming thread into held_, and their changes into mirror_.
    void DrainApplied();
    // Renders frames into words; publish tells the control side of them (frames written, clipped samples).
    void RenderFrames(std::uint32_t* words, std::size_t frames, bool publish = true);
    void TakeChanges();
    void Publish(std::int64_t writtenNs);

    std::vector<TWave> waves_;
    std::vector<TWave> probes_;  // the waves with at most one sample of their period, for checking changes
    const std::size_t capacity_;
    long double frameRate_ = 0;
    std::uint32_t baseClock_ = 0, divisor_ = 0;

    // Control side only.
    std::uint64_t nextId_ = 1;
    std::size_t given_ = 0, taken_ = 0;
    std::map<std::uint64_t, TGiven> pending_;  // given, not yet reported
    std::vector<TChangeReport> held_;          // reported before the clock started
    std::vector<TWave> mirror_;                // the settings in effect as the reports tell

    // Control side to streaming thread, and back.
    TSpscRing<TQueued> changes_;
    TSpscRing<TApplied> applied_;
    std::atomic<std::int64_t> clockStartNs_{0};
    std::atomic<bool> clockStarted_{false};
    std::atomic<std::uint64_t> framesWritten_{0};
    std::unique_ptr<std::atomic<std::uint64_t>[]> clipped_;

    // Streaming thread only, allocated by Prepare.
    std::vector<TChannelState> states_;
    std::unique_ptr<TQueued[]> heap_;  // the changes waiting for their frame, a min-heap by (frame, id)
    std::size_t heapSize_ = 0;
    std::unique_ptr<TApplied[]> appliedNow_;  // applied by the render in progress
    std::size_t appliedNowSize_ = 0;
    std::unique_ptr<std::uint32_t[]> buffer_;
    std::size_t bufferWords_ = 0;
    std::uint64_t next_ = 0;  // the first frame not yet rendered
    TRenderTally tally_;
    // The frames rendered ahead into buffer_, and what was before them, to go back to.
    std::size_t aheadFrames_ = 0;
    std::size_t aheadPushed_ = 0;  // changes given when they were rendered
    std::vector<TChannelState> aheadFrom_;
    std::uint64_t aheadNext_ = 0;
    TRenderTally aheadTally_;
};

}  // namespace generator
