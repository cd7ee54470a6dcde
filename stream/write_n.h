// A hand-made write of n waveform words outside a stream: the debug panel's "Write ×" and the
// command-line tool's --write.
#pragma once

#include <cstdint>

// The most words one such write takes (64 MiB), far beyond any FIFO.
inline constexpr std::int32_t kWriteNLimit = 16777216;

// Throws std::length_error, with the message the user sees, for a count above kWriteNLimit.
void CheckWriteNBound(std::int32_t n);

// RefillFIFO(n): nothing for n of 0 or less. Throws as CheckWriteNBound does, and std::runtime_error when
// the words cannot be allocated, with nothing written; the message is the one the user sees.
void WriteN(std::int32_t n);
