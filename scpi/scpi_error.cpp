/*
 * Turns an error code into what a client sees: its text, the event status bit it sets, and the
 * quoted SYSTem:ERRor? answer of a queued entry. EventStatusBit looks only at the code's numeric
 * range, so a new code gets its class from its value alone but needs a case here for its text.
 */
#include "scpi/scpi_error.h"

#include "scpi/event_status_bits.h"

namespace scpi {

std::string_view ErrorText(ErrorCode code) {
    switch (code) {
        case ErrorCode::kNoError:
            return "No error";
        case ErrorCode::kCommandError:
            return "Command error";
        case ErrorCode::kInvalidCharacter:
            return "Invalid character";
        case ErrorCode::kSyntaxError:
            return "Syntax error";
        case ErrorCode::kInvalidSeparator:
            return "Invalid separator";
        case ErrorCode::kDataTypeError:
            return "Data type error";
        case ErrorCode::kParameterNotAllowed:
            return "Parameter not allowed";
        case ErrorCode::kMissingParameter:
            return "Missing parameter";
        case ErrorCode::kUndefinedHeader:
            return "Undefined header";
        case ErrorCode::kHeaderSuffixOutOfRange:
            return "Header suffix out of range";
        case ErrorCode::kInvalidSuffix:
            return "Invalid suffix";
        case ErrorCode::kInvalidCharacterData:
            return "Invalid character data";
        case ErrorCode::kBlockDataError:
            return "Block data error";
        case ErrorCode::kExecutionError:
            return "Execution error";
        case ErrorCode::kSettingsConflict:
            return "Settings conflict";
        case ErrorCode::kDataOutOfRange:
            return "Data out of range";
        case ErrorCode::kIllegalParameterValue:
            return "Illegal parameter value";
        case ErrorCode::kDataStale:
            return "Data corrupt or stale";
        case ErrorCode::kQueueOverflow:
            return "Queue overflow";
        case ErrorCode::kInputBufferOverrun:
            return "Input buffer overrun";
        case ErrorCode::kQueryError:
            return "Query error";
        case ErrorCode::kQueryUnterminatedAfterIndefinite:
            return "Query UNTERMINATED after indefinite response";
        case ErrorCode::kFifoWriteFailed:
            return "FIFO write failed";
        case ErrorCode::kInterruptWaitFailed:
            return "Interrupt wait failed";
        case ErrorCode::kStreamingThreadException:
            return "Streaming thread failed";
    }
    // Reached only for a value outside the enumeration, such as an integer cast to ErrorCode.
    return "Unknown error";
}

// Classes by hundreds: kDataStale (-230) lies from -200 to -299 and sets the execution bit;
// kQueueOverflow (-350) matches no range and falls to the device bit, as do the positive codes;
// kQueryUnterminatedAfterIndefinite (-440) sets the query bit.
std::uint8_t EventStatusBit(ErrorCode code) {
    const int value = static_cast<int>(code);
    if (value == 0) return 0;
    if (value > 0) return kEsrDeviceError;
    if (value <= -100 && value > -200) return kEsrCommandError;
    if (value <= -200 && value > -300) return kEsrExecutionError;
    if (value <= -400 && value > -500) return kEsrQueryError;
    return kEsrDeviceError;
}

std::string Error::Response() const {
    std::string text(ErrorText(code));
    if (!detail.empty()) text += ";" + detail;
    // The standard bounds an error's text to 255 characters.
    if (text.size() > 255) text.resize(255);
    // The 255-character bound is applied before quotes are doubled, so it limits the text, not the
    // quoted answer.
    std::string quoted = "\"";
    // Each quote becomes two, the standard string escape: a detail of say "x" is sent as say ""x""
    // inside the outer quotes.
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return std::to_string(static_cast<int>(code)) + "," + quoted;
}

}  // namespace scpi
