// The baseline of the clean-rate ladder: a stream written plainly from the driver functions alone, as a
// developer would who has only board/korvex.h and the register map. A SCHED_FIFO thread primes the FIFO,
// starts the clock, then waits on the almost-empty interrupt, reads the fill, computes the free room's
// words (the cosine or four sines by the per-word formula, or a copy from the table of a 4-channel file
// converted once) and writes them in one burst, until asked to stop. Same arguments and JSON line as
// clean_rate_run (clean_rate_line.h), watched through the same probe.
// Usage: plain_stream_run FIFO_WORDS DIVISOR cosine|generator|player SECONDS
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/clean_rate_line.h"
#include "bench/stream_probe.h"
#include "board/dac_registers.h"
#include "board/korvex.h"
#include "tests/support/virtual_boards.h"

namespace {

constexpr std::uint32_t kBaseClock = 40000000;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kAmplitude = 16384;

std::uint32_t Word(std::uint32_t channel, long code) {
    return (channel << 16) | (static_cast<std::uint32_t>(code) & 0xFFFF);
}

struct Plain {
    std::string source;
    std::uint32_t fifoWords = 0;
    double rate = 0;
    std::vector<std::uint32_t> buffer;
    std::vector<std::uint32_t> table;  // the player's words
    std::size_t tableAt = 0;
    double phase[4] = {0, 0, 0, 0};
    std::uint64_t word = 0;
    std::atomic<bool> stop{false};
    long long dry = 0;

    // The cosine: channel c runs one cycle in 256 * (c + 1) of its samples.
    void Cosine(std::uint32_t* words, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i, ++word) {
            const auto c = static_cast<std::uint32_t>(word % 4);
            words[i] = Word(c, std::lround(kAmplitude * std::cos(phase[c]) + 32768));
            phase[c] += kTwoPi / 256 / (c + 1);
            if (phase[c] >= kTwoPi) phase[c] -= kTwoPi;
        }
    }
    // Four sines of 1, 2, 3 and 4 kHz at the frame rate (a quarter of the word rate).
    void Sines(std::uint32_t* words, std::uint32_t n) {
        const double frameRate = rate / 4;
        for (std::uint32_t i = 0; i < n; ++i, ++word) {
            const auto c = static_cast<std::uint32_t>(word % 4);
            words[i] = Word(c, std::lround(kAmplitude * std::sin(phase[c]) + 32768));
            phase[c] += kTwoPi * 1000.0 * (c + 1) / frameRate;
            if (phase[c] >= kTwoPi) phase[c] -= kTwoPi;
        }
    }
    void Copy(std::uint32_t* words, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) {
            words[i] = table[tableAt];
            if (++tableAt == table.size()) tableAt = 0;
        }
    }
    // Fills the room after the fill read: whole frames, so the channels keep their order. A wake-up that
    // finds the FIFO empty is a dry one.
    void Refill(bool woken) {
        const std::uint32_t fill = PIO_In32(0, dac::RegFifo);
        if (woken && fill == 0) ++dry;
        const std::uint32_t room = fill < fifoWords ? (fifoWords - fill) / 4 * 4 : 0;
        if (room == 0) return;
        if (source == "cosine") {
            Cosine(buffer.data(), room);
        } else if (source == "generator") {
            Sines(buffer.data(), room);
        } else {
            Copy(buffer.data(), room);
        }
        PIO_OUTS32(0, dac::RegFifo, room, buffer.data());
    }
    void Run(std::uint32_t divisor) {
        Refill(false);
        PIO_PollForIRQ(0, 0);
        PIO_Out32(0, dac::RegIrqControl, PIO_In32(0, dac::RegIrqControl) | dac::IrqDacAlmostEmpty);
        PIO_Out32(0, dac::RegRateDivisor, divisor);
        while (!stop.load()) {
            if (PIO_WaitForIRQ(0, 0) != 0) break;
            if (stop.load()) break;
            Refill(true);
        }
        PIO_Out32(0, dac::RegIrqControl, PIO_In32(0, dac::RegIrqControl) & ~dac::IrqDacAlmostEmpty);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string sourceName = argc == 5 ? argv[3] : "";
    if (sourceName != "cosine" && sourceName != "generator" && sourceName != "player") {
        std::fprintf(stderr, "usage: plain_stream_run FIFO_WORDS DIVISOR cosine|generator|player SECONDS\n");
        return 2;
    }
    Plain plain;
    plain.source = sourceName;
    plain.fifoWords = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const auto divisor = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const double seconds = std::strtod(argv[4], nullptr);
    plain.rate = kBaseClock / static_cast<double>(divisor);
    if (virtual_boards::Configure(
            {.fifoWords = plain.fifoWords, .baseClock = kBaseClock, .manualTime = false}) != 0) {
        std::fprintf(stderr, "plain_stream_run: the virtual board refused a FIFO of %u words\n",
                     plain.fifoWords);
        return 2;
    }
    plain.buffer.resize(plain.fifoWords);
    // The same table as clean_rate_run's player: 48000 frames of signed 16-bit samples.
    for (std::size_t i = 0; i < 4 * 48000; ++i) {
        const auto sample = static_cast<std::int16_t>(i * 7919);
        plain.table.push_back(Word(static_cast<std::uint32_t>(i % 4), sample + 32768));
    }
    PIO_Out32(0, dac::RegRateDivisor, 0);
    PIO_Out32(0, dac::RegControl, dac::ControlClearFifo);
    stream_probe::Reset(std::size_t{1} << 18, true);
    mlockall(MCL_CURRENT | MCL_FUTURE);

    std::thread worker([&] {
        const sched_param param{40};
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        plain.Run(divisor);
    });
    clean_rate::TRun run;
    clean_rate::Watch(seconds, run);
    int policy = 0;
    sched_param param{};
    pthread_getschedparam(worker.native_handle(), &policy, &param);
    plain.stop = true;
    PIO_AbortIRQWait(0, 0);
    worker.join();
    PIO_Out32(0, dac::RegRateDivisor, 0);

    run.source = argv[3];
    run.fifoWords = plain.fifoWords;
    run.divisor = divisor;
    run.rate = plain.rate;
    run.seconds = seconds;
    run.realtimeLevel = policy == SCHED_FIFO ? param.sched_priority : 0;
    run.dryWakeups = plain.dry;
    clean_rate::Print(run);
    return 0;
}
