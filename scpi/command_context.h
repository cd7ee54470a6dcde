// What a command's handler works with: the unit it runs, the channel its suffix names, the connection,
// the staged settings of the message so far and the message's answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scpi/connection.h"
#include "scpi/instrument_state.h"
#include "scpi/program_message.h"

namespace scpi {

class CommandContext {
  public:
    CommandContext(Connection& connection, InstrumentState staged)
        : connection(connection), service(connection.Service()), staged(std::move(staged)) {}

    Connection& connection;
    InstrumentService& service;
    InstrumentState staged;
    const ProgramUnit* unit = nullptr;
    std::uint32_t suffix = 1;  // the header's numeric suffix, 1 to 4
    int Channel() const { return static_cast<int>(suffix) - 1; }
    const Parameter& Argument(std::size_t i) const { return unit->parameters[i]; }

    std::vector<std::string> answers;
    bool indefiniteAnswered = false;  // an answer that must be the message's last was given
    void Answer(std::string answer) { answers.push_back(std::move(answer)); }

    // Commits the staged settings now, so that a query of the running stream sees them; a refusal is
    // queued and the staged settings go back to the instrument's.
    void Flush();
};

using CommandHandler = Error (*)(CommandContext& context);

}  // namespace scpi
