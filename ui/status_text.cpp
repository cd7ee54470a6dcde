/*
 * Builds the status text from a register value: the four named flags are tested first, then bits
 * 27 down to 0 are scanned by number.
 */
#include "ui/status_text.h"

#include "board/dac_registers.h"

std::string StatusText(std::uint32_t status) {
    std::string text;
    const auto line = [&](std::uint32_t bit, const char* name) {
        if ((status & bit) != 0) text += name;
        text += "\r\n";
    };
    line(dac::StatusDacBusy, "DAC Busy");
    line(dac::StatusLdac, "LDAC");
    line(dac::StatusFifoEmpty, "FIFO Empty");
    line(dac::StatusFifoAlmostEmpty, "FIFO PAE");
    // Bits 28 to 31 get no numbered line here; only the named flags can show them.
    for (int bit = 27; bit >= 0; --bit) {
        if ((status >> bit & 1u) != 0) text += std::to_string(bit) + "\r\n";
    }
    return text;
}
