// The two halves of the command table: the IEEE 488.2 common commands with SCPI's SYSTem and STATus
// subsystems, and the instrument's own commands.
#pragma once

#include <span>

#include "scpi/command_table.h"

namespace scpi {

std::span<const CommandRow> StatusCommandRows();
std::span<const CommandRow> InstrumentCommandRows();

}  // namespace scpi
