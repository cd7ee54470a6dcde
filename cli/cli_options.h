// The command line of dacstream-cli, parsed with CLI11.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/wave_option.h"
#include "stream/rest_codes.h"
#include "stream/settings_ranges.h"

namespace cli {

inline constexpr const char* kProgramName = "dacstream-cli";

// The settings of one run, from the window's starting positions.
struct CliOptions {
    bool list = false;
    // The boards to stream to, together, in the order given; at least one (default board 0).
    std::vector<std::int32_t> boards{0};
    std::uint32_t amplitude = settings::kAmplitude.initial;  // the position
    std::uint32_t sampleRate = settings::kSampleRate.initial;
    std::uint32_t waveSamples = settings::kWaveSamples.initial;
    std::optional<double> seconds;     // until a stop request if empty
    std::optional<std::string> write;  // the text of --write, read later as the debug panel reads it
    bool json = false;
    // --play, in the order given, played back to back: sound files, each repeat times, or one "-" for raw
    // samples on stdin in --format with --channels.
    struct PlayFile {
        std::string path;
        std::uint64_t repeat = 1;
    };
    std::vector<PlayFile> play;
    bool loop = false;
    // What the output does when the input runs short, and how it ends after the last frame.
    TUnderrunPolicy onUnderrun = TUnderrunPolicy::Continue;
    TRestCodes idle = kMidScaleRest;  // --idle: the idle policy's frame and the rest words' codes
    TOutputEnd end = TOutputEnd::Rest;
    std::optional<std::uint32_t> warnMarginMs;  // --warn-margin
    std::optional<std::string> format;
    std::optional<std::int32_t> channels;
    std::optional<std::uint32_t> frameRate;  // in place of the file's own
    // A rate given as 0 or beyond 32 bits, which no board clocks: its option and text, refused once the
    // board's base clock, which the message names as the range's end, has been read.
    struct RateOutOfRange {
        std::string option, text;
    };
    std::optional<RateOutOfRange> rateOutOfRange;
    // --wave and --at: a generator on the channels given, in place of the cosine, and its changes.
    std::vector<TWaveOption> waves;
    std::vector<TAtOption> changes;
    // --find-max-rate: the search for the highest clean rate, its runs per rate and each run's time, and
    // the board's almost-empty level for the machine's limit (0: a quarter of the FIFO).
    bool findMaxRate = false;
    int findRuns = 3;
    double findSeconds = 3;
    std::uint32_t almostEmptyWords = 0;
};

// Either the options to run with, or the exit status and the texts to print instead: the help or the
// version on stdout (status 0), or one line on stderr for a usage error (status 2).
struct ParsedCommandLine {
    std::optional<CliOptions> options;
    int status = 0;
    std::string out;
    std::string err;
    bool version = false;  // out holds the version
};

// A usage error as the tool prints it: one line, ending with the pointer to the help.
std::string UsageLine(std::string text);

// args are the arguments without the program name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The amplitude position of a peak-to-peak percentage: Round(percent × 32767 / 100).
std::uint32_t AmplitudeCode(std::uint32_t percent);

}  // namespace cli
