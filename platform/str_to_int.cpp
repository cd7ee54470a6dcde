/*
 * Converts text to a signed 32-bit integer, with no value for any malformed or out-of-range input.
 * ParseInt32 skips leading spaces and chooses hexadecimal or decimal by the prefix, and StrToInt
 * turns no value into an EConvertError.
 */
#include "platform/str_to_int.h"

namespace platform {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> ParseHex(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    int significant = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        // Leading zeros are not counted, so "000000001" parses, while a ninth significant digit
        // fails before the shift could drop bits.
        if (value != 0 || digit != 0) ++significant;
        if (significant > 8) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    // Eight digits fill all 32 bits, so "FFFFFFFF" becomes -1 by two's complement.
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ParseDecimal(std::string_view digits, bool negative) {
    if (digits.empty()) return std::nullopt;
    // The negative limit is one larger, so "-2147483648" parses while "2147483648" fails. Checking
    // after every digit keeps the value far below 2^64.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? 0 - value : value);
}

}  // namespace

std::optional<std::int32_t> ParseInt32(std::string_view text) noexcept {
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    // The text holds a non-space here, so front() is valid. A sign never combines with a hex
    // prefix: "-0x1" reaches ParseDecimal, which rejects the 'x'.
    if (text.front() == '$' || text.front() == 'x' || text.front() == 'X') return ParseHex(text.substr(1));
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseHex(text.substr(2));
    if (text.front() == '-' || text.front() == '+') return ParseDecimal(text.substr(1), text.front() == '-');
    return ParseDecimal(text, false);
}

std::int32_t StrToInt(const std::string& text) {
    if (const auto value = ParseInt32(text)) return *value;
    throw EConvertError("'" + text + "' is not a valid integer value");
}

}  // namespace platform
