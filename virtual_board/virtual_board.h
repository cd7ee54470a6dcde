// One virtual DAC board: its registers, FIFO, sample clock, almost-empty interrupt, and what the KVX_
// controls observe and inject. Every member takes the board's mutex, so any thread may call any of them.
//
// There is no background thread: each access first brings the board up to date with its clock
// (catchUp), clocking out the words that fell due since the last access.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "board/korvex_capture_state.h"
#include "virtual_board/board_clock.h"
#include "virtual_board/board_faults.h"
#include "virtual_board/capped_record.h"
#include "virtual_board/fifo_ring.h"
#include "virtual_board/korvex_virtual.h"
#include "virtual_board/wav_capture.h"

namespace kvx {

struct BoardSetup {
    std::uint32_t almost_empty = 1;  // the level, in words
    std::uint32_t base_clock = 1;    // counts per second
};

class VirtualBoard {
  public:
    static constexpr std::size_t kLogLimit = 1048576;

    // The power-on state. The FIFO takes fifo as its storage (the caller allocates it, so that running out
    // of memory changes nothing). Callers still inside PIO_WaitForIRQ return KVX_ERROR_ABORTED.
    void reset(int index, const BoardSetup& setup, std::vector<std::uint32_t> fifo);

    // The driver functions.
    std::uint32_t in32(std::uint32_t offset);
    void out32(std::uint32_t offset, std::uint32_t value);
    std::int32_t outs32(std::uint32_t offset, std::uint32_t count, const std::uint32_t* words);
    std::uint32_t getName(std::uint32_t capacity, char* name, std::uint32_t* length);
    void pollIrq();
    std::int32_t waitIrq();
    void abortWait();

    // Time.
    void setManualTime(bool manual);
    void advanceTime(std::uint64_t counts);
    std::uint64_t now();

    // Observation.
    KVX_Counters counters();
    std::uint32_t peekFifo(std::uint32_t* words, std::uint32_t capacity);
    void setCapture(std::uint32_t limit);
    std::uint32_t readCapture(std::uint32_t* words, std::uint32_t capacity);
    // Records the outputs into WAV files from path (empty: off); see wav_capture.h.
    void setCaptureFile(std::string path);
    bool capturing();
    // What the capture does, for KVX_GetCaptureState.
    KVX_CaptureState captureState();
    // Printed on stderr, once, when this board's clock starts: it is not the board being captured.
    void noteUncaptured(std::string note);
    // Writes out and closes the capture file being written and gives its path up, as the process ends.
    void finishCaptureFile();
    std::uint32_t readLog(KVX_LogEntry* entries, std::uint32_t capacity);
    void clearLog();
    std::uint32_t readLogSequence(std::uint64_t* sequence, std::uint32_t capacity);

    // Faults, and the events a test waits for.
    template <typename Change>
    void changeFaults(Change change) {
        Lock lock(mutex_);
        change(faults_);
        changed_.notify_all();
    }
    std::int32_t awaitHeld(std::uint32_t timeout_ms);
    std::int32_t awaitWaiter(std::uint32_t timeout_ms);

  private:
    using Lock = std::unique_lock<std::mutex>;

    void catchUp();
    void writeRegister(std::uint32_t offset, std::uint32_t value);
    std::uint32_t readRegister(std::uint32_t offset) const;
    std::uint32_t status() const;
    void append(const std::uint32_t* words, std::uint32_t count);
    void updateIrqLine();
    bool irqCondition() const;
    std::int32_t blockUntilIrq(Lock& lock, std::uint64_t reset_generation);
    bool crossingPredicted(std::uint64_t& when) const;
    void log(KVX_Op op, std::uint32_t offset, std::uint32_t value, std::int32_t result, std::uint32_t first);

    std::mutex mutex_;
    std::condition_variable changed_;  // woken by every change a waiting caller may be waiting for

    int index_ = 0;
    std::array<char, 24> name_{};
    std::uint32_t name_length_ = 0;
    std::uint32_t almost_empty_ = 1;
    BoardClock clock_;
    std::uint64_t now_ = 0;  // board time of the access in progress

    FifoRing fifo_;
    // The channel fields of the words appended since the FIFO was last cleared, ORed: every channel that
    // a held word names is a subset of these bits.
    std::uint32_t channel_bits_ = 0;
    std::uint32_t divisor_ = 0;
    std::uint64_t next_tick_ = 0;  // board time of the next sample clock tick, while divisor_ != 0
    std::uint32_t irq_control_ = 0;
    bool irq_line_ = false;  // the raise condition when last evaluated, to find its rising edge
    bool irq_pending_ = false;

    std::int32_t blocked_ = 0;  // callers blocked in the wait that an abort would release
    std::int32_t held_ = 0;     // callers held by the wait gate
    std::uint64_t abort_generation_ = 0;
    std::uint64_t reset_generation_ = 0;

    KVX_Counters counters_{};  // the running totals and outputs; the rest is filled in when read
    CappedRecord<KVX_LogEntry> log_;
    CappedRecord<std::uint64_t> logSequence_;  // beside each entry of log_
    CappedRecord<std::uint32_t> capture_;
    WavCapture wav_;
    std::string uncaptured_note_;
    BoardFaults faults_;
};

}  // namespace kvx
