// Puts the virtual board in a known state for each test: two boards with a small FIFO, in manual time, so
// that a test decides exactly when the sample clock ticks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <vector>

#include "board/dac_registers.h"
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

namespace vbtest {

inline constexpr std::int64_t kBoard = 0;
inline constexpr std::uint32_t kFifoWords = 2048;
inline constexpr std::uint32_t kLevel = 512;
inline constexpr std::uint32_t kDivisor = 400;
// How long a test waits for an event the board must produce; reached only when the board is broken.
inline constexpr std::uint32_t kSafetyMs = 10000;

// A FIFO word: the code for one output channel.
constexpr std::uint32_t word(std::uint32_t channel, std::uint32_t code) { return channel << 16 | code; }

class VirtualBoardTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Board time when the test began: the boards ran in real time for a moment after KVX_Configure.
    std::uint64_t start_ = 0;

    static void write(std::uint32_t offset, std::uint32_t value) { PIO_Out32(kBoard, offset, value); }
    static std::uint32_t read(std::uint32_t offset) { return PIO_In32(kBoard, offset); }
    static KVX_Counters counters(std::int64_t board = kBoard);
    static std::vector<KVX_LogEntry> log(std::int64_t board = kBoard);
    static std::vector<std::uint32_t> peek();

    // Appends count words on channel 0 whose codes count up from first_code, in one PIO_OUTS32.
    static void fill(std::uint32_t count, std::uint32_t first_code = 0);
    static void startClock(std::uint32_t divisor = kDivisor) { write(dac::RegRateDivisor, divisor); }
    static void enableIrq() { write(dac::RegIrqControl, read(dac::RegIrqControl) | dac::IrqDacAlmostEmpty); }
    static void disableIrq() {
        write(dac::RegIrqControl, read(dac::RegIrqControl) & ~dac::IrqDacAlmostEmpty);
    }
    // Moves manual time on by that many ticks of a clock started with kDivisor.
    static void advanceTicks(std::uint64_t ticks) { KVX_AdvanceTime(kBoard, ticks * kDivisor); }
    // Makes the almost-empty interrupt pending: enables it with the FIFO below the level.
    static void raiseIrq();
    // Until exactly count callers are blocked in PIO_WaitForIRQ (KVX_AwaitWaiter only waits for one).
    static void awaitWaiterCount(std::int32_t count);
};

// A PIO_WaitForIRQ call on a thread of its own.
class WaitingThread {
  public:
    explicit WaitingThread(std::int64_t board = kBoard);
    WaitingThread(const WaitingThread&) = delete;
    WaitingThread& operator=(const WaitingThread&) = delete;
    ~WaitingThread();

    // The wait's result. A wait still blocked after the safety limit fails the test and is forced out, so
    // that a broken board fails the test instead of hanging it.
    std::int32_t result();

  private:
    std::int64_t board_;
    std::future<std::int32_t> result_;
};

}  // namespace vbtest
