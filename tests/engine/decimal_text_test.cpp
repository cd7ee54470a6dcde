// Rates and frequencies as people type them, read exactly.
#include "platform/decimal_text.h"

#include <gtest/gtest.h>

namespace {

using Kind = platform::DecimalValue::Kind;

// Pins exact reading: k, M and G scale by powers of ten, e or E takes an exponent with an optional
// plus, and a leading or trailing point is allowed. A result that lands on a whole number is Whole
// however it is written, e.g. "125000e-3" gives 125 and "0.05k" gives 50. One past UINT64_MAX is
// TooLarge. Signs, spaces, lowercase m, uppercase K, doubled suffixes, a suffix after an exponent,
// hex, commas and inf/nan are Malformed.
TEST(DecimalText, ReadsSuffixesPowersOfTenAndPointsExactly) {
    const struct {
        const char* text;
        Kind kind;
        // Compared only for Whole; the other kinds leave it 0.
        std::uint64_t value;
    } cases[] = {
        {"48000", Kind::Whole, 48000},
        {"0", Kind::Whole, 0},
        {"007", Kind::Whole, 7},
        {"12.5k", Kind::Whole, 12500},
        {"1M", Kind::Whole, 1000000},
        {"40M", Kind::Whole, 40000000},
        {"1G", Kind::Whole, 1000000000},
        {"1e6", Kind::Whole, 1000000},
        {"1E6", Kind::Whole, 1000000},
        {"1e+6", Kind::Whole, 1000000},
        {"2.5e3", Kind::Whole, 2500},
        {"125000e-3", Kind::Whole, 125},
        {"0.1M", Kind::Whole, 100000},
        {".5k", Kind::Whole, 500},
        {"5.", Kind::Whole, 5},
        {"0.05k", Kind::Whole, 50},
        {"48000.000", Kind::Whole, 48000},
        {"0e999999999", Kind::Whole, 0},
        {"18446744073709551615", Kind::Whole, UINT64_MAX},
        {"12.5", Kind::Fraction, 0},
        {"1.0001k", Kind::Fraction, 0},
        {"1e-1", Kind::Fraction, 0},
        {"0.05", Kind::Fraction, 0},
        {"1e-999999999", Kind::Fraction, 0},
        {"18446744073709551616", Kind::TooLarge, 0},
        {"1e20", Kind::TooLarge, 0},
        {"1e999999999", Kind::TooLarge, 0},
        {"", Kind::Malformed, 0},
        {".", Kind::Malformed, 0},
        {"k", Kind::Malformed, 0},
        {"-5", Kind::Malformed, 0},
        {"+5", Kind::Malformed, 0},
        {" 5", Kind::Malformed, 0},
        {"5 ", Kind::Malformed, 0},
        {"1.2.3", Kind::Malformed, 0},
        {"1kk", Kind::Malformed, 0},
        {"1K", Kind::Malformed, 0},
        {"1m", Kind::Malformed, 0},
        {"1e", Kind::Malformed, 0},
        {"1e+", Kind::Malformed, 0},
        {"1e6k", Kind::Malformed, 0},
        {"0x10", Kind::Malformed, 0},
        {"1,5", Kind::Malformed, 0},
        {"inf", Kind::Malformed, 0},
        {"nan", Kind::Malformed, 0},
    };
    for (const auto& c : cases) {
        // Names the failing text in each assertion's message.
        SCOPED_TRACE(c.text);
        const platform::DecimalValue read = platform::ParseDecimal(c.text);
        EXPECT_EQ(read.kind, c.kind);
        // Only a Whole reading carries a value worth comparing.
        if (c.kind == Kind::Whole) {
            EXPECT_EQ(read.value, c.value);
        }
    }
}

}  // namespace
