// Reading the configuration from the KORVEX_VIRTUAL_ variables, and what KVX_Configure accepts.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/virtual_board/board_fixture.h"
#include "virtual_board/board_config.h"

namespace vbtest {
namespace {

using kvx::ConfigText;

// The C runtime's environment, which the library reads with getenv.
void SetVariable(const char* name, const char* value) {
#if defined(_WIN32)
    // _putenv_s changes the C runtime's copy of the environment, which is the copy getenv reads.
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

void UnsetVariable(const char* name) {
#if defined(_WIN32)
    _putenv_s(name, "");  // an empty value removes the variable
#else
    unsetenv(name);
#endif
}

// The member pointer picks which one text of ConfigText a case sets. expected is the value read
// back for that same field.
struct ParseCase {
    const char* ConfigText::*variable;
    const char* text;
    std::int64_t expected;
    const char* complaint;  // "" when the text is accepted
};

// Any member pointer other than the first three is read as base_clock.
std::int64_t fieldFor(const char* ConfigText::*variable, const KVX_Config& config) {
    if (variable == &ConfigText::boards) return config.boards;
    if (variable == &ConfigText::fifo_words) return config.fifo_words;
    if (variable == &ConfigText::almost_empty) return config.almost_empty;
    return config.base_clock;
}

// The complaint for a rejected text, as the text appears in it.
#define BAD_BOARDS(shown) \
    "korvex virtual board: KORVEX_VIRTUAL_BOARDS=\"" shown "\" is not a number from 0 to 16; using 2"
// Each macro joins string literals, so shown must itself be a literal.
#define BAD_FIFO(shown)                                        \
    "korvex virtual board: KORVEX_VIRTUAL_FIFO_WORDS=\"" shown \
    "\" is not a multiple of 1024 from 1024 to "               \
    "1048576; using 8192"
// The range ends at 8192 and the fallback is 2048 because only the level is set: the level is
// checked against the default capacity of 8192, and its default is a quarter of that.
#define BAD_LEVEL(shown)                                         \
    "korvex virtual board: KORVEX_VIRTUAL_ALMOST_EMPTY=\"" shown \
    "\" is not a number from 1 to 8192; using 2048"
#define BAD_CLOCK(shown)                                       \
    "korvex virtual board: KORVEX_VIRTUAL_BASE_CLOCK=\"" shown \
    "\" is not a number from 1 to 4294967295; "                \
    "using 40000000"

// Leading zeros pass ("007" gives 7), while a sign, a space, trailing text, an empty text or a
// newline is rejected. Out-of-range values are rejected too: 17 boards, 1049600 (1048576 + 1024),
// 4294967296 (one past the 32-bit maximum), and 2^64 + 1024, which would read as an acceptable
// 1024 if it wrapped.
const ParseCase kParseCases[] = {
    {&ConfigText::boards, "0", 0, ""},
    {&ConfigText::boards, "16", 16, ""},
    {&ConfigText::boards, "007", 7, ""},
    {&ConfigText::boards, "17", 2, BAD_BOARDS("17")},
    {&ConfigText::boards, "-1", 2, BAD_BOARDS("-1")},
    {&ConfigText::boards, "+3", 2, BAD_BOARDS("+3")},
    {&ConfigText::boards, " 3", 2, BAD_BOARDS(" 3")},
    {&ConfigText::boards, "3x", 2, BAD_BOARDS("3x")},
    {&ConfigText::boards, "", 2, BAD_BOARDS("")},
    {&ConfigText::boards, "1\n2", 2, BAD_BOARDS("1\\x0a2")},  // still one line
    {&ConfigText::fifo_words, "1024", 1024, ""},
    {&ConfigText::fifo_words, "1048576", 1048576, ""},
    {&ConfigText::fifo_words, "abc", 8192, BAD_FIFO("abc")},
    {&ConfigText::fifo_words, "1000", 8192, BAD_FIFO("1000")},
    {&ConfigText::fifo_words, "0", 8192, BAD_FIFO("0")},
    {&ConfigText::fifo_words, "1049600", 8192, BAD_FIFO("1049600")},
    {&ConfigText::fifo_words, "18446744073709552640", 8192,
     BAD_FIFO("18446744073709552640")},  // wraps to 1024
    {&ConfigText::almost_empty, "1", 1, ""},
    {&ConfigText::almost_empty, "8192", 8192, ""},
    {&ConfigText::almost_empty, "0", 2048, BAD_LEVEL("0")},
    {&ConfigText::almost_empty, "8193", 2048, BAD_LEVEL("8193")},
    {&ConfigText::base_clock, "1", 1, ""},
    {&ConfigText::base_clock, "4294967295", 4294967295, ""},
    {&ConfigText::base_clock, "4294967296", 40000000, BAD_CLOCK("4294967296")},
    {&ConfigText::base_clock, "0", 40000000, BAD_CLOCK("0")},
    {&ConfigText::base_clock, "40e6", 40000000, BAD_CLOCK("40e6")},
};
#undef BAD_BOARDS
#undef BAD_FIFO
#undef BAD_LEVEL
#undef BAD_CLOCK

class ConfigParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConfigParseTest, AcceptsOnlyDecimalsInRangeAndNamesWhatIsWrong) {
    ConfigText text;
    // Only the chosen field is set; the others stay unset and take their defaults.
    text.*GetParam().variable = GetParam().text;
    const kvx::ConfigReading reading = kvx::readConfig(text);
    EXPECT_EQ(fieldFor(GetParam().variable, reading.config), GetParam().expected);
    const std::string complaint = GetParam().complaint;
    // A case expects either no complaint or exactly its one complaint.
    EXPECT_EQ(reading.complaints, complaint.empty() ? std::vector<std::string>{} : std::vector{complaint});
}

INSTANTIATE_TEST_SUITE_P(Texts, ConfigParseTest, ::testing::ValuesIn(kParseCases));

TEST(ConfigReadTest, UnsetVariablesGiveTheDefaults) {
    const kvx::ConfigReading reading = kvx::readConfig({});
    EXPECT_EQ(reading.config.boards, 2);
    EXPECT_EQ(reading.config.fifo_words, 8192u);
    EXPECT_EQ(reading.config.almost_empty, 2048u);
    EXPECT_EQ(reading.config.base_clock, 40000000u);
    EXPECT_TRUE(reading.complaints.empty());
}

// With 4096 words, the default level is 4096 / 4 = 1024. A level of 5000 is above 4096, so it
// falls back to 1024 with the range shown as 1 to 4096.
TEST(ConfigReadTest, AlmostEmptyLevelIsCheckedAgainstTheCapacityInUse) {
    ConfigText text;
    text.fifo_words = "4096";
    EXPECT_EQ(kvx::readConfig(text).config.almost_empty, 1024u) << "a quarter of the FIFO by default";

    text.almost_empty = "5000";
    const kvx::ConfigReading reading = kvx::readConfig(text);
    EXPECT_EQ(reading.config.almost_empty, 1024u);
    ASSERT_EQ(reading.complaints.size(), 1u);
    EXPECT_EQ(reading.complaints[0],
              "korvex virtual board: KORVEX_VIRTUAL_ALMOST_EMPTY=\"5000\" is not a number from 1 to 4096; "
              "using 1024");

    text.fifo_words = "lots";  // the default capacity of 8192 holds a level of 5000
    // The level is checked against the capacity after its own fallback: an unreadable FIFO size
    // gives 8192, which holds 5000.
    EXPECT_EQ(kvx::readConfig(text).config.almost_empty, 5000u);
}

class EnvironmentTest : public ::testing::Test {
  protected:
    // All four variables are removed after each test, so no later test in the process reads them.
    void TearDown() override {
        for (const char* name : kNames) UnsetVariable(name);
    }
    static constexpr const char* kNames[] = {"KORVEX_VIRTUAL_BOARDS", "KORVEX_VIRTUAL_FIFO_WORDS",
                                             "KORVEX_VIRTUAL_ALMOST_EMPTY", "KORVEX_VIRTUAL_BASE_CLOCK"};
};

// Three valid values are taken as given, and the one bad value gives the only stderr line.
TEST_F(EnvironmentTest, ConfigComesFromTheVariablesWithOneLinePerBadValue) {
    SetVariable("KORVEX_VIRTUAL_BOARDS", "5");
    SetVariable("KORVEX_VIRTUAL_FIFO_WORDS", "4096");
    SetVariable("KORVEX_VIRTUAL_ALMOST_EMPTY", "100");
    SetVariable("KORVEX_VIRTUAL_BASE_CLOCK", "fast");
    KVX_Config config{};
    testing::internal::CaptureStderr();
    KVX_ConfigFromEnvironment(&config);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "korvex virtual board: KORVEX_VIRTUAL_BASE_CLOCK=\"fast\" is not a number from 1 to 4294967295; "
        "using 40000000\n");
    EXPECT_EQ(config.boards, 5);
    EXPECT_EQ(config.fifo_words, 4096u);
    EXPECT_EQ(config.almost_empty, 100u);
    EXPECT_EQ(config.base_clock, 40000000u);
}

// The library reads the variables on its first use, so this runs in a fresh process.
TEST_F(EnvironmentTest, LibraryConfiguresItselfFromTheVariablesOnFirstUse) {
    // The threadsafe style runs the death test in a freshly started process, so the library's
    // first use there happens with these variables already set.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetVariable("KORVEX_VIRTUAL_BOARDS", "5");
    SetVariable("KORVEX_VIRTUAL_FIFO_WORDS", "1024");
    SetVariable("KORVEX_VIRTUAL_BASE_CLOCK", "1234");
    SetVariable("KORVEX_VIRTUAL_ALMOST_EMPTY", "many");
    // In the child, 5 boards give highest index 4, and the base clock register reads 1234. A
    // 1024-word FIFO makes the bad level fall back to 256, a quarter, and the empty FIFO then
    // shows almost empty. The complaint text is matched against the child's stderr.
    EXPECT_EXIT(
        {
            const bool configured = BRD_GetHighestBoardIndex() == 4 &&
                                    PIO_In32(4, dac::RegBaseClock) == 1234 &&
                                    (PIO_In32(4, dac::RegStatus) & dac::StatusFifoAlmostEmpty) != 0;
            std::exit(configured ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "KORVEX_VIRTUAL_ALMOST_EMPTY=\"many\" is not a number from 1 to 1024; using 256");
}

struct BadConfig {
    const char* label;
    KVX_Config config;
};

// Each entry breaks one rule, named by its label, and keeps its other values in range.
const BadConfig kBadConfigs[] = {
    {"NegativeBoards", {-1, 1024, 0, 1}}, {"TooManyBoards", {17, 1024, 0, 1}},
    {"FifoTooSmall", {1, 0, 0, 1}},       {"FifoNotAMultiple", {1, 1500, 0, 1}},
    {"FifoTooLarge", {1, 1049600, 0, 1}}, {"LevelAboveCapacity", {1, 1024, 1025, 1}},
    {"NoClock", {1, 1024, 0, 0}},
};

class ConfigureRejectTest : public VirtualBoardTest, public ::testing::WithParamInterface<BadConfig> {};

TEST_P(ConfigureRejectTest, RejectsAConfigOutOfRangeAndChangesNothing) {
    // Five words are held beforehand, so the checks below can show the rejected call left the
    // board unconfigured and untouched.
    fill(5);
    EXPECT_EQ(KVX_Configure(&GetParam().config), KVX_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(BRD_GetHighestBoardIndex(), 1);
    EXPECT_EQ(counters().fill, 5u);
    EXPECT_EQ(read(dac::RegBaseClock), static_cast<std::uint32_t>(KVX_DEFAULT_BASE_CLOCK));
}

INSTANTIATE_TEST_SUITE_P(Configs, ConfigureRejectTest, ::testing::ValuesIn(kBadConfigs),
                         [](const auto& info) { return info.param.label; });

using ConfigureTest = VirtualBoardTest;

TEST_F(ConfigureTest, NullConfigIsRejected) {
    EXPECT_EQ(KVX_Configure(nullptr), KVX_ERROR_INVALID_PARAMETER);
}

TEST_F(ConfigureTest, AppliesTheConfigWithAQuarterOfTheFifoAsTheDefaultLevel) {
    ASSERT_EQ(
        virtual_boards::Configure({.boards = 3, .fifoWords = 4096, .baseClock = 1000, .manualTime = false}),
        0);
    EXPECT_EQ(BRD_GetHighestBoardIndex(), 2);
    EXPECT_EQ(read(dac::RegBaseClock), 1000u);
    KVX_SetManualTime(kBoard, 1);
    fill(1023);
    EXPECT_NE(read(dac::RegStatus) & dac::StatusFifoAlmostEmpty, 0u);
    fill(1);
    EXPECT_EQ(read(dac::RegStatus) & dac::StatusFifoAlmostEmpty, 0u);
    fill(4096);
    EXPECT_EQ(counters().words_dropped, 1024u);
}

TEST_F(ConfigureTest, ReturnsBoardsToTheirPowerOnState) {
    KVX_SetCapture(kBoard, 100);
    fill(100);
    write(dac::RegIrqControl, 0xffffffff);
    startClock();
    advanceTicks(10);
    // SetUp calls KVX_Configure again; every check below expects the board back at its power-on
    // values.
    SetUp();

    const KVX_Counters c = counters();
    EXPECT_EQ(c.fill, 0u);
    EXPECT_EQ(c.words_accepted, 0u);
    EXPECT_EQ(c.words_clocked_out, 0u);
    EXPECT_EQ(c.irqs_raised, 0u);
    EXPECT_EQ(c.irq_pending, 0);
    EXPECT_EQ(c.outputs[0], KVX_RESET_CODE) << "back at the power-on level";
    EXPECT_EQ(read(dac::RegRateDivisor), 0u);
    EXPECT_EQ(read(dac::RegIrqControl), 0u);
    std::uint32_t captured = 0;
    EXPECT_EQ(KVX_ReadCapture(kBoard, &captured, 1), 0u);
    EXPECT_EQ(log().size(), 2u) << "only the two reads since";
}

}  // namespace
}  // namespace vbtest
