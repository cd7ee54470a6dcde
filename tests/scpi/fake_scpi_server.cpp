// The SCPI server on the fake instrument, as a program, for the tests that drive it with real clients:
// prints "listening on ADDRESS" per address, serves until SIGINT or SIGTERM, then prints each batch the
// instrument got ("output 1 on", "channel 1: SIN 1000 Hz amplitude 16384 offset 0 ...") and exits 0.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "scpi/scpi_server.h"
#include "tests/scpi/fake_instrument.h"

namespace {

const char* FunctionName(scpi::Waveform function) {
    static const char* const kNames[] = {"SIN", "SQU", "TRI", "RAMP", "PULS", "NOIS", "DC", "ARB"};
    // Indexes by the enum's integer value, so the names must stay in the order of scpi::Waveform's
    // enumerators.
    return kNames[static_cast<int>(function)];
}

void PrintBatch(const scpi::InstrumentBatch& batch) {
    for (int n = 0; n < scpi::kChannels; ++n) {
        // Channels the batch left out are skipped, so only changed channels print.
        if (!batch.channels[n]) continue;
        const scpi::ChannelSettings& c = *batch.channels[n];
        std::cout << "channel " << n + 1 << ": " << FunctionName(c.function) << " " << c.frequencyHz
                  << " Hz amplitude " << c.amplitudeCode << " offset " << c.offsetCode << " phase "
                  << c.phaseDeg << " duty " << c.duty << " symmetry " << c.symmetry << "\n";
    }
    if (batch.wordRate) std::cout << "rate " << *batch.wordRate << "\n";
    for (int n = 0; n < scpi::kChannels; ++n)
        if (batch.outputs[n]) std::cout << "output " << n + 1 << (*batch.outputs[n] ? " on" : " off") << "\n";
    std::cout << "end of batch\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<scpi::ListenAddress> addresses;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Every argument must be "--listen" followed by a value. Anything else, or a trailing
        // "--listen", exits 2 before anything listens.
        if (argument != "--listen" || i + 1 >= argc) {
            std::cerr << "usage: fake_scpi_server [--listen ADDR[:PORT]]...\n";
            return 2;
        }
        std::string error;
        const auto address = scpi::ParseListenAddress(argv[++i], error);
        if (!address) {
            std::cerr << "--listen: " << error << "\n";
            return 2;
        }
        addresses.push_back(*address);
    }
    // With no --listen, the server uses loopback with port 0, leaving the choice of port to
    // Listen.
    if (addresses.empty()) addresses.push_back({"127.0.0.1", 0});
    scpi_test::FakeInstrument instrument;
    scpi::InstrumentService service(instrument, scpi::VoltRange{-1, 1}, "0.2.0");
    scpi::Server server;
    try {
        for (const auto& address : addresses) {
            // Listen returns the port it bound, which differs from the requested 0 when that was
            // asked for, so the printed line gives the real port.
            const std::uint16_t port = server.Listen(service, address);
            std::cout << "listening on " << scpi::ListenAddress{address.host, port}.Text() << std::endl;
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        // A listen failure exits 1 without serving, so nothing is printed to standard output after
        // it.
        return 1;
    }
    // Signal handling is installed before Run blocks, so SIGINT or SIGTERM makes Run return.
    scpi::StopOnSignals(server);
    server.Run();
    // Batches are read only once Run has returned, so the list is complete when printed.
    for (const auto& batch : instrument.Batches()) PrintBatch(batch);
    return 0;
}
