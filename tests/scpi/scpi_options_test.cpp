// dacstream-scpi's command line: what each option sets, and the usage errors, each naming its option.
#include "scpi/scpi_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Passes "9.9.9" as the version, so the --version case below expects the exact line
// "dacstream-scpi 9.9.9\n".
scpi::ParsedScpiCommandLine Parse(const Args& args) { return scpi::ParseScpiCommandLine(args, "9.9.9"); }

TEST(ScpiOptions, DefaultsServeBoardZeroOnBothLoopbacksAtPort5025) {
    // With no arguments: both loopbacks on port 5025, board 0 alone, range -1 to 1, and
    // defaultAddresses set so that code using the options can tell the addresses were not given.
    const auto parsed = Parse({});
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->defaultAddresses);
    ASSERT_EQ(parsed.options->addresses.size(), 2u);
    EXPECT_EQ(parsed.options->addresses[0].Text(), "127.0.0.1:5025");
    EXPECT_EQ(parsed.options->addresses[1].Text(), "[::1]:5025");
    EXPECT_EQ(parsed.options->boards, std::vector<std::int32_t>{0});
    EXPECT_EQ(parsed.options->range.vmin, -1);
    EXPECT_EQ(parsed.options->range.vmax, 1);
}

TEST(ScpiOptions, RepeatedOptionsKeepTheirOrder) {
    const auto parsed = Parse({"--listen", "10.0.0.5", "--listen", "[::1]:6000", "--board", "2", "--board",
                               "0", "--range", "-5:5"});
    ASSERT_TRUE(parsed.options) << parsed.err;
    EXPECT_FALSE(parsed.options->defaultAddresses);
    ASSERT_EQ(parsed.options->addresses.size(), 2u);
    EXPECT_EQ(parsed.options->addresses[0].Text(), "10.0.0.5:5025");
    EXPECT_EQ(parsed.options->addresses[1].Text(), "[::1]:6000");
    EXPECT_EQ(parsed.options->boards, (std::vector<std::int32_t>{2, 0}));
    EXPECT_EQ(parsed.options->range.vmin, -5);
    EXPECT_EQ(parsed.options->range.vmax, 5);
}

TEST(ScpiOptions, HelpVersionAndCommandsExitWithoutServing) {
    // --help and --version give no options and status 0; --commands instead yields options with
    // commands set.
    const auto help = Parse({"--help"});
    EXPECT_FALSE(help.options);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--listen"), std::string::npos);
    EXPECT_NE(help.out.find("no authentication"), std::string::npos);
    const auto version = Parse({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "dacstream-scpi 9.9.9\n");
    const auto commands = Parse({"--commands"});
    ASSERT_TRUE(commands.options);
    EXPECT_TRUE(commands.options->commands);
}

struct UsageCase {
    Args args;
    const char* says;  // a part of the one line on stderr
};

TEST(ScpiOptions, UsageErrorsSayWhatIsWrongAndServeNothing) {
    const UsageCase cases[] = {
        {{"--board", "x"}, "--board: 'x' is not a whole number"},
        {{"--board", "-1"}, "--board"},
        {{"--board"}, "--board needs a value"},
        {{"--board", "1", "--board", "1"}, "--board 1 is given more than once"},
        {{"--listen", "127.0.0.1:99999"}, "--listen 127.0.0.1:99999"},
        {{"--listen", "127.0.0.1:65535", "--board", "0", "--board", "1"},
         "would need port 65536, above 65535"},
        {{"--range", "1:-1"}, "--range 1:-1"},
        {{"--range", "abc"}, "--range abc"},
        {{"--rate", "5"}, "unknown option --rate"},
        {{"extra"}, "unexpected argument extra"},
    };
    // Every usage error must give no options, status 2, and an error that names its option.
    for (const UsageCase& usage : cases) {
        const auto parsed = Parse(usage.args);
        EXPECT_FALSE(parsed.options) << usage.says;
        EXPECT_EQ(parsed.status, 2) << usage.says;
        EXPECT_NE(parsed.err.find(usage.says), std::string::npos) << parsed.err;
        // rfind from position 0 matches only at the start, so this checks the prefix.
        EXPECT_EQ(parsed.err.rfind("dacstream-scpi: ", 0), 0u) << parsed.err;
        // The error must also point to --help.
        EXPECT_NE(parsed.err.find("Run with --help"), std::string::npos) << parsed.err;
    }
}

}  // namespace
