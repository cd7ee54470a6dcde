#include "stream/fifo_refill.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "stream/notifications.h"
#include "stream/stream.h"
#include "stream/waveform_synthesis.h"

namespace {

// The one write of every refill, whatever made its words; the stream's RefillLock is held. The scope sees
// the words the FIFO took, in the order the refills wrote them.
std::int32_t AppendWords(TStream& stream, const std::uint32_t* words, std::int32_t n) {
    TStreamState& state = stream.State();
    const std::int64_t board = state.BoardIndex.load(std::memory_order_relaxed);
    const std::int32_t result = PIO_OUTS32(board, dac::RegFifo, static_cast<std::uint32_t>(n), words);
    if (result == 0) {
        stream.Tap().Write(words, static_cast<std::size_t>(n));
    } else {
        state.FailedWrites.fetch_add(1, std::memory_order_relaxed);
    }
    return result;
}

// ahead: words[0..ahead->Count) were synthesized ahead; they are taken if they are still the stream's
// (its phases and settings are those they began from), and otherwise synthesized again.
std::int32_t SynthesizeAndWrite(TStream& stream, std::int32_t n, std::uint32_t* words,
                                const TWordsAhead* ahead = nullptr) {
    TStreamState& state = stream.State();
    std::int32_t result;
    {
        std::lock_guard lock(state.RefillLock);
        std::int32_t made = 0;
        if (ahead != nullptr && state.Phases == ahead->From &&
            state.Amplitude.load(std::memory_order_relaxed) == ahead->Amplitude &&
            state.WaveSamples.load(std::memory_order_relaxed) == ahead->WaveSamples) {
            state.Phases = ahead->After;
            made = ahead->Count;
        }
        SynthesizeWords(words + made, n - made, state.Phases, state.WaveSamples, state.Amplitude);
        result = AppendWords(stream, words, n);
    }
    // Nothing is retried, and the phases stay advanced.
    if (result != 0) stream.Post(WM_DACWRITEERROR, static_cast<std::uintptr_t>(n), result);
    return result;
}

}  // namespace

std::int32_t RefillFIFO(std::int32_t n) { return RefillFIFO(TStream::Window(), n); }

std::int32_t RefillFIFO(TStream& stream, std::int32_t n, std::span<std::uint32_t> kept) {
    if (n <= 0) return 0;
    if (static_cast<std::size_t>(n) <= kept.size()) return SynthesizeAndWrite(stream, n, kept.data());
    const auto words = std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(n));
    return SynthesizeAndWrite(stream, n, words.get());
}

void SynthesizeAhead(TStream& stream, std::int32_t count, std::span<std::uint32_t> kept, TWordsAhead& ahead) {
    TStreamState& state = stream.State();
    ahead.Count = 0;
    if (count <= 0 || count % 4 != 0 || static_cast<std::size_t>(count) > kept.size()) return;
    {
        std::lock_guard lock(state.RefillLock);
        ahead.From = state.Phases;
    }
    // The settings read once: the words are those of a refill during which neither moved.
    const std::atomic<std::uint32_t> waveSamples{state.WaveSamples.load(std::memory_order_relaxed)};
    const std::atomic<std::uint32_t> amplitude{state.Amplitude.load(std::memory_order_relaxed)};
    ahead.After = ahead.From;
    SynthesizeWords(kept.data(), count, ahead.After, waveSamples, amplitude);
    ahead.WaveSamples = waveSamples.load(std::memory_order_relaxed);
    ahead.Amplitude = amplitude.load(std::memory_order_relaxed);
    ahead.Count = count;
}

std::int32_t RefillFIFO(TStream& stream, std::int32_t n, std::span<std::uint32_t> kept, TWordsAhead& ahead) {
    if (n <= 0) return 0;
    const bool fits = ahead.Count > 0 && ahead.Count <= n && static_cast<std::size_t>(n) <= kept.size();
    const std::int32_t result =
        fits ? SynthesizeAndWrite(stream, n, kept.data(), &ahead) : RefillFIFO(stream, n, kept);
    ahead.Count = 0;
    return result;
}

std::int32_t WriteFIFOWords(TStream& stream, const std::uint32_t* words, std::int32_t n) {
    if (n <= 0) return 0;
    std::int32_t result;
    {
        std::lock_guard lock(stream.State().RefillLock);
        result = AppendWords(stream, words, n);
    }
    if (result != 0) stream.Post(WM_DACWRITEERROR, static_cast<std::uintptr_t>(n), result);
    return result;
}
