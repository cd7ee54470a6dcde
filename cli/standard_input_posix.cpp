/*
 * Waits on stdin with poll for at most wait before reading, so a pause in the writer never blocks
 * the caller.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "cli/standard_input.h"

namespace cli {

void SetStdinBinary() {}

std::ptrdiff_t ReadStdin(void* bytes, std::size_t n, std::chrono::milliseconds wait) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&in, 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR)
        throw std::system_error(errno, std::generic_category(), "cannot read stdin");
    // A timeout (0) or an interrupted poll both give -1: nothing came within wait.
    if (ready <= 0) return -1;
    const ssize_t got = read(STDIN_FILENO, bytes, n);
    if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) return -1;
        throw std::system_error(errno, std::generic_category(), "cannot read stdin");
    }
    return got;
}

}  // namespace cli
