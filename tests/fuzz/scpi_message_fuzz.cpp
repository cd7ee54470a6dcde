// Fuzzes a SCPI connection: any bytes, cut into chunks where the input says, then the end of input. Every
// answer is a whole line, the error queue keeps its bound, and nothing is held once the input ends.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scpi/connection.h"
#include "scpi/error_queue.h"
#include "scpi/instrument_service.h"
#include "tests/scpi/fake_instrument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    scpi_test::FakeInstrument instrument;
    scpi::InstrumentService service(instrument, scpi::VoltRange{-1, 1}, "0.2.0");
    scpi::Connection connection(service);
    // The first byte sets the chunk size, so that the framer sees messages and blocks cut anywhere.
    const std::size_t chunk = 1 + data[0] % 17;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (std::size_t i = 0; i < bytes.size(); i += chunk) {
        connection.Receive(bytes.substr(i, chunk));
        const std::string& output = connection.Output();
        if (!output.empty() && output.back() != '\n') std::abort();
        if (connection.Status().Errors().Count() > scpi::ErrorQueue::kCapacity) std::abort();
        connection.Output().clear();
    }
    connection.EndOfInput();
    if (connection.Buffered() != 0) std::abort();
    return 0;
}
