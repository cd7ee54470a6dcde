// The DAC board's registers: byte offsets into one board's register space, and the values and bits
// the program uses. Other bits of a register are never set or interpreted.
#pragma once

#include <cstdint>

namespace dac {

// Written with ControlClearFifo twice by the stream start, around the FIFO capacity probe; never read.
inline constexpr std::uint32_t RegControl = 0x00;
inline constexpr std::uint32_t ControlClearFifo = 8;

// Read only.
inline constexpr std::uint32_t RegStatus = 0x04;
inline constexpr std::uint32_t StatusDacBusy = 1u << 31;
inline constexpr std::uint32_t StatusLdac = 1u << 30;
inline constexpr std::uint32_t StatusFifoEmpty = 1u << 29;
// The FIFO holds fewer words than its almost-empty level.
inline constexpr std::uint32_t StatusFifoAlmostEmpty = 1u << 28;

// Clock counts per sample; 0 stops the sample clock.
inline constexpr std::uint32_t RegRateDivisor = 0x08;

// Read only: the base clock in counts per second.
inline constexpr std::uint32_t RegBaseClock = 0x0C;

// Always changed by read, modify, write so that its other bits stay as they are.
inline constexpr std::uint32_t RegIrqControl = 0x40;
inline constexpr std::uint32_t IrqDacAlmostEmpty = 1u << 9;

// Writing appends a word to the FIFO; reading gives the number of words it holds.
inline constexpr std::uint32_t RegFifo = 0x50;

}  // namespace dac
