// The SCPI server over loopback beside plain sockets in the same run: an *IDN? round trip beside a plain
// request and answer of the same sizes, and the upload of a 16,777,216-sample arbitrary period beside a
// socket that takes the same bytes and discards them. Each iteration times one of each in turn, so that
// the machine's load falls on both alike.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "scpi/scpi_server.h"
#include "tests/scpi/fake_instrument.h"
#include "tests/scpi/socket_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// A plain server on 127.0.0.1: one thread, blocking sockets, one client at a time, each served by serve.
class PlainServer {
  public:
    explicit PlainServer(std::function<void(int fd)> serve) : serve_(std::move(serve)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                if (fd < 0) return;
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                serve_(fd);
                ::close(fd);
            }
        });
    }
    ~PlainServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }

  private:
    std::function<void(int)> serve_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// Reads up to and with LF; false at the end of the stream.
bool ReadRequest(int fd) {
    char c = 0;
    for (;;) {
        if (::recv(fd, &c, 1, 0) != 1) return false;
        if (c == '\n') return true;
    }
}

struct ScpiServer {
    scpi_test::FakeInstrument instrument;
    scpi::InstrumentService service{instrument, scpi::VoltRange{-1, 1}, "0.2.0"};
    scpi::Server server{[](const std::string&) {}};
    std::uint16_t port = server.Listen(service, {"127.0.0.1", 0});
    std::thread thread{[this] { server.Run(); }};
    ~ScpiServer() {
        server.RequestStop();
        thread.join();
    }
};

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

double Microseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::micro>(duration).count();
}

void BM_IdnRoundTrip(benchmark::State& state) {
    ScpiServer scpi;
    scpi_test::SocketClient idnClient(scpi.port);
    idnClient.Send("*IDN?\n");
    const std::string answer = idnClient.ReadLine() + "\n";
    // The plain server reads the same request and answers the same number of bytes.
    PlainServer echo([&](int fd) {
        while (ReadRequest(fd)) ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    });
    scpi_test::SocketClient echoClient(echo.port());
    std::vector<double> scpiTimes;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        idnClient.Send("*IDN?\n");
        benchmark::DoNotOptimize(idnClient.ReadLine());
        scpiTimes.push_back(Microseconds(Clock::now() - start));
        start = Clock::now();
        echoClient.Send("*IDN?\n");
        benchmark::DoNotOptimize(echoClient.ReadLine());
        plainTimes.push_back(Microseconds(Clock::now() - start));
    }
    state.counters["scpi_p50_us"] = Percentile(scpiTimes, 0.5);
    state.counters["scpi_p99_us"] = Percentile(scpiTimes, 0.99);
    state.counters["plain_p50_us"] = Percentile(plainTimes, 0.5);
    state.counters["plain_p99_us"] = Percentile(plainTimes, 0.99);
}
BENCHMARK(BM_IdnRoundTrip)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_ArbitraryUpload(benchmark::State& state) {
    const std::size_t samples = 16'777'216;
    const std::string header = "DATA:ARB #8" + std::to_string(samples * 2);
    const std::string data(samples * 2, '\x12');
    const std::string trailer = "\n*OPC?\n";
    const std::size_t total = header.size() + data.size() + trailer.size();
    ScpiServer scpi;
    scpi_test::SocketClient scpiClient(scpi.port);
    // The plain sink takes as many bytes and answers one line.
    PlainServer sink([&](int fd) {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            std::size_t taken = 0;
            while (taken < total) {
                const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (got <= 0) return;
                taken += static_cast<std::size_t>(got);
            }
            ::send(fd, "1\n", 2, MSG_NOSIGNAL);
        }
    });
    scpi_test::SocketClient sinkClient(sink.port());
    double scpiSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        scpiClient.Send(header);
        scpiClient.Send(data);
        scpiClient.Send(trailer);
        if (scpiClient.ReadLine() != "1") state.SkipWithError("the upload was not taken");
        scpiSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        scpi.instrument.ClearBatches();
        start = Clock::now();
        sinkClient.Send(header);
        sinkClient.Send(data);
        sinkClient.Send(trailer);
        sinkClient.ReadLine();
        plainSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double megabytes = static_cast<double>(total) / 1e6 * static_cast<double>(state.iterations());
    state.counters["scpi_MBps"] = megabytes / scpiSeconds;
    state.counters["plain_MBps"] = megabytes / plainSeconds;
}
BENCHMARK(BM_ArbitraryUpload)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace
