// SIGINT, SIGTERM and SIGHUP are blocked in the main thread, and so in every thread started after it, and
// taken with sigtimedwait: delivered to the streaming thread, a signal could interrupt a real driver's
// interrupt wait and end it with a result other than an abort.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "cli/stop_signals.h"

namespace cli {
namespace {

// A signal that the process was started with ignored stays ignored, as the caller asked: nohup's SIGHUP,
// or SIGINT for a background job of a script.
sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        sigaddset(&set, signal);
    }
    return set;
}

class PosixStopSignals final : public StopSignals {
  public:
    PosixStopSignals() : set_(StopSet()) {
        if (const int error = pthread_sigmask(SIG_BLOCK, &set_, &previousMask_); error != 0)
            throw std::system_error(error, std::generic_category(), "cannot block the stop signals");
        // A closed stdout must not end the process with the clock running: the write fails instead.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &previousPipe_);
    }

    ~PosixStopSignals() override {
        sigaction(SIGPIPE, &previousPipe_, nullptr);
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    }

    bool Wait(std::chrono::milliseconds timeout) override {
        // A negative wait would be refused (EINVAL): it is a look without waiting.
        timeout = std::max(timeout, std::chrono::milliseconds::zero());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
        const timespec wait{static_cast<time_t>(seconds.count()),
                            static_cast<long>(std::chrono::nanoseconds(timeout - seconds).count())};
        if (sigtimedwait(&set_, nullptr, &wait) > 0) return true;
        // EINTR, a signal outside the set, cuts the wait short, which only means an earlier look at the
        // stream.
        if (errno == EAGAIN || errno == EINTR) return false;
        throw std::system_error(errno, std::generic_category(), "cannot wait for the stop signals");
    }

  private:
    sigset_t set_;
    sigset_t previousMask_{};
    struct sigaction previousPipe_ {};
};

}  // namespace

std::unique_ptr<StopSignals> TakeStopSignals() { return std::make_unique<PosixStopSignals>(); }

std::string StopRequestsHelp() {
    return "SIGINT, SIGTERM or SIGHUP, or for --seconds; a second signal cuts the final drain short.";
}

}  // namespace cli
