#include "stream/fifo_refill.h"

#include <memory>
#include <mutex>

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "stream/notifications.h"
#include "stream/stream_state.h"
#include "stream/waveform_synthesis.h"
#include "stream/word_tap.h"

namespace {

// The one write of every refill, whatever made its words; RefillLock is held. The scope sees the words the
// FIFO took, in the order the refills wrote them.
std::int32_t AppendWords(std::int64_t board, const std::uint32_t* words, std::int32_t n) {
    const std::int32_t result = PIO_OUTS32(board, dac::RegFifo, static_cast<std::uint32_t>(n), words);
    if (result == 0) {
        WordTap.Write(words, static_cast<std::size_t>(n));
    } else {
        StreamState.FailedWrites.fetch_add(1, std::memory_order_relaxed);
    }
    return result;
}

std::int32_t SynthesizeAndWrite(std::int32_t n, std::uint32_t* words) {
    std::int32_t result;
    {
        std::lock_guard lock(StreamState.RefillLock);
        const std::int64_t board = StreamState.BoardIndex.load(std::memory_order_relaxed);
        SynthesizeWords(words, n, StreamState.Phases, StreamState.WaveSamples, StreamState.Amplitude);
        result = AppendWords(board, words, n);
    }
    // Nothing is retried, and the phases stay advanced.
    if (result != 0) platform::PostToMainWindow(WM_DACWRITEERROR, static_cast<std::uintptr_t>(n), result);
    return result;
}

}  // namespace

std::int32_t RefillFIFO(std::int32_t n) {
    if (n <= 0) return 0;
    const auto words = std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(n));
    return SynthesizeAndWrite(n, words.get());
}

std::int32_t RefillFIFO(std::int32_t n, std::span<std::uint32_t> kept) {
    if (n <= 0) return 0;
    if (static_cast<std::size_t>(n) > kept.size()) return RefillFIFO(n);
    return SynthesizeAndWrite(n, kept.data());
}

std::int32_t WriteFIFOWords(const std::uint32_t* words, std::int32_t n) {
    if (n <= 0) return 0;
    std::int32_t result;
    {
        std::lock_guard lock(StreamState.RefillLock);
        result = AppendWords(StreamState.BoardIndex.load(std::memory_order_relaxed), words, n);
    }
    if (result != 0) platform::PostToMainWindow(WM_DACWRITEERROR, static_cast<std::uintptr_t>(n), result);
    return result;
}
