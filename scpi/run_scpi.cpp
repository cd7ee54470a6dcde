/*
 * Runs the SCPI server from its command line. It parses the options, or prints the command table
 * when asked. Otherwise it checks that every requested board exists before building anything, then
 * creates a SessionInstrument and an InstrumentService for each board. One Server listens for
 * every service on every configured address, with board k getting each configured port plus k.
 * Once Server::Run returns, every instrument is stopped, and each failure path returns its own
 * exit code.
 */
#include "scpi/run_scpi.h"

#include <cerrno>
#include <memory>
#include <system_error>

#include "scpi/command_table.h"
#include "scpi/instrument_service.h"
#include "scpi/scpi_options.h"
#include "scpi/scpi_server.h"
#include "scpi/session_instrument.h"
#include "stream/board_list.h"
#include "stream/driver_library.h"

namespace scpi {
namespace {

// Prefixes every log line with the program name and ends it with a newline.
std::string Message(const std::string& text) { return std::string(kProgramName) + ": " + text + "\n"; }

// One served board: its backend and the server's view of it.
struct ServedBoard {
    std::int32_t board = 0;
    std::unique_ptr<SessionInstrument> instrument;
    std::unique_ptr<InstrumentService> service;
};

// A machine without IPv6 has no ::1; the default addresses then serve 127.0.0.1 alone.
bool NoSuchAddress(const std::system_error& error) {
    const int code = error.code().value();
    return code == EAFNOSUPPORT || code == EADDRNOTAVAIL || code == EINVAL;
}

// Gives an empty name when the index is not among the board entries.
std::string BoardName(std::int32_t board) {
    for (const TBoardEntry& entry : BoardEntries()) {
        if (entry.Index == board) return entry.Name;
    }
    return {};
}

// The command table as --commands prints it: "HEADER PARAMETERS", then the description indented.
void PrintCommands(std::ostream& out) {
    for (const CommandRow& row : CommandRows()) {
        out << row.header;
        if (!row.parameters.empty()) out << " " << row.parameters;
        out << "\n";
        if (!row.description.empty()) out << "    " << row.description << "\n";
    }
}

}  // namespace

int RunScpi(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedScpiCommandLine parsed = ParseScpiCommandLine(args, DACSTREAM_VERSION);
    // Without options, the command-line parse has already settled the outcome, and its texts and
    // status are passed on as they are.
    if (!parsed.options) {
        out << parsed.out;
        err << parsed.err;
        return parsed.status;
    }
    const ScpiOptions& options = *parsed.options;
    if (options.commands) {
        PrintCommands(out);
        return kExitOk;
    }
    err << Message("driver library " + DriverLibraryPath());
    // Every board is checked before any is opened, so a single missing board exits before any
    // instrument is created.
    for (const std::int32_t board : options.boards) {
        if (const auto missing = MissingBoardText(board)) {
            err << Message(*missing);
            return kExitNoBoard;
        }
    }
    std::vector<ServedBoard> served;
    for (const std::int32_t board : options.boards) {
        ServedBoard one;
        one.board = board;
        // The unique_ptr keeps each instrument at a fixed address, so the service's reference to
        // it stays valid as served grows and its elements move.
        one.instrument = std::make_unique<SessionInstrument>(board, BoardName(board));
        one.service = std::make_unique<InstrumentService>(*one.instrument, options.range, DACSTREAM_VERSION);
        served.push_back(std::move(one));
    }

    Server server([&err](const std::string& line) { err << Message(line) << std::flush; });
    // Before the first address is said: a client told where to connect may signal at once.
    StopOnSignals(server);
    for (std::size_t k = 0; k < served.size(); ++k) {
        const ServedBoard& one = served[k];
        for (const ListenAddress& address : options.addresses) {
            // For example, port 5025 with three boards gives 5025, 5026 and 5027. Port 0 stays 0
            // for each board, and the port actually bound is the one printed.
            const ListenAddress asked{address.host,
                                      static_cast<std::uint16_t>(address.port == 0 ? 0 : address.port + k)};
            try {
                const std::uint16_t port = server.Listen(*one.service, asked);
                out << "board " << one.board << " (" << one.service->identity().name << ") on "
                    << ListenAddress{address.host, port}.Text() << std::endl;
            } catch (const std::system_error& error) {
                // Only a default ::1 address that fails for lack of IPv6 is tolerated. Any other
                // listen failure ends the run with kExitFailed.
                const bool optional =
                    options.defaultAddresses && address.host == "::1" && NoSuchAddress(error);
                err << Message(std::string(error.what()) + (optional ? " (serving IPv4 only)" : ""));
                if (!optional) return kExitFailed;
            }
        }
    }
    server.Run();
    // Instruments are stopped only after the server has finished running, in the order of the
    // boards.
    for (ServedBoard& one : served) one.instrument->Stop();
    err << Message("stopped");
    return kExitOk;
}

}  // namespace scpi
