// The FIFO word: a 16-bit DAC code in bits 0-15, the channel in bits 16-19, a four-bit field in bits
// 20-23 that the program always sets to 0, and 0 above.
#pragma once

#include <cstdint>

// Each argument is masked to its width; none is validated.
constexpr std::uint32_t PackFIFOWord(std::uint32_t field, std::uint32_t channel, std::int64_t code) {
    return ((field & 0xFu) << 20) | ((channel & 0xFu) << 16) | (static_cast<std::uint32_t>(code) & 0xFFFFu);
}

// The channel and the code of a word, as PackFIFOWord put them there.
constexpr std::uint32_t FIFOWordChannel(std::uint32_t word) { return (word >> 16) & 0xFu; }
constexpr std::uint16_t FIFOWordCode(std::uint32_t word) {
    return static_cast<std::uint16_t>(word & 0xFFFFu);
}
// The code of mid-scale, where the cosine is 0.
inline constexpr std::uint32_t kMidScaleCode = 32768;
