// The only producer of waveform data: synthesizes words and appends them to the board's FIFO.
#pragma once

#include <array>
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

// The cosine's words of the next refill, synthesized ahead into the start of the kept words while the
// streaming thread would otherwise only wait, so that after the interrupt only the words beyond them are
// left to synthesize before the write. They are the words a refill would make from the phases and
// settings they began from; a refill uses them only if those are still the stream's (nothing moved them
// in between: no setting changed, no other refill ran).
struct TWordsAhead {
    std::int32_t Count = 0;  // words ready in kept[0..Count); 0: none
    std::array<double, 4> From{}, After{};
    std::uint32_t Amplitude = 0, WaveSamples = 0;
};

// Synthesizes count words ahead (a multiple of 4, at most kept's size, so that the words after them
// start again at channel 0 as a whole refill's would) from the stream's phases and settings now.
void SynthesizeAhead(TStream& stream, std::int32_t count, std::span<std::uint32_t> kept, TWordsAhead& ahead);

// RefillFIFO(stream, n, kept), taking the words ahead when they are still the stream's and n holds them;
// they are used up either way once n is above 0.
std::int32_t RefillFIFO(TStream& stream, std::int32_t n, std::span<std::uint32_t> kept, TWordsAhead& ahead);

// Appends n words that the sample player made (nothing for n of 0 or less) with one write, under the same
// lock as RefillFIFO and with the same report of a failed write; returns the driver's code.
std::int32_t WriteFIFOWords(TStream& stream, const std::uint32_t* words, std::int32_t n);
