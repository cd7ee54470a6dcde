// The x87 unit's precision control, which belongs to each thread. The synthesis needs the full 64-bit
// mantissa of long double; Windows starts every new thread at 53 bits, which rounds an extended
// computation like a double while numeric_limits still reports 64 digits.
#pragma once

#include <cstdint>

namespace platform {

// The mantissa bits that the calling thread's x87 arithmetic rounds to now: 24, 53 or 64 (64 where
// there is no x87 unit, whose long double is then not the one the synthesis needs anyway).
std::int32_t X87PrecisionBits() noexcept;

// Sets the calling thread to 64-bit precision and returns the bits it ran at before. Rounding mode and
// exception masks stay as they are.
std::int32_t EnsureExtendedPrecision() noexcept;

// What the main thread ran at before the platform library set it, as the program was loaded.
std::int32_t MainThreadPrecisionAtLoad() noexcept;

}  // namespace platform
