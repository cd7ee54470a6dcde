/*
 * Synthesizes one setting's codes: reconfigures virtual board 0 with a 65,536-word FIFO, zeroes
 * all four phases, runs RefillFIFO the setting's number of times and reads back the low 16 bits of
 * each FIFO word.
 */
#include "tests/engine/code_table.h"

#include "stream/fifo_refill.h"
#include "stream/stream_state.h"
#include "tests/support/virtual_board_reads.h"
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

std::vector<std::uint16_t> SynthesizeCodes(const CodeTableSetting& setting) {
    constexpr std::uint32_t kFifoWords = 1 << 16;
    // An empty vector is returned when the board cannot be configured.
    if (virtual_boards::Configure({.fifoWords = kFifoWords}) != 0) return {};
    StreamState.BoardIndex = 0;
    StreamState.Phases = {0, 0, 0, 0};
    StreamState.Amplitude = setting.amplitude;
    StreamState.WaveSamples = setting.waveSamples;
    for (int call = 0; call < setting.calls; ++call) RefillFIFO(setting.wordsPerCall);
    std::vector<std::uint16_t> codes;
    for (const std::uint32_t word : FifoWords(0, kFifoWords)) codes.push_back(word & 0xFFFF);
    return codes;
}
