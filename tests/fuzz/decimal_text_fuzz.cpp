// Fuzzes the reading of rates as people type them against a plainly written reference of its grammar: the
// decimal point moved by the exponent on the digits as text, then read if it names a whole number.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "platform/decimal_text.h"

namespace {

using Kind = platform::DecimalValue::Kind;

// Reads the text the plain way: matches the grammar, turns a k, M or G suffix or an e exponent
// into a power of ten, moves the decimal point by it over the digits as text, and then sorts the
// result into Fraction, TooLarge or Whole.
platform::DecimalValue Reference(const std::string& text) {
    static const std::regex grammar("^([0-9]*)(\\.([0-9]*))?(([kMG])|[eE]([+-]?[0-9]+))?$");
    std::smatch match;
    platform::DecimalValue result;
    if (!std::regex_match(text, match, grammar) || match[1].length() + match[3].length() == 0) return result;
    const std::string whole = match[1].str(), fraction = match[3].str();
    long long exponent = 0;
    if (match[5].matched) {
        // The suffix group matches only k, M or G, so anything that is not k or M is G.
        exponent = match[5].str() == "k" ? 3 : match[5].str() == "M" ? 6 : 9;
    } else if (match[6].matched) {
        std::string digits = match[6].str();
        const bool negative = digits[0] == '-';
        if (digits[0] == '+' || digits[0] == '-') digits.erase(0, 1);
        // Leading zeros are dropped but one digit is always kept, so "e000" leaves "0".
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        // An exponent over six digits is clamped to a million before stoll can overflow; any such
        // exponent on a nonzero value ends as TooLarge or, when negative, as Fraction.
        exponent = digits.size() > 6 ? 1000000 : std::stoll(digits);
        if (negative) exponent = -exponent;
    }
    std::string digits = whole + fraction;
    // All-zero digits give Whole whatever the exponent, so "0e999999" is not TooLarge.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (zero) {
        result.kind = Kind::Whole;
        return result;
    }
    // The units digit's place: digits before it form the whole part.
    const long long point = static_cast<long long>(whole.size()) + exponent;
    std::string integer, below;
    if (point <= 0) {
        below = digits;
    } else if (point >= static_cast<long long>(digits.size())) {
        // A point past 100 places means over 100 digits, far beyond the 20 of UINT64_MAX.
        if (point > 100) {
            result.kind = Kind::TooLarge;
            return result;
        }
        integer = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        integer = digits.substr(0, static_cast<std::size_t>(point));
        below = digits.substr(static_cast<std::size_t>(point));
    }
    // Any nonzero digit below the point, as the "5" of "1.5" with point 1, makes it a Fraction.
    if (below.find_first_not_of('0') != std::string::npos) {
        result.kind = Kind::Fraction;
        return result;
    }
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
    const std::string max = std::to_string(UINT64_MAX);
    // Digit strings of equal length compare as their numbers do.
    if (integer.size() > max.size() || (integer.size() == max.size() && integer > max)) {
        result.kind = Kind::TooLarge;
        return result;
    }
    result.kind = Kind::Whole;
    result.value = integer.empty() ? 0 : std::stoull(integer);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Texts over 64 bytes are not tried.
    if (size > 64) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const platform::DecimalValue expected = Reference(text);
    const platform::DecimalValue actual = platform::ParseDecimal(text);
    if (actual.kind != expected.kind) std::abort();
    // A value is compared only for Whole, the one kind that carries one.
    if (actual.kind == Kind::Whole && actual.value != expected.value) std::abort();
    return 0;
}
