// The settings of the committed table of the codes that the Linux build synthesizes (linux_codes.inc),
// and the synthesis of one setting through RefillFIFO on the virtual board. Other builds compare their
// codes with the table: mingw-w64's cosl is the x87 fcos instruction, glibc's a software routine.
#pragma once

#include <cstdint>
#include <vector>

struct CodeTableSetting {
    std::uint32_t amplitude;
    std::uint32_t waveSamples;
    int calls;
    int wordsPerCall;
};

// The design position, both ends of each slider, periods whose phases land on cosines of exactly +-0.5
// (3 and 6 samples: codes close to a half), odd periods, and calls that leave channels a word behind.
inline constexpr CodeTableSetting kCodeTableSettings[] = {
    {16384, 256, 4, 1024}, {32767, 258, 4, 1024}, {32767, 2, 1, 2048},   {1, 2, 1, 2048},
    {1, 6, 1, 2048},       {32767, 6, 1, 2048},   {3, 3, 1, 2048},       {32767, 3, 1, 2048},
    {12345, 7, 5, 1023},   {32767, 97, 2, 2048},  {20000, 129, 1, 4096}, {0, 256, 1, 256},
};

// The 16-bit codes of one setting's words, from zeroed phases, on virtual board 0 (which it reconfigures).
std::vector<std::uint16_t> SynthesizeCodes(const CodeTableSetting& setting);
