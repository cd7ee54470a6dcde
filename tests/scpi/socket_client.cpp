/*
 * A blocking TCP client that connects to the loopback address, sends bytes and reads newline-ended
 * lines, plus two readers of the process's open descriptors and resident memory from /proc. The
 * constructor opens and connects the socket and leaves fd_ at -1 on any failure; Connected(),
 * Close() and the destructor rely on that. ReadLine keeps bytes received past the last newline in
 * pending_ for the next call, and sets ended_ once the peer closes or the socket fails.
 */
#include "tests/scpi/socket_client.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <utility>

namespace scpi_test {

SocketClient::SocketClient(std::uint16_t port, bool v6) {
    // SOCK_CLOEXEC keeps the descriptor out of any child process; on failure no option is set and
    // Connected() is false.
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    // Only a failsafe against a hung test.
    const timeval timeout{30, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // TCP_NODELAY sends each short write at once instead of holding it to batch with later bytes.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int connected = -1;
    if (v6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        connected = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // A failed connect closes the socket, so fd_ is -1 and Connected() reports it.
    if (connected != 0) Close();
}

SocketClient::~SocketClient() { Close(); }

bool SocketClient::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE; a partial send loops on the rest.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        // Nothing sent, any error other than EINTR, or the 30 s send timeout ends with false.
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string SocketClient::ReadLine() {
    for (;;) {
        if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        char buffer[4096];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        // End of stream, an error or the receive timeout ends reading: the unterminated rest is
        // returned (after "a\nb" the second call gives "b"), else an empty string.
        if (got <= 0) {
            ended_ = true;
            return std::exchange(pending_, {});
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

void SocketClient::EndSending() { ::shutdown(fd_, SHUT_WR); }

void SocketClient::Close() {
    // fd_ becomes -1, so a second Close or the destructor closes nothing twice.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::size_t OpenFileCount() {
    std::size_t count = 0;
    // The count includes the "." and ".." entries and the descriptor opened for this listing, so
    // counts are meant to be compared, not read alone.
    DIR* folder = ::opendir("/proc/self/fd");
    while (::readdir(folder) != nullptr) ++count;
    ::closedir(folder);
    return count;
}

std::size_t ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // Skips the 6 characters of "VmRSS:"; the extraction skips the padding and stops
            // before " kB".
            std::istringstream fields(line.substr(6));
            std::size_t kib = 0;
            fields >> kib;
            return kib;
        }
    }
    // 0 when the process status has no VmRSS line.
    return 0;
}

}  // namespace scpi_test
