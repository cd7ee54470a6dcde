// The faults a test can inject into one board (the KVX_Set... seams). All off after a reset.
#pragma once

#include <cstdint>

namespace kvx {

struct BoardFaults {
    std::uint32_t name_error = 0;   // BRD_GetNameA returns it instead of reading the name
    std::int64_t name_length = -1;  // BRD_GetNameA reports it as the length (negative: the true length)
    std::int32_t write_error = 0;   // PIO_OUTS32 returns it and writes nothing
    std::int32_t wait_error = 0;    // PIO_WaitForIRQ returns it at once
    bool never_empty = false;       // status bit 29 stays clear
    bool fill_stays_odd = false;    // reading the FIFO register sets bit 0 of the fill
    std::uint32_t aborts_to_lose = 0;
    bool wait_gate_closed = false;  // PIO_WaitForIRQ callers are held before they start waiting
};

}  // namespace kvx
