// The command line's generator settings: what each key gives, and every bad input as one table, each
// error naming its option.
#include "cli/wave_option.h"

#include <gtest/gtest.h>

namespace {

using generator::TFunction;

// Percentages are of 32768, so amp=50% gives 16384 and offset=-25% gives -8192, while duty=25%
// becomes the fraction 0.25; the k in 1.5k scales by 1000 to 1500 Hz, and option.text keeps the
// option exactly as it was given.
TEST(WaveOptionTest, KeysGiveTheirSettings) {
    cli::TWaveOption option;
    ASSERT_EQ(cli::ParseWaveOption("2:square,freq=1.5k,amp=50%,offset=-25%,phase=90,duty=25%,seed=7", option),
              "");
    EXPECT_EQ(option.wave.channel, 2);
    EXPECT_EQ(option.wave.function, TFunction::Square);
    EXPECT_EQ(option.wave.frequency, 1500);
    EXPECT_EQ(option.wave.amplitude, 16384);
    EXPECT_EQ(option.wave.offset, -8192);
    EXPECT_EQ(option.wave.phase, 90);
    EXPECT_EQ(option.wave.duty, 0.25);
    EXPECT_EQ(option.wave.seed, 7u);
    EXPECT_EQ(option.text, "2:square,freq=1.5k,amp=50%,offset=-25%,phase=90,duty=25%,seed=7");

    // The same option object is parsed again, so each block checks only the fields that its text
    // sets. sweep=2M:1.5:log gives a target of 2e6 Hz reached over 1.5 s on a logarithmic scale,
    // and 2 MHz passes here because ParseWaveOption alone does not check the frame rate.
    ASSERT_EQ(cli::ParseWaveOption("0:sine,freq=20,sweep=2M:1.5:log,amp=32768", option), "");
    ASSERT_TRUE(option.wave.sweep);
    EXPECT_EQ(option.wave.sweep->toHz, 2e6);
    EXPECT_EQ(option.wave.sweep->seconds, 1.5);
    EXPECT_TRUE(option.wave.sweep->log);
    EXPECT_EQ(option.wave.amplitude, 32768);

    // burst=5:0.01 reads as cycles:period in seconds; with no freq key the wave keeps the default
    // of 1000 Hz.
    ASSERT_EQ(cli::ParseWaveOption("3:triangle,symmetry=0.2,burst=5:0.01", option), "");
    EXPECT_EQ(option.wave.symmetry, 0.2);
    ASSERT_TRUE(option.wave.burst);
    EXPECT_EQ(option.wave.burst->cycles, 5u);
    EXPECT_EQ(option.wave.burst->periodS, 0.01);
    EXPECT_EQ(option.wave.frequency, 1000) << "the default";

    // An --at option reads SECONDS:CH:settings, and a change holds only the keys it names, so
    // offset stays unset.
    cli::TAtOption at;
    ASSERT_EQ(cli::ParseAtOption("2.5:1:function=pulse,freq=2k,amp=1000", at), "");
    EXPECT_EQ(at.seconds, 2.5);
    EXPECT_EQ(at.channel, 1);
    EXPECT_EQ(at.change.function, TFunction::Pulse);
    EXPECT_EQ(at.change.frequency, 2000);
    EXPECT_EQ(at.change.amplitude, 1000);
    EXPECT_FALSE(at.change.offset);
}

// One case of the table: the --wave and --at texts in command-line order and the single error that
// is expected from them.
struct BadRow {
    std::vector<std::string> waves;
    std::vector<std::string> ats;
    std::string error;
};

// Parses the options as the command line gives them and returns the first error, with the frame rate
// check last: F = 10 kHz.
std::string FirstError(const BadRow& row) {
    std::vector<cli::TWaveOption> waves;
    std::vector<cli::TAtOption> ats;
    for (const std::string& text : row.waves) {
        cli::TWaveOption option;
        // Each parse error returns at once, so the error that comes back belongs to the earliest
        // bad option, and later options are never read.
        if (std::string error = cli::ParseWaveOption(text, option); !error.empty()) return error;
        waves.push_back(option);
    }
    for (const std::string& text : row.ats) {
        cli::TAtOption option;
        if (std::string error = cli::ParseAtOption(text, option); !error.empty()) return error;
        ats.push_back(option);
    }
    // The checks across options that need no frame rate run before the frame rate check, so their
    // errors win when both apply.
    if (std::string error = cli::CheckWaveOptions(waves, ats); !error.empty()) return error;
    // F = 10000 Hz makes F / 2 = 5000 Hz, the limit named in the table's messages; this is why
    // freq=5001, sweep=6k and an --at of 9k are refused.
    return cli::CheckWaveOptionsAt(waves, ats, 10000.0L);
}

// Each message starts with the flag and its quoted text, and numbers appear as they are after
// conversion: amp=101% is 1.01 x 32768 = 33095.68, offset=100% is 32768 (one above 32767),
// duty=-1% is -0.01, and 30M is 30000000.
TEST(WaveOptionTest, BadInputsAreRefusedNamingTheOption) {
    const std::vector<BadRow> rows = {
        {{"1:sqare"},
         {},
         "--wave \"1:sqare\": unknown function \"sqare\" (one of sine, square, triangle, ramp, pulse, dc, "
         "noise, arbitrary)"},
        {{"1:sine,frq=5"}, {}, "--wave \"1:sine,frq=5\": unknown key \"frq\""},
        {{"1:sine,freq=5x"},
         {},
         "--wave \"1:sine,freq=5x\": the freq \"5x\" is not a frequency in Hz (with k or M)"},
        {{"1:sine,freq=5001"},
         {},
         "--wave \"1:sine,freq=5001\": frequency 5001 Hz is above half the frame rate (5000 Hz)"},
        {{"1:sine,freq=30M"},
         {},
         "--wave \"1:sine,freq=30M\": frequency 30000000 Hz is above half the frame rate (5000 Hz)"},
        {{"1:sine,freq=-1"},
         {},
         "--wave \"1:sine,freq=-1\": frequency -1 Hz is not a frequency of 0 Hz or more"},
        {{"1:square,duty=1.5"}, {}, "--wave \"1:square,duty=1.5\": duty 1.5 is outside 0 to 1"},
        {{"1:square,duty=-1%"}, {}, "--wave \"1:square,duty=-1%\": duty -0.01 is outside 0 to 1"},
        {{"1:triangle,symmetry=2"}, {}, "--wave \"1:triangle,symmetry=2\": symmetry 2 is outside 0 to 1"},
        {{"1:sine", "1:square"}, {}, "--wave \"1:square\": channel 1 is given twice"},
        {{"4:sine"}, {}, "--wave \"4:sine\": the channel \"4\" is not one of 0 to 3"},
        {{"-1:sine"}, {}, "--wave \"-1:sine\": the channel \"-1\" is not one of 0 to 3"},
        {{"sine"}, {}, "--wave \"sine\": not CH:FUNCTION[,key=value...]"},
        {{"1:sine,amp=32769"}, {}, "--wave \"1:sine,amp=32769\": amplitude 32769 is outside 0 to 32768"},
        {{"1:sine,amp=101%"}, {}, "--wave \"1:sine,amp=101%\": amplitude 33095.68 is outside 0 to 32768"},
        {{"1:sine,offset=100%"},
         {},
         "--wave \"1:sine,offset=100%\": offset 32768 is outside -32768 to 32767"},
        {{"1:sine,amp"}, {}, "--wave \"1:sine,amp\": \"amp\" is not key=value"},
        {{"1:sine,amp=1,amp=2"}, {}, "--wave \"1:sine,amp=1,amp=2\": the key \"amp\" is given twice"},
        {{"1:noise,seed=-3"},
         {},
         "--wave \"1:noise,seed=-3\": the seed \"-3\" is not a whole number from 0 to 2^64 - 1"},
        {{"1:sine,sweep=2k"},
         {},
         "--wave \"1:sine,sweep=2k\": the sweep \"2k\" is not F1:SECONDS or F1:SECONDS:log"},
        {{"1:sine,sweep=2k:1:cubic"},
         {},
         "--wave \"1:sine,sweep=2k:1:cubic\": the sweep \"2k:1:cubic\" is not F1:SECONDS or F1:SECONDS:log"},
        {{"1:sine,freq=0,sweep=2k:1:log"},
         {},
         "--wave \"1:sine,freq=0,sweep=2k:1:log\": a logarithmic sweep needs frequencies above 0 Hz, not 0 "
         "Hz to 2000 Hz"},
        {{"1:sine,sweep=6k:1"},
         {},
         "--wave \"1:sine,sweep=6k:1\": sweep frequency 6000 Hz is above half the frame rate (5000 Hz)"},
        {{"1:sine,burst=0:1"}, {}, "--wave \"1:sine,burst=0:1\": a burst needs at least 1 cycle"},
        {{"1:sine,burst=2:0.00001"},
         {},
         "--wave \"1:sine,burst=2:0.00001\": burst period 1e-05 s is not 1 to 2^63 frames"},
        {{"1:sine,burst=2:1,sweep=5:1"},
         {},
         "--wave \"1:sine,burst=2:1,sweep=5:1\": a sweep and a burst exclude each other"},
        {{"1:arbitrary"},
         {},
         "--wave \"1:arbitrary\": the arbitrary function needs a period of 1 to 16777216 samples, not 0"},
        {{"1:sine"}, {"1:2:amp=5"}, "--at \"1:2:amp=5\": channel 2 is not generated (no --wave 2:...)"},
        {{"1:sine"}, {"-1:1:amp=5"}, "--at \"-1:1:amp=5\": the time -1 s is before the clock started"},
        {{"1:sine"}, {"x:1:amp=5"}, "--at \"x:1:amp=5\": the time \"x\" is not a number of seconds"},
        {{"1:sine"}, {"1:1"}, "--at \"1:1\": not SECONDS:CH:key=value[,key=value...]"},
        {{"1:sine"}, {"1:1:seed=4"}, "--at \"1:1:seed=4\": unknown key \"seed\""},
        {{"1:sine"},
         {"1:1:function=saw"},
         "--at \"1:1:function=saw\": unknown function \"saw\" (one of sine, square, triangle, ramp, pulse, "
         "dc, noise, arbitrary)"},
        {{"1:sine"}, {"1:1:amp=40000"}, "--at \"1:1:amp=40000\": amplitude 40000 is outside 0 to 32768"},
        {{"1:sine"},
         {"1:1:freq=9k"},
         "--at \"1:1:freq=9k\": frequency 9000 Hz is above half the frame rate (5000 Hz)"},
        {{"1:sine"},
         {"1:1:function=arbitrary"},
         "--at \"1:1:function=arbitrary\": the arbitrary function needs a period of 1 to 16777216 samples, "
         "not 0"},
        {{"1:sine,freq=2,sweep=3:1:log"},
         {"1:1:freq=0"},
         "--at \"1:1:freq=0\": a logarithmic sweep needs frequencies above 0 Hz, not 0 Hz to 3 Hz"},
    };
    // EXPECT_EQ rather than ASSERT_EQ, so every row is checked and reported even after one of them
    // fails.
    for (const BadRow& row : rows) EXPECT_EQ(FirstError(row), row.error);
}

}  // namespace
