// A blocking loopback client for the server tests, with long timeouts that only end a test that would
// otherwise hang; and the process's open files and resident memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scpi_test {

class SocketClient {
  public:
    // Connects to 127.0.0.1:port (or ::1 with v6); Connected() tells if it could.
    explicit SocketClient(std::uint16_t port, bool v6 = false);
    ~SocketClient();
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    // False once the server closed the connection.
    bool Send(std::string_view bytes);
    // One line without its LF; empty at the end of the stream (see ended()).
    std::string ReadLine();
    bool ended() const { return ended_; }
    void EndSending();  // shutdown for writing: the end of the client's messages
    void Close();
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    bool ended_ = false;
    std::string pending_;
};

std::size_t OpenFileCount();
std::size_t ResidentKiB();

// Waits for the condition, up to a minute; false if it never held.
template <typename Condition>
bool Eventually(Condition condition);

}  // namespace scpi_test

#include <chrono>
#include <thread>

template <typename Condition>
bool scpi_test::Eventually(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
