// A rate or a frequency as people type it and the window shows it: "12.5k", "1M", "1e6", "48000". Read
// exactly, digit by digit, so that "0.1M" is 100000 and not a binary fraction near it.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct DecimalValue {
    enum class Kind {
        Whole,      // value holds it
        Fraction,   // a number, but not a whole one ("12.5", "1.0001k")
        TooLarge,   // a whole number beyond 64 bits
        Malformed,  // not a number in this form
    };
    Kind kind = Kind::Malformed;
    std::uint64_t value = 0;
};

// Decimal digits with at most one decimal point (a digit on at least one side), then either a power of ten
// ("e6", "E-3", "e+2") or one of the suffixes k (10^3), M (10^6) and G (10^9). No sign, no spaces.
DecimalValue ParseDecimal(std::string_view text);

}  // namespace platform
