// The platform's string-to-integer conversion for a signed 32-bit integer: any number of leading spaces,
// then either an optional sign and decimal digits within the range, or one of the prefixes "$", "x",
// "X", "0x", "0X" and hexadecimal digits (at most eight significant ones, two's complement from
// 80000000). Nothing may follow the digits.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

std::optional<std::int32_t> ParseInt32(std::string_view text) noexcept;

// The conversion error; its message is "'<text>' is not a valid integer value".
class EConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// ParseInt32, or EConvertError with the text as given.
std::int32_t StrToInt(const std::string& text);

}  // namespace platform
