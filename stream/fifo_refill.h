// The only producer of waveform data: synthesizes words and appends them to the board's FIFO.
#pragma once

#include <cstdint>
#include <span>

class TStream;

// Synthesizes n words (nothing at all for n of 0 or less) and appends them with one write; a failed write
// posts WM_DACWRITEERROR with n and the driver's code. Returns that code (0: written, or nothing to write).
// Calls never overlap: the streaming thread and the debug panel both refill. Throws std::bad_alloc, with
// nothing written, if the words cannot be allocated. The window's stream.
std::int32_t RefillFIFO(std::int32_t n);

// The same for a stream, synthesizing into kept words (the streaming thread's, allocated for the stream)
// when n fits them, so that no refill allocates; a larger n allocates as above.
std::int32_t RefillFIFO(TStream& stream, std::int32_t n, std::span<std::uint32_t> kept = {});

// Appends n words that the sample player made (nothing for n of 0 or less) with one write, under the same
// lock as RefillFIFO and with the same report of a failed write; returns the driver's code.
std::int32_t WriteFIFOWords(TStream& stream, const std::uint32_t* words, std::int32_t n);
