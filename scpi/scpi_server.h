// The server: one thread, one poll() loop over the listening sockets, the connections and a wake pipe.
// Each connection has its own input, answers and status; its answers wait in a bounded buffer, and a
// client that lets them pile up past the bound is closed, so no client holds up the server or another
// client. Sockets are never waited on: every one is non-blocking. Connections beyond the limit are
// accepted, told so in one line, and closed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "scpi/instrument_service.h"
#include "scpi/listen_address.h"

namespace scpi {

struct ServerLimits {
    std::size_t connections = 8;
    std::size_t answerBytes = std::size_t{1} << 20;    // unsent answers of one connection
    std::size_t readPerTurn = std::size_t{256} << 10;  // taken from one connection before the next
};

class Server {
  public:
    // Each line the server logs (connections opened and closed), without its line end.
    using Log = std::function<void(const std::string& line)>;

    explicit Server(Log log = nullptr, ServerLimits limits = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on the address for the service's board; returns the port (the one chosen for port 0).
    // Throws std::system_error naming the address if it cannot.
    std::uint16_t Listen(InstrumentService& service, const ListenAddress& address);

    // Serves until RequestStop, then closes every connection.
    void Run();
    // From any thread or a signal handler.
    void RequestStop() noexcept;

    std::size_t OpenConnections() const { return openConnections_.load(std::memory_order_relaxed); }

  private:
    struct State;
    std::unique_ptr<State> state_;
    std::atomic<std::size_t> openConnections_{0};  // written by the serving thread
};

// SIGINT and SIGTERM end server's Run (through its wake pipe) for as long as the process lives.
void StopOnSignals(Server& server);

}  // namespace scpi
