// The DAC FIFO almost-empty interrupt switch: read, modify, write, so register 0x40's other bits stay.
#pragma once

#include <cstdint>

void EnableDACIrq(std::int64_t board);
void DisableDACIrq(std::int64_t board);
