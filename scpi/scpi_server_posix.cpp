// The server's loop on POSIX sockets and poll().
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <list>
#include <span>
#include <system_error>
#include <vector>

#include "scpi/connection.h"
#include "scpi/scpi_server.h"

namespace scpi {
namespace {

// Owns one descriptor and closes it on destruction, with -1 meaning none. Move construction leaves
// the source at -1, while move assignment swaps, so the target's old descriptor is closed when the
// moved-from object is destroyed.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// Formats the peer as host:port for IPv4 and [host]:port for anything else, read as IPv6; the host
// stays ? if inet_ntop fails.
std::string PeerText(const sockaddr_storage& address) {
    char host[INET6_ADDRSTRLEN] = "?";
    std::uint16_t port = 0;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
        port = ntohs(v4.sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
    port = ntohs(v6.sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
}

using Clock = std::chrono::steady_clock;

}  // namespace

// Clients and refusals are kept in std::list so that an iterator survives the erasing and
// appending done while Run walks them.
struct Server::State {
    struct Listener {
        FileDescriptor fd;
        InstrumentService* service;
        std::string address;
    };
    struct Client {
        FileDescriptor fd;
        std::uint64_t id;
        std::string peer;
        std::unique_ptr<Connection> connection;
        // Counts the bytes at the front of Output already sent; send resets it to 0 whenever it
        // compacts the buffer.
        std::size_t sent = 0;  // of connection->Output()
        // Set once recv returns 0: the socket is no longer polled for input, and the client is
        // closed once its answers are all sent.
        bool inputEnded = false;
    };
    // A refused connection, told why and given a moment to read it before it is closed.
    struct Refused {
        FileDescriptor fd;
        Clock::time_point until;
    };

    Log log;
    ServerLimits limits;
    FileDescriptor wakeRead;
    FileDescriptor wakeWrite;
    std::vector<Listener> listeners;
    std::list<Client> clients;
    std::list<Refused> refused;
    std::uint64_t nextId = 1;
    // A 64 KiB recv scratch buffer shared by all clients, since they are read one at a time.
    std::vector<char> buffer = std::vector<char>(64 << 10);
};

Server::Server(Log log, ServerLimits limits) : state_(std::make_unique<State>()) {
    // Without a log, each line goes to stderr with std::endl, which flushes it at once.
    state_->log = log ? std::move(log) : [](const std::string& line) { std::cerr << line << std::endl; };
    state_->limits = limits;
    int pipe[2];
    // Both ends are non-blocking, so a write from a signal handler never blocks and the drain loop
    // in Run stops once the pipe is empty; close-on-exec keeps them out of child processes.
    if (::pipe2(pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot make the server's wake pipe");
    state_->wakeRead = FileDescriptor(pipe[0]);
    state_->wakeWrite = FileDescriptor(pipe[1]);
}

Server::~Server() = default;

std::uint16_t Server::Listen(InstrumentService& service, const ListenAddress& address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    // Only the first getaddrinfo result is used. Its error codes are not errno values, so the
    // exception carries EINVAL with gai_strerror's text.
    if (const int error = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found); error != 0) {
        throw std::system_error(EINVAL, std::generic_category(),
                                "cannot listen on " + address.Text() + ": " + ::gai_strerror(error));
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> results(found, ::freeaddrinfo);
    FileDescriptor fd(
        ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol));
    if (fd.get() < 0)
        throw std::system_error(errno, std::generic_category(), "cannot listen on " + address.Text());
    // SO_REUSEADDR lets a restarted server bind a port whose old connections are still in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // An IPv6 address serves IPv6 alone, so that 127.0.0.1 and ::1 can share a port.
    if (found->ai_family == AF_INET6) ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    // A backlog of 64 pending connections, which accept in Run drains on each turn the listener is
    // readable.
    if (::bind(fd.get(), found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd.get(), 64) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot listen on " + address.Text());
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &length);
    // Read back from getsockname so that a request for port 0 returns the port the system chose.
    const std::uint16_t boundPort =
        ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                         : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
    // The stored text carries the bound port, so log lines name the real port even when 0 was
    // asked for.
    state_->listeners.push_back({std::move(fd), &service, ListenAddress{address.host, boundPort}.Text()});
    return boundPort;
}

void Server::RequestStop() noexcept {
    const char byte = 1;
    // Async-signal-safe; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = ::write(state_->wakeWrite.get(), &byte, 1);
}

void Server::Run() {
    State& state = *state_;
    // Logs with why, then erases the client, which closes its socket through FileDescriptor, and
    // publishes the new count for OpenConnections.
    const auto close = [&](std::list<State::Client>::iterator client, const std::string& why) {
        state.log("connection " + std::to_string(client->id) + " from " + client->peer + " closed: " + why);
        state.clients.erase(client);
        openConnections_.store(state.clients.size(), std::memory_order_relaxed);
    };
    // Sends what it can without waiting; false once the connection is to be closed.
    const auto send = [&](State::Client& client, std::string& why) {
        std::string& output = client.connection->Output();
        while (client.sent < output.size()) {
            const ssize_t sent = ::send(client.fd.get(), output.data() + client.sent,
                                        output.size() - client.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) {
                // A full socket buffer ends this attempt; the next turn asks for POLLOUT because
                // Output is not empty.
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                if (errno == EINTR) continue;
                why = std::string("cannot send: ") + std::strerror(errno);
                return false;
            }
            client.sent += static_cast<std::size_t>(sent);
        }
        // With everything sent, the buffer is cleared; past half, the sent prefix is erased. With
        // 1000 bytes and 600 sent, the first 600 go and 400 remain with sent 0; with 400 sent,
        // nothing moves.
        if (client.sent == output.size()) {
            output.clear();
            client.sent = 0;
        } else if (client.sent > output.size() / 2) {
            output.erase(0, client.sent);
            client.sent = 0;
        }
        // Only unsent bytes count against answerBytes (1 MiB by default), so a client that stops
        // reading is closed rather than letting its buffer grow.
        if (output.size() - client.sent > state.limits.answerBytes) {
            why = std::to_string(output.size() - client.sent) + " bytes of answers unread, more than " +
                  std::to_string(state.limits.answerBytes);
            return false;
        }
        return true;
    };
    const auto accept = [&](State::Listener& listener) {
        // Loops until accept4 fails, taking every pending connection while the listener is
        // readable.
        for (;;) {
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            FileDescriptor fd(::accept4(listener.fd.get(), reinterpret_cast<sockaddr*>(&peer), &length,
                                        SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (fd.get() < 0) return;  // EAGAIN, or a connection that went away before it was taken
            const std::string peerText = PeerText(peer);
            // A refused connection is still accepted so that it can be told: the line goes out
            // without waiting, the write side is shut, and the socket waits in refused for up to 2
            // s.
            if (state.clients.size() >= state.limits.connections) {
                // Logged before the client is told, so that the log has it once the client knows.
                state.log("connection from " + peerText + " to " + listener.address +
                          " refused: " + std::to_string(state.limits.connections) + " are open");
                const std::string line = "dacstream: " + std::to_string(state.limits.connections) +
                                         " connections are open, the most served; closing this one\n";
                [[maybe_unused]] const ssize_t sent =
                    ::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                ::shutdown(fd.get(), SHUT_WR);
                // Closed at once when many are already waiting, so that refusals never pile up.
                if (state.refused.size() < 16)
                    state.refused.push_back({std::move(fd), Clock::now() + std::chrono::seconds(2)});
                continue;
            }
            const int on = 1;
            // Answers are short lines that a client waits for: no delay for coalescing.
            ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // Ids count up from 1 and are never reused within one server.
            const std::uint64_t id = state.nextId++;
            state.log("connection " + std::to_string(id) + " from " + peerText + " to " + listener.address +
                      " opened");
            state.clients.push_back(
                {std::move(fd), id, peerText, std::make_unique<Connection>(*listener.service), 0, false});
            openConnections_.store(state.clients.size(), std::memory_order_relaxed);
        }
    };

    std::vector<pollfd> fds;
    // Each turn rebuilds the poll set in a fixed order: the wake pipe at 0, then listeners,
    // clients and refusals. The revents indexes below follow that same order.
    for (;;) {
        fds.clear();
        fds.push_back({state.wakeRead.get(), POLLIN, 0});
        for (const auto& listener : state.listeners) fds.push_back({listener.fd.get(), POLLIN, 0});
        // Counted before accept, which appends new clients that have no entry in fds this turn.
        const std::size_t polledClients = state.clients.size();
        for (const auto& client : state.clients) {
            // A client whose input has ended and that has nothing to send is polled with no
            // events; poll still reports POLLHUP and POLLERR for it.
            short events = client.inputEnded ? 0 : POLLIN;
            if (!client.connection->Output().empty()) events |= POLLOUT;
            fds.push_back({client.fd.get(), events, 0});
        }
        for (const auto& refused : state.refused) fds.push_back({refused.fd.get(), POLLIN, 0});
        // Woken at least every 100 ms: the stream's own failures reach the error queues, refusals expire.
        if (::poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "the server's poll failed");
        // A stop request ends the loop before any other event of this turn is handled; the reads
        // empty the pipe first.
        if (fds[0].revents != 0) {
            char drain[16];
            while (::read(state.wakeRead.get(), drain, sizeof drain) > 0) {
            }
            break;
        }
        // Called once per listener on every turn, whether or not anything was ready, so a service
        // behind two addresses is pumped twice.
        for (auto& listener : state.listeners) listener.service->PumpEvents();

        std::size_t index = 1;
        for (auto& listener : state.listeners)
            if (fds[index++].revents & POLLIN) accept(listener);
        // The clients polled are the first ones of the list: those accepted just now come after them.
        auto client = state.clients.begin();
        for (std::size_t i = 0; i < polledClients && client != state.clients.end(); ++i) {
            const short revents = fds[index++].revents;
            std::string why;
            bool keep = true;
            // POLLHUP and POLLERR are read too, so that recv itself reports the end or the error.
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                std::size_t taken = 0;
                // At most readPerTurn bytes (256 KiB by default) per client per turn, so one busy
                // client cannot starve the others; the rest waits for a later turn.
                while (keep && !client->inputEnded && taken < state.limits.readPerTurn) {
                    // A block's bytes go straight into its message; the rest through the scratch buffer.
                    const std::span<char> space =
                        client->connection->ReceiveSpace(state.limits.readPerTurn - taken);
                    char* const into = space.empty() ? state.buffer.data() : space.data();
                    const std::size_t room = space.empty() ? state.buffer.size() : space.size();
                    const ssize_t got = ::recv(client->fd.get(), into, room, MSG_DONTWAIT);
                    // Received gets the count even when recv failed, passed as 0, so every
                    // ReceiveSpace call is followed by exactly one Received.
                    if (!space.empty())
                        client->connection->Received(got > 0 ? static_cast<std::size_t>(got) : 0);
                    if (got > 0 && !space.empty()) {
                        taken += static_cast<std::size_t>(got);
                    } else if (got > 0) {
                        taken += static_cast<std::size_t>(got);
                        client->connection->Receive(
                            std::string_view(state.buffer.data(), static_cast<std::size_t>(got)));
                        // Answers produced by this input are flushed at once, and an overfull
                        // answer buffer ends the client before more is read.
                        keep = send(*client, why);
                    } else if (got == 0) {
                        // End of input is passed on once; the while condition then stops reading.
                        client->inputEnded = true;
                        client->connection->EndOfInput();
                    } else if (errno == EINTR) {
                        continue;
                    } else {
                        // EAGAIN means the socket is drained for now; any other error closes the
                        // client.
                        if (errno != EAGAIN && errno != EWOULDBLOCK) {
                            why = std::string("cannot receive: ") + std::strerror(errno);
                            keep = false;
                        }
                        break;
                    }
                }
            }
            // Runs for every polled client, so answers left from an earlier turn go out once
            // POLLOUT reports room.
            if (keep) keep = send(*client, why);
            if (keep && client->inputEnded && client->connection->Output().empty()) {
                keep = false;
                why = "the client ended it";
            }
            if (keep) {
                ++client;
            } else {
                // The next iterator is taken before the erase invalidates this one.
                const auto next = std::next(client);
                close(client, why);
                client = next;
            }
        }
        // Refused connections: closed once the client closes or their moment is over.
        const auto now = Clock::now();
        // Each refusal is read on every turn, not only when poll marks it. A 0 from recv means the
        // client closed, a hard error ends it, and the 2 s deadline ends the rest; erasing closes
        // the socket.
        for (auto refused = state.refused.begin(); refused != state.refused.end();) {
            char drain[256];
            const ssize_t got = ::recv(refused->fd.get(), drain, sizeof drain, MSG_DONTWAIT);
            const bool over =
                got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || now >= refused->until;
            refused = over ? state.refused.erase(refused) : std::next(refused);
        }
    }
    while (!state.clients.empty()) close(state.clients.begin(), "the server stops");
    // The clients were just closed without sending any answers still pending, each logged as the
    // server stops; clearing refused closes their sockets.
    state.refused.clear();
}

namespace {

// Atomic, so the handler reads the pointer without racing with StopOnSignals.
std::atomic<Server*> signalledServer{nullptr};

// C linkage for a signal handler. It does only an atomic load and RequestStop's single write, both
// allowed in a signal handler.
extern "C" void RequestStopOnSignal(int) {
    if (Server* server = signalledServer.load()) server->RequestStop();
}

}  // namespace

// A later call points the handlers at the newer server. The empty mask blocks no other signal
// while the handler runs, and SA_RESTART restarts interrupted system calls where the system
// allows.
void StopOnSignals(Server& server) {
    signalledServer.store(&server);
    struct sigaction action {};
    action.sa_handler = RequestStopOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM}) ::sigaction(signal, &action, nullptr);
}

}  // namespace scpi
