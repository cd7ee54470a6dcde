// The only producer of waveform data: synthesizes words and appends them to the board's FIFO.
#pragma once

#include <cstdint>

// Synthesizes n words (nothing at all for n of 0 or less) and appends them with one write; a failed write
// posts WM_DACWRITEERROR with n and the driver's code. Calls never overlap: the streaming thread and the
// debug panel both refill. Throws std::bad_alloc, with nothing written, if the words cannot be allocated.
void RefillFIFO(std::int32_t n);

// Appends n words that the sample player made (nothing for n of 0 or less) with one write, under the same
// lock as RefillFIFO and with the same report of a failed write.
void WriteFIFOWords(const std::uint32_t* words, std::int32_t n);
