#include "stream/fifo_refill.h"

#include <memory>
#include <mutex>

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "stream/notifications.h"
#include "stream/stream_state.h"
#include "stream/waveform_synthesis.h"

namespace {

// The one write of every refill, whatever made its words; RefillLock is held.
std::int32_t AppendWords(std::int64_t board, const std::uint32_t* words, std::int32_t n) {
    return PIO_OUTS32(board, dac::RegFifo, static_cast<std::uint32_t>(n), words);
}

}  // namespace

void RefillFIFO(std::int32_t n) {
    if (n <= 0) return;
    auto words = std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(n));
    std::int32_t result;
    {
        std::lock_guard lock(StreamState.RefillLock);
        const std::int64_t board = StreamState.BoardIndex.load(std::memory_order_relaxed);
        SynthesizeWords(words.get(), n, StreamState.Phases, StreamState.WaveSamples, StreamState.Amplitude);
        result = AppendWords(board, words.get(), n);
    }
    words.reset();
    // Nothing is retried, and the phases stay advanced.
    if (result != 0) platform::PostToMainWindow(WM_DACWRITEERROR, static_cast<std::uintptr_t>(n), result);
}

void WriteFIFOWords(const std::uint32_t* words, std::int32_t n) {
    if (n <= 0) return;
    std::int32_t result;
    {
        std::lock_guard lock(StreamState.RefillLock);
        result = AppendWords(StreamState.BoardIndex.load(std::memory_order_relaxed), words, n);
    }
    if (result != 0) platform::PostToMainWindow(WM_DACWRITEERROR, static_cast<std::uintptr_t>(n), result);
}
