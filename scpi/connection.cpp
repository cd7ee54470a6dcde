/*
 * Runs one client's session. The framer cuts the client's bytes into messages, and Run parses each
 * whole message and resolves every header against the shared table before any handler runs. The
 * handlers then run in order on a CommandContext that holds a staged copy of the instrument state.
 * Framing, parsing, lookup and handler errors all go to this connection's status registers. Flush
 * commits the staged copy through the service at the message's end, or earlier where a handler
 * calls it, and the message's answers then go out as one line.
 */
#include "scpi/connection.h"

#include <utility>

#include "scpi/command_context.h"
#include "scpi/command_table.h"
#include "scpi/event_status_bits.h"
#include "scpi/program_message.h"

namespace scpi {
namespace {

// One table is built on first use and shared by every connection.
const CommandTable& Table() {
    static const CommandTable table;
    return table;
}

}  // namespace

void CommandContext::Flush() {
    // A refused commit resets staged to the instrument's own settings, so later handlers in the
    // message work from what actually runs.
    if (auto refused = service.Commit(staged)) {
        connection.Status().Report(std::move(*refused));
        staged = service.State();
    }
}

Connection::Connection(InstrumentService& service) : service_(service) {
    service_.Attach(status_);
    // Starts from the current underrun count, so underruns from before this connection do not set
    // its questionable bit.
    underrunsSeen_ = service_.instrument().Figures().underruns;
}

Connection::~Connection() { service_.Detach(status_); }

void Connection::Receive(std::string_view bytes) {
    framer_.Feed(bytes, [this](MessageFramer::Framed framed) {
        // A framing error is queued and that message is skipped; later messages in the same bytes
        // still run.
        if (framed.error.code != ErrorCode::kNoError) {
            status_.Report(std::move(framed.error));
            return;
        }
        Run(framed.message);
    });
}

void Connection::EndOfInput() {
    framer_.Finish([this](MessageFramer::Framed framed) {
        // A cut-off message is dropped without reporting its error.
        if (framed.error.code == ErrorCode::kNoError) Run(framed.message);
    });
}

void Connection::RefreshQuestionable() {
    const std::uint64_t underruns = service_.instrument().Figures().underruns;
    // Any rise since the last look sets the bit; the count is then remembered, so each underrun is
    // flagged once.
    if (underruns > underrunsSeen_) status_.SetQuestionable(kQuestionableUnderrun);
    underrunsSeen_ = underruns;
}

void Connection::Run(std::string_view message) {
    service_.PumpEvents();
    const ParsedMessage parsed = ParseProgramMessage(message);
    if (parsed.error.code != ErrorCode::kNoError) {
        status_.Report(parsed.error);
        return;
    }
    // A message with no units gives no answer, not even an empty line.
    if (parsed.units.empty()) return;
    // Every header is looked up before anything runs: a message with a header that is not a command is
    // a command error, and none of it runs.
    struct Resolved {
        const CommandRow* row;
        std::uint32_t suffix;
    };
    std::vector<Resolved> resolved;
    std::vector<Mnemonic> previous;  // the last compound header's whole path
    for (const ProgramUnit& unit : parsed.units) {
        std::vector<Mnemonic> path = FullPath(unit.header, previous);
        Error error;
        std::uint32_t suffix = 1;
        const CommandRow* row = Table().Find(unit.header, path, suffix, error);
        if (!row) {
            status_.Report(std::move(error));
            return;
        }
        resolved.push_back({row, suffix});
        // Common headers do not move the path, so FREQ 1;*CLS;VOLT 1 still finds VOLTage below the
        // same node as FREQuency.
        if (!unit.header.common) previous = std::move(path);
    }

    CommandContext context(*this, service_.State());
    for (std::size_t i = 0; i < parsed.units.size(); ++i) {
        const ProgramUnit& unit = parsed.units[i];
        // Once an answer that must come last has been given, each later query is reported and
        // skipped, while later commands still run.
        if (unit.header.query && context.indefiniteAnswered) {
            status_.Report(Error{ErrorCode::kQueryUnterminatedAfterIndefinite, unit.header.Text()});
            continue;
        }
        context.unit = &unit;
        context.suffix = resolved[i].suffix;
        Error error = resolved[i].row->handler(context);
        if (error.code != ErrorCode::kNoError) {
            // A handler error without a detail names the header that caused it.
            if (error.detail.empty()) error.detail = unit.header.Text();
            status_.Report(std::move(error));
        }
    }
    // This single commit lands all the remaining staged changes together, including those staged
    // before a handler failed.
    context.Flush();
    if (context.answers.empty()) return;
    for (std::size_t i = 0; i < context.answers.size(); ++i) {
        // Answers are joined by ';' and ended by one '\n', for example "1;SIN\n".
        if (i > 0) output_ += ';';
        output_ += context.answers[i];
    }
    output_ += '\n';
}

}  // namespace scpi
