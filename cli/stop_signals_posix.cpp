// SIGINT, SIGTERM and SIGHUP are blocked in the main thread, and so in every thread started after it, and
// taken with sigtimedwait, or read from a signalfd beside other wake-ups: delivered to the streaming
// thread, a signal could interrupt a real driver's interrupt wait and end it with a result other than an
// abort.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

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
        signals_ = signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC);
        if (signals_ < 0) {
            const int error = errno;
            Restore();
            throw std::system_error(error, std::generic_category(), "cannot watch the stop signals");
        }
    }

    ~PosixStopSignals() override {
        close(signals_);
        Restore();
    }

    bool WaitOrWoken(std::chrono::milliseconds timeout, std::span<const std::intptr_t> wakes) override {
        std::vector<pollfd> ready{{signals_, POLLIN, 0}};
        for (const std::intptr_t wake : wakes) ready.push_back({static_cast<int>(wake), POLLIN, 0});
        const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, 0x7fffffff);
        int result;
        while ((result = poll(ready.data(), ready.size(), static_cast<int>(ms))) < 0 && errno == EINTR) {
        }
        if (result < 0)
            throw std::system_error(errno, std::generic_category(), "cannot wait for the stop signals");
        if ((ready.front().revents & POLLIN) == 0) return false;
        // Taken by the read; another thread's sigtimedwait may have taken it first, which is no request.
        signalfd_siginfo taken{};
        return read(signals_, &taken, sizeof taken) == static_cast<ssize_t>(sizeof taken);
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
    void Restore() noexcept {
        sigaction(SIGPIPE, &previousPipe_, nullptr);
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    }

    sigset_t set_;
    int signals_ = -1;
    sigset_t previousMask_{};
    struct sigaction previousPipe_ {};
};

}  // namespace

std::unique_ptr<StopSignals> TakeStopSignals() { return std::make_unique<PosixStopSignals>(); }

std::string StopRequestsHelp() {
    return "SIGINT, SIGTERM or SIGHUP, or for --seconds; a second signal cuts the final drain short.";
}

}  // namespace cli
