// The process-wide record of stream settings and progress, shared by the window and the streaming thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/refill_mutex.h"

class TDACThread;
class TSamplePlayer;
namespace generator {
class TWaveGenerator;
}

// Fields that both threads touch are lock-free atomics, each stored in one write. The settings are
// independent values with no ordering between them, so relaxed loads and stores are enough; thread start
// and the stop sequence's join order the rest.
struct TStreamState {
    // The board that every register access addresses; written by the stream start.
    std::atomic<std::int64_t> BoardIndex{0};
    // UI thread only: the streaming thread from stream start until stream stop.
    TDACThread* DACThread = nullptr;
    // Clock counts per second, read from the board by the stream start and the rate buttons.
    std::atomic<std::uint32_t> BaseClock{0};
    // Written by the sliders and rate buttons (UI thread), read by the refills and the streaming thread.
    std::atomic<std::uint32_t> Amplitude{0};
    std::atomic<std::uint32_t> SampleRate{0};
    std::atomic<std::uint32_t> WaveSamples{0};
    // Held for each refill and for the phase reset at stream begin, so refills never interleave; the holder
    // inherits the streaming thread's priority where the system allows.
    platform::RefillMutex RefillLock;
    // Guarded by RefillLock: the phase of channels 0 to 3 in radians, each kept in [0, 2pi).
    std::array<double, 4> Phases{};
    // Written by the streaming thread; shown by the window. 64 bits: at 125 kS/s a 32-bit count would
    // wrap negative after under five hours of streaming.
    std::atomic<std::int64_t> OutCount{0};
    // Wake-ups from the interrupt wait that found the FIFO empty: the FIFO ran dry while the streaming
    // thread slept. A lower bound on trouble (episodes, not ticks; a FIFO that empties during a refill
    // burst goes unseen); the board's underrun count is the exact figure. Written by the streaming thread
    // alone, zeroed when it starts.
    std::atomic<std::uint32_t> DryWakeups{0};
    // Every failed FIFO write since the program began, counted where it fails (under RefillLock) before its
    // WM_DACWRITEERROR is posted: a full post queue may drop the post, never this count.
    std::atomic<std::uint64_t> FailedWrites{0};
    // FIFO capacity in words, found by the stream start before the streaming thread begins.
    std::atomic<std::int32_t> FIFOSize{0};
    // The divisor the engine last wrote to register 0x08 (0: the clock stopped), recorded beside each
    // write so that the stream report never reads the register: by the stream start and stop and SetRate
    // (UI thread) and by the streaming thread's clock start.
    std::atomic<std::uint32_t> LastDivisor{0};

    // The sample player whose frames the stream plays, or null for the cosine synthesis: set by the stream
    // start before the streaming thread begins (its start orders it), emptied by the stop after it ended.
    std::atomic<TSamplePlayer*> Player{nullptr};
    // The same for the wave generator, whose words the stream writes in place of both.
    std::atomic<generator::TWaveGenerator*> Generator{nullptr};

    // Writes the rate divisor for BaseClock and SampleRate to the board.
    void SetRate();
};

static_assert(std::atomic<std::int64_t>::is_always_lock_free &&
                  std::atomic<std::uint32_t>::is_always_lock_free &&
                  std::atomic<std::int32_t>::is_always_lock_free,
              "the stream state is shared without a lock");

extern TStreamState StreamState;

// Round(baseClock / sampleRate) as real numbers, low 32 bits; 0 for a sample rate of 0.
std::uint32_t RateDivisor(std::uint32_t baseClock, std::uint32_t sampleRate);
