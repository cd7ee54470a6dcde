// Fuzzes the string-to-integer conversion against a plainly written reference of its grammar.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "platform/str_to_int.h"

namespace {

std::optional<std::int32_t> Reference(const std::string& text) {
    // Leading spaces, an optional sign, then decimal digits.
    static const std::regex decimal("^ *([+-]?)([0-9]+)$");
    // Hex takes any one of the prefixes "$", "x", "X", "0x" and "0X".
    static const std::regex hex("^ *(\\$|x|X|0x|0X)([0-9a-fA-F]+)$");
    std::smatch match;
    if (std::regex_match(text, match, decimal)) {
        std::string digits = match[2].str();
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        // Over ten significant digits no value fits in 32 bits, and stoll is kept from
        // overflowing.
        if (digits.size() > 10) return std::nullopt;
        const long long magnitude = std::stoll(digits);
        const long long value = match[1].str() == "-" ? -magnitude : magnitude;
        // The range is checked on the signed value, so "-2147483648" is accepted but "2147483648"
        // is not.
        if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
        return static_cast<std::int32_t>(value);
    }
    if (std::regex_match(text, match, hex)) {
        std::string digits = match[2].str();
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        if (digits.size() > 8) return std::nullopt;
        // Eight hex digits are read as unsigned and reinterpreted, so "$FFFFFFFF" gives -1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16)));
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto expected = Reference(text);
    const auto actual = platform::ParseInt32(text);
    if (actual != expected) std::abort();
    try {
        if (platform::StrToInt(text) != *expected) std::abort();
    } catch (const platform::EConvertError& error) {
        // The message is a C string: it ends at a NUL in the text.
        const std::string message = "'" + text + "' is not a valid integer value";
        // Throwing on valid text, or with any other message, aborts.
        if (expected || error.what() != message.substr(0, message.find('\0'))) std::abort();
    }
    return 0;
}
