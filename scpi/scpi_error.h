// The errors a connection queues, as SYSTem:ERRor? reports them: the standard codes and texts, and the
// positive codes of the board's own failures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scpi {

enum class ErrorCode : std::int16_t {
    kNoError = 0,
    kCommandError = -100,
    kInvalidCharacter = -101,
    kSyntaxError = -102,
    kInvalidSeparator = -103,
    kDataTypeError = -104,
    kParameterNotAllowed = -108,
    kMissingParameter = -109,
    kUndefinedHeader = -113,
    kHeaderSuffixOutOfRange = -114,
    kInvalidSuffix = -131,
    kInvalidCharacterData = -141,
    kBlockDataError = -160,
    kExecutionError = -200,
    kSettingsConflict = -221,
    kDataOutOfRange = -222,
    kIllegalParameterValue = -224,
    kDataStale = -230,
    kQueueOverflow = -350,
    kInputBufferOverrun = -363,
    kQueryError = -400,
    kQueryUnterminatedAfterIndefinite = -440,
    // The stream's own failures, with the texts dacstream-cli prints for them.
    kFifoWriteFailed = 1,
    kInterruptWaitFailed = 2,
    kStreamingThreadException = 3,
};

// The standard text of a code ("Undefined header"); the failures of the stream have short names of their
// own, which the backend's text follows.
std::string_view ErrorText(ErrorCode code);

// The bit of the standard event status register that an error of this class sets: command errors bit 5,
// execution errors bit 4, device-specific errors (and the positive codes) bit 3, query errors bit 2; none
// (0) for kNoError.
std::uint8_t EventStatusBit(ErrorCode code);

// One entry of the queue: the code and its text, with what went wrong where the text alone would not say
// ("Data out of range;FREQuency above half the frame rate, 5000 Hz").
struct Error {
    ErrorCode code = ErrorCode::kNoError;
    std::string detail;

    // As SYSTem:ERRor? answers it: -113,"Undefined header;FREQX", with any " in the text doubled.
    std::string Response() const;
};

}  // namespace scpi
