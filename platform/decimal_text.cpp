#include "platform/decimal_text.h"

#include <string>

namespace platform {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Exponents beyond this say what they say without being applied digit by digit.
constexpr int kExponentMax = 100000;

}  // namespace

DecimalValue ParseDecimal(std::string_view text) {
    DecimalValue result;
    std::size_t at = 0;
    std::string digits;  // significant digits, leading zeros left out
    int fractionDigits = 0;
    bool point = false, anyDigit = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && !point) {
            point = true;
        } else if (IsDigit(c)) {
            anyDigit = true;
            if (point) ++fractionDigits;
            if (!digits.empty() || c != '0') digits += c;
        } else {
            break;
        }
    }
    if (!anyDigit) return result;
    // Leading zeros are left out of the digits but still count as places: "0.05" is 5 x 10^-2.
    long long exponent = 0;
    if (at < text.size()) {
        const char c = text[at++];
        if (c == 'k') {
            exponent = 3;
        } else if (c == 'M') {
            exponent = 6;
        } else if (c == 'G') {
            exponent = 9;
        } else if (c == 'e' || c == 'E') {
            bool negative = false;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
            if (at == text.size()) return result;
            for (; at < text.size() && IsDigit(text[at]); ++at) {
                if (exponent < kExponentMax) exponent = exponent * 10 + (text[at] - '0');
            }
            if (negative) exponent = -exponent;
        } else {
            return result;
        }
        if (at != text.size()) return result;
    }
    if (digits.empty()) {
        result.kind = DecimalValue::Kind::Whole;
        return result;
    }
    exponent -= fractionDigits;
    if (exponent < 0) {
        // Whole only if the places below the units are zeros.
        std::size_t zeros = 0;
        while (zeros < digits.size() && digits[digits.size() - 1 - zeros] == '0') ++zeros;
        if (static_cast<long long>(zeros) < -exponent) {
            result.kind = DecimalValue::Kind::Fraction;
            return result;
        }
        digits.resize(digits.size() - static_cast<std::size_t>(-exponent));
        exponent = 0;
    }
    // 20 digits or more may not fit: checked as they are multiplied in.
    if (static_cast<long long>(digits.size()) + exponent > 20) {
        result.kind = DecimalValue::Kind::TooLarge;
        return result;
    }
    std::uint64_t value = 0;
    const auto times10Plus = [&value](unsigned digit) {
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
        return true;
    };
    for (const char c : digits) {
        if (!times10Plus(static_cast<unsigned>(c - '0'))) {
            result.kind = DecimalValue::Kind::TooLarge;
            return result;
        }
    }
    for (long long i = 0; i < exponent; ++i) {
        if (!times10Plus(0)) {
            result.kind = DecimalValue::Kind::TooLarge;
            return result;
        }
    }
    result.kind = DecimalValue::Kind::Whole;
    result.value = value;
    return result;
}

}  // namespace platform
