// The platform's string-to-integer conversion, as one table.
#include "platform/str_to_int.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One table row: the int32 the text must yield, or nullopt when ParseInt32 must return nullopt and
// StrToInt must throw.
struct Conversion {
    const char* text;
    std::optional<std::int32_t> value;  // nullopt: invalid
};

class StrToIntTest : public ::testing::TestWithParam<Conversion> {};

TEST_P(StrToIntTest, ReadsTheTextOrRejectsIt) {
    const Conversion& c = GetParam();
    // ParseInt32 is checked on every row, valid or not.
    EXPECT_EQ(platform::ParseInt32(c.text), c.value);
    if (c.value) {
        EXPECT_EQ(platform::StrToInt(c.text), *c.value);
    } else {
        // Any exception other than EConvertError escapes and fails the test; a normal return is
        // caught by ADD_FAILURE.
        try {
            platform::StrToInt(c.text);
            ADD_FAILURE() << "no conversion error";
        } catch (const platform::EConvertError& error) {
            // The message quotes the text exactly as given, leading spaces included.
            EXPECT_EQ(error.what(), "'" + std::string(c.text) + "' is not a valid integer value");
        }
    }
}

constexpr std::nullopt_t invalid = std::nullopt;

// Leading spaces are skipped, but tabs and trailing characters are not. A sign is allowed only
// before decimal digits. Hex takes $, 0x, 0X, x or X and is read as a 32-bit pattern, so $FFFFFFFF
// is -1. Leading zeros do not count toward the length, so $000000001234ABCD passes while
// $0000001234ABCDEF, with ten significant digits, fails.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIntTest,
    ::testing::Values(Conversion{"252", 252}, Conversion{"-5", -5}, Conversion{"   -5", -5},
                      Conversion{"+7", 7}, Conversion{"012", 12}, Conversion{"0", 0}, Conversion{"-0", 0},
                      Conversion{"2147483647", 2147483647}, Conversion{"2147483648", invalid},
                      Conversion{"-2147483648", -2147483647 - 1}, Conversion{"-2147483649", invalid},
                      Conversion{"000000000000002147483647", 2147483647},
                      Conversion{"99999999999999999999", invalid}, Conversion{"$FFFFFFFF", -1},
                      Conversion{"0xffffffff", -1}, Conversion{"0XFFFFFFFF", -1}, Conversion{"xff", 255},
                      Conversion{"X7F", 127}, Conversion{"$80000000", -2147483647 - 1},
                      Conversion{"$7fffffff", 2147483647}, Conversion{"$123456789", invalid},
                      Conversion{"$0000001234ABCDEF", invalid},  // ten significant digits
                      Conversion{"$000000001234ABCD", 0x1234ABCD}, Conversion{"0x00000000", 0},
                      Conversion{"", invalid}, Conversion{"   ", invalid}, Conversion{"+", invalid},
                      Conversion{"-", invalid}, Conversion{"$", invalid}, Conversion{"0x", invalid},
                      Conversion{"x", invalid}, Conversion{"5 ", invalid}, Conversion{"- 5", invalid},
                      Conversion{"-$5", invalid}, Conversion{"+0x5", invalid}, Conversion{"\t5", invalid},
                      Conversion{"5x", invalid}, Conversion{"00x5", invalid}, Conversion{"0x 5", invalid},
                      Conversion{"$g", invalid}, Conversion{"1e3", invalid}, Conversion{"12abc", invalid}));

}  // namespace
