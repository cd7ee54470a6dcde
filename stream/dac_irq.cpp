/*
 * Turns the DAC FIFO almost-empty interrupt bit on or off, reading the control register first so
 * its other bits keep their values.
 */
#include "stream/dac_irq.h"

#include "board/dac_registers.h"
#include "board/korvex.h"

void EnableDACIrq(std::int64_t board) {
    PIO_Out32(board, dac::RegIrqControl, PIO_In32(board, dac::RegIrqControl) | dac::IrqDacAlmostEmpty);
}

void DisableDACIrq(std::int64_t board) {
    PIO_Out32(board, dac::RegIrqControl, PIO_In32(board, dac::RegIrqControl) & ~dac::IrqDacAlmostEmpty);
}
