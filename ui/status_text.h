// The debug panel's view of the status register: four named lines, always present (empty when their bit
// is clear), then the number of every other set bit, highest first. Each line ends in CR LF.
#pragma once

#include <cstdint>
#include <string>

std::string StatusText(std::uint32_t status);
