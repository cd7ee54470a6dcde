// The IEEE 488.2 common commands and the SYSTem and STATus subsystems: a connection's own status, and
// what identifies the instrument.
#include <string>

#include "scpi/command_rows.h"
#include "scpi/event_status_bits.h"
#include "scpi/parameter_values.h"

namespace scpi {
namespace {

// An error fails unless its code is kNoError; each handler returns the first failure, so the steps
// after it never run and nothing is changed or answered.
bool Failed(const Error& error) { return error.code != ErrorCode::kNoError; }

// Both bounds are 0, so a command that takes no parameters refuses any argument before it answers
// or changes anything.
Error NoParameters(CommandContext& context) { return CountParameters(*context.unit, 0, 0); }

// A register mask: 0 to max, as an integer.
Error TakeMask(CommandContext& context, std::uint64_t max, std::uint64_t& mask) {
    // Exactly one parameter, checked against 0 to max; each caller casts to its register's width,
    // so max must match it: 255 for the 8-bit *ESE and *SRE, 65535 for the 16-bit STATus enables.
    if (Error error = CountParameters(*context.unit, 1, 1); Failed(error)) return error;
    return ToUnsigned(context.Argument(0), 0, max, "the mask", mask);
}

Error Identify(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    const BoardIdentity& board = context.service.identity();
    // Four comma-separated fields: the fixed first field, the board's name and index from the
    // service's identity, then the service's version; board index 2 gives
    // "dacstream,<name>,2,<version>".
    context.Answer("dacstream," + board.name + "," + std::to_string(board.index) + "," +
                   context.service.version());
    return Error{};
}

Error Reset(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    // The defaults replace the message's staged settings, as any other setting command would,
    // rather than reaching the instrument here.
    context.staged = context.service.Defaults();
    // The byte order belongs to the connection, not to the staged settings, so *RST sets it back
    // here.
    context.connection.byteOrder = ByteOrder::kSwapped;
    return Error{};
}

Error ClearStatus(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    // Clear empties the event registers and the error queue but leaves the enable masks as they
    // were.
    context.connection.Status().Clear();
    return Error{};
}

Error SetEventEnable(CommandContext& context) {
    std::uint64_t mask = 0;
    if (Error error = TakeMask(context, 255, mask); Failed(error)) return error;
    // TakeMask has already held the value to 255, so the cast loses nothing.
    context.connection.Status().eventEnable = static_cast<std::uint8_t>(mask);
    return Error{};
}

Error QueryEventEnable(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    context.Answer(std::to_string(context.connection.Status().eventEnable));
    return Error{};
}

Error QueryEventStatus(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    context.Answer(std::to_string(context.connection.Status().TakeEventStatus()));
    return Error{};
}

Error SetServiceEnable(CommandContext& context) {
    std::uint64_t mask = 0;
    if (Error error = TakeMask(context, 255, mask); Failed(error)) return error;
    // The request-service bit is a summary of the others and is never enabled itself; if it is bit
    // 6 (64), *SRE 255 stores 191.
    context.connection.Status().serviceEnable = static_cast<std::uint8_t>(mask & ~kStbRequestService);
    return Error{};
}

Error QueryServiceEnable(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    context.Answer(std::to_string(context.connection.Status().serviceEnable));
    return Error{};
}

Error QueryStatusByte(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    // Refreshed first, so an underrun since the last read shows in the questionable summary bit.
    context.connection.RefreshQuestionable();
    // Message available counts answers still on the connection's output and earlier answers of
    // this same message; in "*IDN?;*STB?" the *IDN? answer waits in context.answers, so the bit is
    // set.
    const bool waiting = !context.connection.Output().empty() || !context.answers.empty();
    // StatusByte is const: *STB? reads the summaries and clears nothing.
    context.Answer(std::to_string(context.connection.Status().StatusByte(waiting)));
    return Error{};
}

// Every command completes before the next one runs: what is pending is the message's staged settings.
Error OperationComplete(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    // Flush applies the staged settings before the bit is set, so the operation complete bit
    // always follows the settings before it.
    context.Flush();
    context.connection.Status().SetEvent(kEsrOperationComplete);
    return Error{};
}

Error QueryOperationComplete(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    // The 1 is written only once Flush has returned, so a client reading it knows the settings
    // before it were applied.
    context.Flush();
    context.Answer("1");
    return Error{};
}

Error Wait(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    // The same Flush as *OPC, with neither an answer nor a status bit.
    context.Flush();
    return Error{};
}

Error SelfTest(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    // A fixed 0 (passed); no test is run.
    context.Answer("0");
    return Error{};
}

Error NextError(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    // Pop removes the oldest entry, and Response formats it as <code>,"<text>".
    context.Answer(context.connection.Status().Errors().Pop().Response());
    return Error{};
}

Error ErrorCount(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    context.Answer(std::to_string(context.connection.Status().Errors().Count()));
    return Error{};
}

Error Version(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    // A fixed answer: the SCPI version the commands follow.
    context.Answer("1999.0");
    return Error{};
}

Error Preset(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    // Only the enable masks are reset; the event registers and the error queue stay.
    context.connection.Status().Preset();
    return Error{};
}

Error QueryOperationEvent(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    // Read and cleared in one step, so a second query answers 0 until a new event.
    context.Answer(std::to_string(context.connection.Status().TakeOperation()));
    return Error{};
}

Error SetOperationEnable(CommandContext& context) {
    std::uint64_t mask = 0;
    if (Error error = TakeMask(context, 65535, mask); Failed(error)) return error;
    context.connection.Status().operationEnable = static_cast<std::uint16_t>(mask);
    return Error{};
}

Error QueryOperationEnable(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    context.Answer(std::to_string(context.connection.Status().operationEnable));
    return Error{};
}

Error QueryQuestionableEvent(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    // Refreshed before the take, so an underrun since the last read is counted and then cleared
    // with the rest.
    context.connection.RefreshQuestionable();
    context.Answer(std::to_string(context.connection.Status().TakeQuestionable()));
    return Error{};
}

Error SetQuestionableEnable(CommandContext& context) {
    std::uint64_t mask = 0;
    if (Error error = TakeMask(context, 65535, mask); Failed(error)) return error;
    context.connection.Status().questionableEnable = static_cast<std::uint16_t>(mask);
    return Error{};
}

Error QueryQuestionableEnable(CommandContext& context) {
    if (Error error = NoParameters(context); Failed(error)) return error;
    context.Answer(std::to_string(context.connection.Status().questionableEnable));
    return Error{};
}

// Each row: the command as SCPI writes it (optional nodes in brackets), its handler, its parameter
// text and its help text.
constexpr CommandRow kRows[] = {
    {"*IDN?", Identify, "", "dacstream,<board name>,<board index>,<version>"},
    {"*RST", Reset, "", "every output off by the stop sequence, every setting to its default"},
    {"*CLS", ClearStatus, "", "clears the event registers and the error queue"},
    {"*ESE", SetEventEnable, "<0-255>", "standard event status enable"},
    {"*ESE?", QueryEventEnable, "", ""},
    {"*ESR?", QueryEventStatus, "", "standard event status register, read and cleared"},
    {"*OPC", OperationComplete, "",
     "sets the operation complete bit once the settings before it are applied"},
    {"*OPC?", QueryOperationComplete, "", "1 once the settings before it are applied (the clock runs)"},
    {"*SRE", SetServiceEnable, "<0-255>", "service request enable"},
    {"*SRE?", QueryServiceEnable, "", ""},
    {"*STB?", QueryStatusByte, "", "status byte"},
    {"*TST?", SelfTest, "", "self-test: 0"},
    {"*WAI", Wait, "", "waits until the settings before it are applied"},
    {"SYSTem:ERRor[:NEXT]?", NextError, "", "the oldest error: <code>,\"<text>\""},
    {"SYSTem:ERRor:COUNt?", ErrorCount, "", "errors in the queue"},
    {"SYSTem:VERSion?", Version, "", "1999.0"},
    {"STATus:PRESet", Preset, "", "the operation and questionable enable registers to 0"},
    {"STATus:OPERation[:EVENt]?", QueryOperationEvent, "", "operation event register, read and cleared"},
    {"STATus:OPERation:ENABle", SetOperationEnable, "<0-65535>", ""},
    {"STATus:OPERation:ENABle?", QueryOperationEnable, "", ""},
    {"STATus:QUEStionable[:EVENt]?", QueryQuestionableEvent, "",
     "questionable event register, read and cleared; bit 0: an underrun since the last read"},
    {"STATus:QUEStionable:ENABle", SetQuestionableEnable, "<0-65535>", ""},
    {"STATus:QUEStionable:ENABle?", QueryQuestionableEnable, "", ""},
};

}  // namespace

// A span over the static table, which lasts as long as the program.
std::span<const CommandRow> StatusCommandRows() { return kRows; }

}  // namespace scpi
