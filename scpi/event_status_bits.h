// The bits of the standard event status register (*ESR?) and of the status byte (*STB?).
#pragma once

#include <cstdint>

namespace scpi {

inline constexpr std::uint8_t kEsrOperationComplete = 1 << 0;
inline constexpr std::uint8_t kEsrQueryError = 1 << 2;
inline constexpr std::uint8_t kEsrDeviceError = 1 << 3;
inline constexpr std::uint8_t kEsrExecutionError = 1 << 4;
inline constexpr std::uint8_t kEsrCommandError = 1 << 5;

inline constexpr std::uint8_t kStbErrorQueue = 1 << 2;        // the error queue is not empty
inline constexpr std::uint8_t kStbQuestionable = 1 << 3;      // questionable summary
inline constexpr std::uint8_t kStbMessageAvailable = 1 << 4;  // answers wait to be read
inline constexpr std::uint8_t kStbEventStatus = 1 << 5;       // *ESR? & *ESE? is not 0
inline constexpr std::uint8_t kStbRequestService = 1 << 6;    // the master summary
inline constexpr std::uint8_t kStbOperation = 1 << 7;         // operation summary

// Questionable event bit 0: the FIFO ran dry since the register was last read.
inline constexpr std::uint16_t kQuestionableUnderrun = 1 << 0;

}  // namespace scpi
