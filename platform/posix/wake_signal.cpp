#include "platform/wake_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace platform {
namespace {

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

// Non-blocking, so that neither a Signal nor a Clear can ever wait: the counter cannot fill up in practice,
// and a Clear of an unready handle returns at once.
TWakeSignal::TWakeSignal() : handle_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (handle_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

TWakeSignal::~TWakeSignal() { close(Descriptor(handle_)); }

void TWakeSignal::Signal() noexcept {
    const std::uint64_t one = 1;
    while (write(Descriptor(handle_), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void TWakeSignal::Clear() noexcept {
    std::uint64_t count = 0;
    while (read(Descriptor(handle_), &count, sizeof count) < 0 && errno == EINTR) {
    }
}

bool TWakeSignal::Wait(std::chrono::milliseconds timeout) noexcept {
    pollfd ready{Descriptor(handle_), POLLIN, 0};
    const int ms = timeout.count() > 0x7fffffff ? 0x7fffffff : static_cast<int>(timeout.count());
    int result;
    while ((result = poll(&ready, 1, ms < 0 ? 0 : ms)) < 0 && errno == EINTR) {
    }
    return result > 0;
}

}  // namespace platform
