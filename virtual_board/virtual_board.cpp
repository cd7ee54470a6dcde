#include "virtual_board/virtual_board.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "board/dac_registers.h"
#include "virtual_board/log_file.h"

namespace kvx {

namespace {
constexpr std::uint32_t kChannelShift = 16;
constexpr std::uint32_t kChannelMask = KVX_CHANNELS - 1;
constexpr std::uint32_t kCodeMask = 0xffff;
}  // namespace

void VirtualBoard::reset(int index, const BoardSetup& setup, std::vector<std::uint32_t> fifo) {
    Lock lock(mutex_);
    const int written = std::snprintf(name_.data(), name_.size(), "Virtual DAC %d", index);
    index_ = index;
    name_length_ = static_cast<std::uint32_t>(std::clamp(written, 0, static_cast<int>(name_.size()) - 1));
    almost_empty_ = setup.almost_empty;
    clock_.reset(setup.base_clock);
    now_ = 0;
    fifo_.reset(std::move(fifo));
    channel_bits_ = 0;
    divisor_ = 0;
    next_tick_ = 0;
    irq_control_ = 0;
    irq_line_ = false;
    irq_pending_ = false;
    // Waiters of the old board notice the new generation and leave without touching blocked_.
    blocked_ = 0;
    ++reset_generation_;
    counters_ = {};
    // A bipolar DAC's reset puts its outputs at mid-scale, 0 V, not at full negative scale.
    std::fill(std::begin(counters_.outputs), std::end(counters_.outputs), std::uint16_t{KVX_RESET_CODE});
    log_.reset(kLogLimit);
    logSequence_.reset(kLogLimit);
    capture_.reset(0);
    wav_.setPath({});
    uncaptured_note_.clear();
    faults_ = {};
    changed_.notify_all();
}

// Ticks due are the tick instants in (last access, now]. The FIFO gives at most its fill; the other ticks
// are underruns, counted without a loop however long the board was left alone.
void VirtualBoard::catchUp() {
    now_ = clock_.now();
    if (divisor_ == 0 || now_ < next_tick_) return;
    const std::uint64_t ticks = (now_ - next_tick_) / divisor_ + 1;
    next_tick_ += ticks * divisor_;
    const auto clocked = static_cast<std::uint32_t>(std::min<std::uint64_t>(ticks, fifo_.size()));
    if (capture_.full() && !wav_.recording()) {
        // Nothing records the words one by one: each output holds the last word of its channel, found
        // from the newest back, and only channels that the held words can name are looked for (a stream
        // of four channels: four words). A waiter woken at the crossing returns at once, not after a loop
        // over the thousands of words clocked out while it slept.
        std::uint32_t possible = 0;
        for (std::uint32_t ch = 0; ch < KVX_CHANNELS; ++ch)
            if ((ch & ~channel_bits_) == 0) possible |= 1u << ch;
        std::uint32_t seen = 0;
        for (std::uint32_t i = clocked; i > 0 && (seen & possible) != possible; --i) {
            const std::uint32_t word = fifo_.at(i - 1);
            const std::uint32_t ch = (word >> kChannelShift) & kChannelMask;
            if ((seen & (1u << ch)) != 0) continue;
            seen |= 1u << ch;
            counters_.outputs[ch] = static_cast<std::uint16_t>(word & kCodeMask);
        }
        fifo_.drop(clocked);
    } else {
        for (std::uint32_t i = 0; i < clocked; ++i) {
            const std::uint32_t word = fifo_.pop();
            counters_.outputs[(word >> kChannelShift) & kChannelMask] =
                static_cast<std::uint16_t>(word & kCodeMask);
            capture_.add(word);
            wav_.frames(counters_.outputs, 1);
        }
    }
    // The FIFO gives its words first: the underrun ticks are the last ones, holding the last outputs.
    wav_.frames(counters_.outputs, ticks - clocked);
    counters_.words_clocked_out += clocked;
    counters_.underruns += ticks - clocked;
    updateIrqLine();
}

void VirtualBoard::writeRegister(std::uint32_t offset, std::uint32_t value) {
    switch (offset) {
        case dac::RegControl:
            if (value == dac::ControlClearFifo) {
                counters_.words_cleared += fifo_.size();
                fifo_.clear();
                channel_bits_ = 0;
            }
            break;
        case dac::RegRateDivisor:
            // A capture file covers one rate: stopping the clock ends it, a new rate begins the next.
            if (value != 0 && divisor_ == 0 && !uncaptured_note_.empty()) {
                std::fprintf(stderr, "%s\n", uncaptured_note_.c_str());
                uncaptured_note_.clear();
            }
            if (value == 0) {
                wav_.finish();
            } else if (value != divisor_) {
                wav_.start(captureRate(clock_.countsPerSecond(), value));
            }
            divisor_ = value;
            next_tick_ = now_ + value;
            break;
        case dac::RegIrqControl:
            irq_control_ = value;
            break;
        case dac::RegFifo:
            append(&value, 1);
            break;
        default:  // read-only and unknown registers
            break;
    }
    updateIrqLine();
}

std::uint32_t VirtualBoard::readRegister(std::uint32_t offset) const {
    switch (offset) {
        case dac::RegStatus:
            return status();
        case dac::RegRateDivisor:
            return divisor_;
        case dac::RegBaseClock:
            return clock_.countsPerSecond();
        case dac::RegIrqControl:
            return irq_control_;
        case dac::RegFifo:
            return fifo_.size() | (faults_.fill_stays_odd ? 1u : 0u);
        default:  // the control register and unknown registers
            return 0;
    }
}

// LDAC: the DAC is loading samples, which takes a running clock and a word to load.
std::uint32_t VirtualBoard::status() const {
    const bool running = divisor_ != 0;
    std::uint32_t bits = 0;
    if (running) bits |= dac::StatusDacBusy;
    if (running && fifo_.size() > 0) bits |= dac::StatusLdac;
    if (fifo_.size() == 0 && !faults_.never_empty) bits |= dac::StatusFifoEmpty;
    if (fifo_.size() < almost_empty_) bits |= dac::StatusFifoAlmostEmpty;
    return bits;
}

void VirtualBoard::append(const std::uint32_t* words, std::uint32_t count) {
    const std::uint32_t accepted = fifo_.push(words, count);
    std::uint32_t bits = 0;
    for (std::uint32_t i = 0; i < accepted; ++i) bits |= words[i];
    channel_bits_ |= (bits >> kChannelShift) & kChannelMask;
    counters_.words_accepted += accepted;
    counters_.words_dropped += count - accepted;
}

bool VirtualBoard::irqCondition() const {
    return (irq_control_ & dac::IrqDacAlmostEmpty) != 0 && fifo_.size() < almost_empty_;
}

// The interrupt is raised on the rising edge of its condition; the pending latch stays set until a wait
// or poll consumes it.
void VirtualBoard::updateIrqLine() {
    const bool line = irqCondition();
    if (line && !irq_line_) {
        irq_pending_ = true;
        ++counters_.irqs_raised;
        changed_.notify_all();
    }
    irq_line_ = line;
}

void VirtualBoard::log(KVX_Op op, std::uint32_t offset, std::uint32_t value, std::int32_t result,
                       std::uint32_t first) {
    const KVX_LogEntry entry{op, offset, value, result, first, now_};
    // The process-wide order of the call, across boards: each board logs under its own lock, so a call
    // that logs later on any board gets a higher number.
    static std::atomic<std::uint64_t> sequence{0};
    if (log_.size() < kLogLimit) logSequence_.add(sequence.fetch_add(1, std::memory_order_relaxed) + 1);
    log_.add(entry);
    LogFile::instance().write(index_, entry);
}

std::uint32_t VirtualBoard::in32(std::uint32_t offset) {
    Lock lock(mutex_);
    catchUp();
    const std::uint32_t value = readRegister(offset);
    log(KVX_OP_IN32, offset, value, 0, 0);
    return value;
}

void VirtualBoard::out32(std::uint32_t offset, std::uint32_t value) {
    Lock lock(mutex_);
    catchUp();
    writeRegister(offset, value);
    log(KVX_OP_OUT32, offset, value, 0, 0);
    changed_.notify_all();
}

std::int32_t VirtualBoard::outs32(std::uint32_t offset, std::uint32_t count, const std::uint32_t* words) {
    Lock lock(mutex_);
    catchUp();
    std::int32_t result = 0;
    if (count > 0 && words == nullptr) {
        result = KVX_ERROR_INVALID_PARAMETER;
    } else if (faults_.write_error != 0) {
        result = faults_.write_error;
    } else if (offset == dac::RegFifo) {
        append(words, count);
        updateIrqLine();
    } else {
        for (std::uint32_t i = 0; i < count; ++i) writeRegister(offset, words[i]);
    }
    log(KVX_OP_OUTS32, offset, count, result, count > 0 && words != nullptr ? words[0] : 0);
    changed_.notify_all();
    return result;
}

}  // namespace kvx
