// A live FREQ change through dacstream-scpi's server, from the command's arrival to the refill that first
// wrote its frame, over loopback on the virtual board streaming at 125,000 words/s in real time. Beside it,
// the generator's own part of the same changes, from the change's hand-over to that refill. Prints p50,
// p99 and max in milliseconds. Both are bounded below by the refills' period: a change waits for the next
// FIFO-almost-empty interrupt.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/monotonic_clock.h"
#include "scpi/instrument_service.h"
#include "scpi/scpi_server.h"
#include "scpi/session_instrument.h"
#include "tests/scpi/socket_client.h"
#include "tests/support/virtual_boards.h"

namespace {

struct Figures {
    double p50 = 0, p99 = 0, max = 0;
};

Figures Quantiles(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        const auto rank = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
        return values[rank];
    };
    return {at(0.5), at(0.99), values.back()};
}

void Print(const char* what, const Figures& figures) {
    std::printf("%-58s p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", what, figures.p50, figures.p99,
                figures.max);
}

std::string Query(scpi_test::SocketClient& client, const std::string& message) {
    client.Send(message + "\n");
    return client.ReadLine();
}

}  // namespace

int main(int argc, char** argv) {
    const int changes = argc > 1 ? std::atoi(argv[1]) : 200;
    if (virtual_boards::Configure({.boards = 1, .manualTime = false}) != 0) return 1;
    scpi::SessionInstrument instrument(0, "Virtual DAC 0");
    scpi::InstrumentService service(instrument, scpi::VoltRange{}, "bench");
    scpi::Server server([](const std::string&) {});
    const std::uint16_t port = server.Listen(service, {"127.0.0.1", 0});
    std::thread serving([&server] { server.Run(); });

    std::vector<std::int64_t> sent;
    {
        scpi_test::SocketClient client(port);
        if (Query(client, "SRAT 125000;:OUTP1 ON;*OPC?") != "1") {
            std::fprintf(stderr, "the stream did not start: %s\n", Query(client, "SYST:ERR?").c_str());
            server.RequestStop();
            serving.join();
            return 1;
        }
        for (int i = 0; i < changes; ++i) {
            sent.push_back(platform::MonotonicNs());
            client.Send("FREQ " + std::to_string(1001 + i % 2) + "\n");
            // Apart by a fraction of a refill's period, so that changes meet refills at every phase.
            std::this_thread::sleep_for(std::chrono::microseconds(3100));
        }
        Query(client, "*OPC?");
    }
    server.RequestStop();
    serving.join();
    instrument.Stop();

    const std::vector<generator::TChangeReport> reports = instrument.ChangeReports();
    if (reports.size() != sent.size()) {
        std::fprintf(stderr, "%zu changes sent, %zu reported\n", sent.size(), reports.size());
        return 1;
    }
    std::vector<double> whole, generatorOnly;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        whole.push_back(static_cast<double>(reports[i].writtenNs - sent[i]) / 1e6);
        generatorOnly.push_back(static_cast<double>(reports[i].writtenNs - reports[i].askedNs) / 1e6);
    }
    std::printf("live FREQ change, %d changes at 125000 words/s (refills about every %.1f ms):\n", changes,
                6144.0 / 125000 * 1000);
    Print("command's arrival to its first written frame", Quantiles(whole));
    Print("baseline: the generator's own, hand-over to that frame", Quantiles(generatorOnly));
    return 0;
}
