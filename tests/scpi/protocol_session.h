// One connection to an instrument service on the fake backend, fed as a socket would feed it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scpi/connection.h"
#include "scpi/instrument_service.h"
#include "tests/scpi/fake_instrument.h"

namespace scpi_test {

struct ProtocolSession {
    explicit ProtocolSession(scpi::VoltRange range = {-1, 1})
        : service(instrument, range, "0.2.0"), connection(service) {}

    // The answers that the bytes brought.
    std::string Send(std::string_view bytes) {
        connection.Receive(bytes);
        return std::exchange(connection.Output(), {});
    }
    // Every queued error's code, oldest first; the queue is left empty.
    std::vector<int> ErrorCodes() {
        std::vector<int> codes;
        while (connection.Status().Errors().Count() > 0)
            codes.push_back(static_cast<int>(connection.Status().Errors().Pop().code));
        return codes;
    }

    FakeInstrument instrument;
    scpi::InstrumentService service;
    scpi::Connection connection;
};

}  // namespace scpi_test
