// The mask is set in the starting thread around the thread's creation, which the new thread inherits: set
// by the new thread itself, it would leave a moment in which a signal could still reach it.
#include "platform/thread_start.h"

#include <pthread.h>
#include <signal.h>

#include <string>
#include <system_error>

namespace platform {
namespace {

sigset_t AsynchronousSignals() {
    sigset_t set;
    sigfillset(&set);
    for (const int raisedOnItself : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        sigdelset(&set, raisedOnItself);
    return set;
}

class SignalsBlockedHere {
  public:
    SignalsBlockedHere() {
        const sigset_t blocked = AsynchronousSignals();
        if (const int error = pthread_sigmask(SIG_BLOCK, &blocked, &previous_); error != 0)
            throw std::system_error(error, std::generic_category(),
                                    "cannot block the signals of a new thread");
    }
    ~SignalsBlockedHere() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlockedHere(const SignalsBlockedHere&) = delete;
    SignalsBlockedHere& operator=(const SignalsBlockedHere&) = delete;

  private:
    sigset_t previous_{};
};

}  // namespace

std::thread StartNamedThread(const char* name, std::function<void()> body) {
    std::string shown(name);
    if (shown.size() > kThreadNameLength) shown.resize(kThreadNameLength);
    const SignalsBlockedHere blocked;
    return std::thread([shown = std::move(shown), body = std::move(body)] {
        pthread_setname_np(pthread_self(), shown.c_str());
        body();
    });
}

}  // namespace platform
