#include "platform/wakeup_probe.h"

#include <algorithm>

namespace platform {
namespace {

// Lateness is counted in microsecond bins up to this; a later wake-up counts in the last bin beyond it, with
// the largest kept as it was.
constexpr std::size_t kBins = 20000;

}  // namespace

class TWakeupProbe::TSleeper final : public TThread {
  public:
    static constexpr const char* kThreadName = "dacstream-probe";

    // Allocated here, so that the body records without allocating.
    TSleeper() : bins_(kBins + 1, 0) {}

    // Only once the body has returned (the join orders its writes before these reads).
    WakeupFigures Figures() const {
        WakeupFigures figures;
        figures.wakeups = wakeups_;
        figures.maxUs = static_cast<double>(maxNs_) / 1000;
        figures.priority = priority_;
        figures.realTime = priority_.kind == PriorityGrant::RealTime;
        if (wakeups_ == 0) return figures;
        // The smallest bin that 99.9 % of the wake-ups fall in or below.
        const std::uint64_t wanted = wakeups_ - wakeups_ / 1000;
        std::uint64_t seen = 0;
        for (std::size_t bin = 0; bin < kBins; ++bin) {
            seen += bins_[bin];
            if (seen >= wanted) {
                figures.p999Us = static_cast<double>(bin + 1);
                return figures;
            }
        }
        figures.p999Us = figures.maxUs;
        return figures;
    }

  protected:
    void Execute() override {
        priority_ = wakeup_sleep::RaisePriority();
        const std::int64_t interval = kInterval.count();
        std::int64_t deadline = wakeup_sleep::NowNs() + interval;
        // One wake-up at least, however soon the end is asked for: the figures never come back empty.
        do {
            wakeup_sleep::SleepUntil(deadline);
            const std::int64_t now = wakeup_sleep::NowNs();
            const std::int64_t late = std::max<std::int64_t>(0, now - deadline);
            ++bins_[std::min<std::size_t>(static_cast<std::size_t>(late / 1000), kBins)];
            ++wakeups_;
            maxNs_ = std::max(maxNs_, late);
            // The next deadline on the same grid; one woken past several counts once.
            deadline += interval;
            if (deadline <= now) deadline += ((now - deadline) / interval + 1) * interval;
        } while (!Terminated());
    }

  private:
    // Body only until it has returned.
    std::vector<std::uint64_t> bins_;
    std::uint64_t wakeups_ = 0;
    std::int64_t maxNs_ = 0;
    PriorityGrant priority_;
};

TWakeupProbe::TWakeupProbe() : sleeper_(TThread::Start<TSleeper>()) {}

TWakeupProbe::~TWakeupProbe() {
    if (sleeper_) sleeper_->Terminate();
}

WakeupFigures TWakeupProbe::Finish() {
    if (!sleeper_) return {};
    sleeper_->Terminate();
    sleeper_->WaitFor();
    WakeupFigures figures = sleeper_->Figures();
    sleeper_.reset();
    return figures;
}

}  // namespace platform
