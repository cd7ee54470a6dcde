/*
 * Builds the command line with CLI11, parses it and turns the result into CliOptions, or into a
 * usage error with exit status 2. ParseCommandLine has each Add*Options group register its options
 * and store the option pointers in OptionHandles, and only then lets AddExclusions link them,
 * because links across groups need every handle set. Some values land first in local texts (rates,
 * percent, --play, --wave, output settings). After the parse, these are converted and checked by
 * the *UsageError functions, in a fixed order, and the first error found is the one reported. Help
 * and --version leave their text in out with status 0.
 */
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "cli/raw_input.h"
#include "cli/sound_file.h"
#include "cli/stop_signals.h"
#include "platform/decimal_text.h"
#include "platform/str_to_int.h"
#include "session/max_rate.h"
#include "stream/rounding.h"
#include "stream/write_n.h"

namespace cli {
namespace {

// Bounds the wait's deadline far inside the clock's range (about 31 years).
constexpr double kSecondsMax = 1e9;

// Decimal digits only, handed on in plain form: the option parser's own conversion would read "010" as
// octal and "0x10" as hexadecimal.
CLI::Validator WholeNumber(std::int64_t min, std::int64_t max) {
    // std::from_chars with no base reads only decimal digits, with an optional leading '-'. It
    // rejects "+5", spaces, "0x10" and trailing text, and it fails on values beyond int64.
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc{} || end != text.data() + text.size() || value < min || value > max) {
                return "'" + text + "' is not a whole number from " + std::to_string(min) + " to " +
                       std::to_string(max);
            }
            // Hands on the canonical form, so "010" reaches the parser as "10" and cannot be read
            // as octal.
            text = std::to_string(value);
            return {};
        },
        "");
}

CLI::Validator WholeNumber(const settings::Range& range) { return WholeNumber(range.min, range.max); }

// "1 to 125000 (default 10000)".
std::string RangeText(const settings::Range& range) {
    // Builds help text from the range's three fields, for example "1 to 125000 (default 10000)".
    return std::to_string(range.min) + " to " + std::to_string(range.max) + " (default " +
           std::to_string(range.initial) + ")";
}

// A rate as people type it ("48000", "12.5k", "1M", "1e6"), exactly; it must come to a whole number of
// the unit. Its range is the board's, checked once the base clock has been read.
CLI::Validator RateText(const std::string& unit) {
    // Only shape is checked here: a TooLarge value passes, and RateValue later records it as out
    // of range, so it can be reported against the board's base clock. "12.5" fails as a fraction,
    // while "12.5k" passes as 12500.
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            switch (platform::ParseDecimal(text).kind) {
                case platform::DecimalValue::Kind::Whole:
                case platform::DecimalValue::Kind::TooLarge:
                    return {};
                case platform::DecimalValue::Kind::Fraction:
                    return "'" + text + "' is not a whole number of " + unit;
                case platform::DecimalValue::Kind::Malformed:
                    break;
            }
            return "'" + text + "' is not a number of " + unit + " (as 48000, 12.5k, 1M or 1e6)";
        },
        "");
}

// A rate's text, checked by RateText: its value, or none beyond what a board clocks (0, or above 32 bits).
std::optional<std::uint32_t> RateValue(const std::string& text) {
    // A missing value (0, too large, or above 32 bits) is not an error here: ParseCommandLine
    // stores the text in rateOutOfRange instead.
    const platform::DecimalValue read = platform::ParseDecimal(text);
    if (read.kind != platform::DecimalValue::Kind::Whole || read.value == 0 || read.value > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(read.value);
}

CLI::Validator PositiveSeconds() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double value = 0;
            // chars_format::fixed refuses exponents, so "1e3" is rejected while "1000" and "0.5"
            // pass. The text is left as typed, and CLI11 converts it afterwards.
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
            if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) ||
                value <= 0 || value > kSecondsMax)
                return "'" + text + "' is not a decimal number of seconds above 0 and up to 1000000000";
            return {};
        },
        "");
}

// --write's count as the debug panel reads it, and within what one write takes; unlike the panel's
// silent nothing, a count of 0 or less is a usage error here.
CLI::Validator WriteCount() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::int32_t n = 0;
            // StrToInt and CheckWriteNBound report by throwing; their messages become the usage
            // text.
            try {
                n = platform::StrToInt(text);
                CheckWriteNBound(n);
            } catch (const std::exception& error) {
                // Trailing periods are stripped because UsageLine adds its own.
                std::string message = error.what();
                while (!message.empty() && message.back() == '.') message.pop_back();
                return message;
            }
            if (n <= 0) return "'" + text + "' is not a number of words above 0";
            return {};
        },
        "");
}

// The help keeps its two columns: what an option needs and excludes goes on lines of their own below its
// description, and a list of choices, which the description names, is left out of the option's column.
class HelpFormatter : public CLI::Formatter {
  public:
    // Removes the "Needs:" and "Excludes:" tails from the option column, because make_option_desc
    // puts them on lines of their own. It also removes a ":{...}" choice list. Each erase runs to
    // the end of the text when no closing brace is found.
    std::string make_option_opts(const CLI::Option* option) const override {
        std::string opts = CLI::Formatter::make_option_opts(option);
        for (const char* label : {"Needs", "Excludes"}) {
            const std::size_t at = opts.find(" " + get_label(label) + ":");
            if (at != std::string::npos) opts.erase(at);
        }
        const std::size_t choices = opts.find(":{");
        if (choices != std::string::npos) {
            const std::size_t end = opts.find('}', choices);
            opts.erase(choices, end == std::string::npos ? std::string::npos : end + 1 - choices);
        }
        return opts;
    }
    std::string make_option_desc(const CLI::Option* option) const override {
        // Starts from CLI11's own description and appends one line per non-empty relation, for
        // example "Needs: --play".
        std::string description = CLI::Formatter::make_option_desc(option);
        // By name: the parser keeps them in the order of their addresses, which differs between builds.
        const auto line = [&](const char* label, const std::set<CLI::Option*>& others) {
            if (others.empty()) return;
            std::vector<std::string> names;
            for (const CLI::Option* other : others) names.push_back(other->get_name());
            // Sorting makes the help text identical from build to build.
            std::sort(names.begin(), names.end());
            description += "\n" + get_label(label) + ":";
            for (const std::string& name : names) description += " " + name;
        };
        line("Needs", option->get_needs());
        line("Excludes", option->get_excludes());
        return description;
    }
};

// Our words for CLI11's own texts, each naming its option.
std::string UsageText(const CLI::ParseError& error) {
    // Turns CLI11's exception texts into messages that start with the option's name; any other
    // error keeps CLI11's own text.
    const std::string what = error.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        // "--rate: 1 required S missing", "--rate: At Most 1 required but received 2"
        const std::string name = what.substr(0, what.find(':'));
        // Anything other than a missing value in an ArgumentMismatch is read as a repeated option.
        if (what.find("missing") != std::string::npos) return name + " needs a value";
        return name + " is given more than once";
    }
    if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
        // "Could not convert: --json = x": a flag given a value.
        const std::size_t start = what.find(": ");
        const std::size_t equals = what.find(" = ");
        // Falls through to the raw text when the expected ": " ... " = " shape is not there.
        if (start != std::string::npos && equals != std::string::npos && equals > start) {
            return what.substr(start + 2, equals - start - 2) + " takes no value ('" +
                   what.substr(equals + 3) + "' given)";
        }
    }
    return what;
}

// The arguments that no option took, in the order given: the parser, which reads them in reverse, lists
// them last first.
std::string ExtrasText(std::vector<std::string> extras, const std::vector<std::string>& args) {
    // Walks the arguments in the order typed and erases each match from the copy of extras, so a
    // repeated argument is matched once per occurrence. Example: args "--bogus foo" give "unknown
    // option --bogus foo".
    std::string text;
    for (const std::string& arg : args) {
        const auto extra = std::find(extras.begin(), extras.end(), arg);
        if (extra == extras.end()) continue;
        extras.erase(extra);
        text += (text.empty() ? "" : " ") + arg;
    }
    // The label depends only on the first unmatched argument: a leading '-' makes it an unknown
    // option.
    return (text.rfind("-", 0) == 0 ? "unknown option " : "unexpected argument ") + text;
}

// "FILE" or "FILE:N" (N from 1, a repeat count): a name that ends in a colon and digits is a count.
std::string ParsePlayFile(const std::string& text, CliOptions::PlayFile& file) {
    // Defaults the whole text to the path with one play, so "song.wav", "a:b" and "x:" stay whole
    // paths. "song.wav:3" becomes song.wav played 3 times, while "x:0" and a count beyond 64 bits
    // are errors.
    file.path = text;
    file.repeat = 1;
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size()) return {};
    const std::string count = text.substr(colon + 1);
    if (!std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), n);
    if (error != std::errc{} || end != count.data() + count.size() || n == 0)
        return "--play " + text + ": the repeat count after ':' is a whole number from 1";
    file.path = text.substr(0, colon);
    file.repeat = n;
    return {};
}

// --idle CODE[,CODE...]: one code for every channel, or the codes of channels 0, 1, ... (the others at
// mid-scale).
std::string ParseIdleCodes(const std::string& text, TRestCodes& codes) {
    // Example: "100,200" sets channels 0 and 1 and leaves 2 and 3 at kMidScaleRest; "7" sets all
    // four to 7. An empty item, as in "1,,2" or "1,", fails. codes is written only after every
    // check passes, so on error it keeps its earlier value.
    const std::string usage = "--idle " + text + ": give 1 to 4 codes from 0 to 65535, separated by commas";
    std::vector<std::uint16_t> given;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        std::uint32_t code = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), code);
        if (item.empty() || error != std::errc{} || end != item.data() + item.size() || code > 65535)
            return usage;
        given.push_back(static_cast<std::uint16_t>(code));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (given.size() > 4) return usage;
    codes = kMidScaleRest;
    if (given.size() == 1)
        codes.fill(given.front());
    else
        std::copy(given.begin(), given.end(), codes.begin());
    return {};
}

// What the option parser's own rules cannot say about --play.
std::string PlayUsageError(const CliOptions& options) {
    if (options.play.empty()) return {};
    const bool standardInput = std::any_of(options.play.begin(), options.play.end(),
                                           [](const CliOptions::PlayFile& file) { return file.path == "-"; });
    // A single file with a repeat count counts as several, because it plays more than once.
    const bool several = options.play.size() > 1 || options.play.front().repeat > 1;
    if (standardInput && several) return "--play - plays standard input alone and once: it is read once";
    if (options.loop && several)
        return "--loop plays one file again: with several --play, give each a repeat count (FILE:N)";
    if (standardInput) {
        if (options.loop) return "--loop cannot play standard input again: it is read once";
        // A --frame-rate that was given but out of range counts as given here; its range is judged
        // against the base clock once that is known.
        if (!options.format || !options.channels || (!options.frameRate && !options.rateOutOfRange))
            return "--play - needs --format, --channels and --frame-rate";
    } else if (options.format || options.channels) {
        return "--format and --channels are for --play - only: a file tells its own";
    }
    return {};
}

// What the option parser's own rules cannot say about several boards.
std::string BoardsUsageError(const CliOptions& options, bool write) {
    // The duplicate check comes first, so it applies even when only one board feature is used. The
    // pairwise scan is quadratic, which suits a handful of boards.
    for (std::size_t i = 0; i < options.boards.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (options.boards[i] == options.boards[j])
                return "--board " + std::to_string(options.boards[i]) + " is given more than once";
        }
    }
    // The remaining rules apply only when two or more boards are given.
    if (options.boards.size() < 2) return {};
    if (options.findMaxRate) return "--find-max-rate measures one board: give one --board";
    if (write) return "--write writes to one board: give one --board";
    if (!options.play.empty() && options.play.front().path == "-")
        return "--play - streams to one board: standard input is read once";
    return {};
}

}  // namespace

std::string UsageLine(std::string text) {
    // Adds a final period if none is there. For example, "bad" becomes "<program>: bad. Run with
    // --help for more information."
    if (text.empty() || text.back() != '.') text += ".";
    return std::string(kProgramName) + ": " + text + " Run with --help for more information.\n";
}

std::uint32_t AmplitudeCode(std::uint32_t percent) {
    // Scales percent to the slider's maximum code before rounding, so 100 gives kAmplitude.max and
    // 50 gives half of it, rounded.
    const long double code = static_cast<long double>(percent) * settings::kAmplitude.max / 100;
    return static_cast<std::uint32_t>(stream::RoundHalfEven(code));
}

namespace {

// The options that other groups' options exclude or need, once their group has added them.
struct OptionHandles {
    // The pointers are owned by the CLI::App that created them and stay valid only while that app
    // exists. They are set by the Add*Options groups before AddExclusions uses them.
    CLI::Option* list = nullptr;
    CLI::Option* amplitude = nullptr;
    CLI::Option* rate = nullptr;
    CLI::Option* seconds = nullptr;
    CLI::Option* write = nullptr;
    CLI::Option* json = nullptr;
    CLI::Option* play = nullptr;
    CLI::Option* frameRate = nullptr;
    CLI::Option* wave = nullptr;
    CLI::Option* findMaxRate = nullptr;
    std::vector<CLI::Option*> output;  // --on-underrun, --idle, --end, --warn-margin
};

// The texts of --wave and --at, parsed after the option parser (each error names its option).
struct WaveTexts {
    std::vector<std::string> waves;
    std::vector<std::string> changes;
};

// The texts of the options parsed after the parse.
struct PlayTexts {
    std::vector<std::string> play;
    std::string onUnderrun, idle, end;
};

// What the tool works on: --list and --board. Several --board options stream to each board.
void AddBoardOptions(CLI::App& app, CliOptions& options, std::vector<std::int32_t>& boards,
                     OptionHandles& handles) {
    // --board goes into a local vector, so options.boards keeps its default unless at least one
    // --board is given.
    handles.list =
        app.add_flag("--list", options.list,
                     "List the boards as the window's device list shows them, one a line, and exit");
    // expected(1) with TakeAll makes each --board take exactly one value and keeps every
    // occurrence, in order.
    app.add_option(
           "--board", boards,
           "The board's position in the list, from 0 (default 0); given more than once, the same "
           "stream goes to each board at once, their clocks started together, with a summary per board")
        ->type_name("N")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->transform(WholeNumber(0, INT32_MAX));
}

// The cosine's settings, as the window's sliders give them.
void AddCosineOptions(CLI::App& app, CliOptions& options, std::uint32_t& percent, std::string& rate,
                      OptionHandles& handles) {
    // --amplitude fills a local percent that is converted by AmplitudeCode after the parse.
    // --amplitude-code writes the code directly, and the two exclude each other.
    handles.amplitude =
        app.add_option(
               "--amplitude", percent,
               "Amplitude in per cent peak to peak, 1 to 100, as the window's label shows it (default 50)")
            ->type_name("PERCENT")
            ->transform(WholeNumber(1, 100));
    app.add_option("--amplitude-code", options.amplitude,
                   "Amplitude as the slider's position, " + RangeText(settings::kAmplitude))
        ->type_name("N")
        ->transform(WholeNumber(settings::kAmplitude))
        ->excludes(handles.amplitude);
    // Bounded by the board's base clock (a divisor of at least 1), which the tool reads before the stream.
    handles.rate = app.add_option("--rate", rate,
                                  "Samples per second, all channels together (FIFO words per second), " +
                                      std::to_string(settings::kSampleRate.min) +
                                      " up to the board's base clock, as 125000, 12.5k, 1M or 1e6 (default " +
                                      std::to_string(settings::kSampleRate.initial) + ")")
                       ->type_name("S")
                       ->check(RateText("words per second"));
    app.add_option("--samples", options.waveSamples,
                   "Samples per wave of channel 0, " + RangeText(settings::kWaveSamples))
        ->type_name("N")
        ->transform(WholeNumber(settings::kWaveSamples));
}

// How long the run lasts and what it prints: --seconds, --write, --json.
void AddRunOptions(CLI::App& app, CliOptions& options, OptionHandles& handles) {
    // Stored by CLI11 from the text once PositiveSeconds has accepted it.
    handles.seconds = app.add_option("--seconds", options.seconds,
                                     "Stop after T seconds, a decimal above 0 (default: at a signal)")
                          ->type_name("T")
                          ->check(PositiveSeconds());
    handles.write =
        app.add_option("--write", options.write,
                       "Append N waveform words from phase 0 with one write, start no clock, and exit "
                       "(as the debug panel's Write button does; N as the panel reads it, from 1 to " +
                           std::to_string(kWriteNLimit) + ")")
            ->type_name("N")
            ->check(WriteCount());
    // A flag; given a value, it fails with the ConversionError that UsageText rewrites.
    handles.json =
        app.add_flag("--json", options.json,
                     "Print the stream's summary as one JSON object, or --list's boards as a JSON array");
}

// A file or raw samples in place of the cosine.
void AddPlayOptions(CLI::App& app, CliOptions& options, std::string& frameRateText, OptionHandles& handles,
                    PlayTexts& texts) {
    handles.play =
        app.add_option("--play", texts.play,
                       ReadsSoundFiles()
                           ? "Play FILE (any format libsndfile reads: WAV, FLAC, AIFF, ...) in place of the "
                             "cosines, file channel k on board channel k (1 to 4 channels), at the file's "
                             "frame rate; FILE:N plays it N times. Given more than once, the files play "
                             "back to back with no gap (same channel count and frame rate). - reads raw "
                             "interleaved little-endian samples from stdin (with --format, --channels and "
                             "--frame-rate). Exits 0 once the last frame has been clocked out"
                           : "Play raw interleaved little-endian samples from stdin (FILE must be -, with "
                             "--format, --channels and --frame-rate); this Windows build reads no sound "
                             "files. Exits 0 once the last frame has been clocked out")
            ->type_name("FILE[:N]")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    auto* loop = app.add_flag("--loop", options.loop,
                              "Play the file again from its first frame at its end, until a stop request or "
                              "--seconds");
    auto* format =
        app.add_option("--format", options.format, "--play -: the samples' format, s16, u16, s32 or f32")
            ->type_name("F")
            ->check(CLI::IsMember({"s16", "u16", "s32", "f32"}));
    auto* channels = app.add_option("--channels", options.channels, "--play -: channels per frame, 1 to 4")
                         ->type_name("N")
                         ->transform(WholeNumber(1, 4));
    auto* frameRate =
        app.add_option("--frame-rate", frameRateText,
                       "Frames per second to play at, as 48000 or 44.1k, in place of the file's "
                       "own (needed with --play -); the board clocks frame rate x channels words "
                       "per second")
            ->type_name("R")
            ->check(RateText("frames per second"));
    handles.frameRate = frameRate;
    // Every option of the group is useless without --play, so each one needs it.
    for (CLI::Option* option : {loop, format, channels, frameRate}) option->needs(handles.play);
}

// A generator in place of the cosine: a function per channel, and changes at chosen times.
void AddWaveOptions(CLI::App& app, WaveTexts& texts, OptionHandles& handles) {
    handles.wave =
        app.add_option(
               "--wave", texts.waves,
               "Generate FUNC on board channel CH (0 to 3) in place of the cosines; given once per "
               "channel, the channels given make the frame, at --rate words per second in all. "
               "FUNC: sine, square, triangle, ramp, pulse, dc or noise. Keys: freq (Hz, with k or "
               "M), amp (peak in codes up to 32768, or % of full scale peak to peak), offset (codes, "
               "or % of 32768), phase (degrees), duty and symmetry (0 to 1, or %), seed, "
               "sweep=F1:SECONDS[:log], burst=CYCLES:PERIOD_S. Excludes --amplitude, --amplitude-code, "
               "--samples, --play, --write and --list")
            ->type_name("CH:FUNC[,KEY=VALUE...]")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // Each --at stays raw text until WaveUsageError parses it, and needs at least one --wave.
    app.add_option(
           "--at", texts.changes,
           "Change channel CH's settings (function and the keys freq to symmetry) S seconds after the "
           "clock started, on the frame that time rounds to; repeated for more changes. The "
           "summary's changes tell where each applied")
        ->type_name("S:CH:KEY=VALUE[,...]")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->needs(handles.wave);
}

// The generator's settings from their texts; the first error names its option.
std::string WaveUsageError(const WaveTexts& texts, CliOptions& options) {
    // Waves are parsed before changes, and CheckWaveOptions then checks them together. An entry
    // that fails to parse stays in options.waves, but the error discards the whole result.
    for (const std::string& text : texts.waves) {
        TWaveOption& wave = options.waves.emplace_back();
        if (std::string error = ParseWaveOption(text, wave); !error.empty()) return error;
    }
    for (const std::string& text : texts.changes) {
        TAtOption& change = options.changes.emplace_back();
        if (std::string error = ParseAtOption(text, change); !error.empty()) return error;
    }
    return CheckWaveOptions(options.waves, options.changes);
}

// The search for the highest clean rate, with the cosine's amplitude and samples, the --wave channels or
// the --play file.
void AddFindMaxRateOptions(CLI::App& app, CliOptions& options, OptionHandles& handles) {
    // The search excludes its conflicting options in AddExclusions, after every handle exists.
    handles.findMaxRate = app.add_flag(
        "--find-max-rate", options.findMaxRate,
        "Stream the cosine (or the --wave channels, or the --play file) for a few seconds at each rate of "
        "a rising ladder, from " +
            std::to_string(session::kLadderStartHz) +
            " words/s up to the base clock, and print per rate the runs without a dry wake-up, the dry "
            "wake-ups, the closest margin, the refill p99 and the machine's own wake-up p99.9 (a sleeper "
            "at the streaming thread's priority, every 1 ms), then the highest clean rate (most runs "
            "without a dry wake-up), the one below it to use, and the machine's limit (almost-empty "
            "level / the median p99.9); ends after two unclean rates. --wave keeps its frequencies in Hz "
            "at a frame rate of the rate / the channels; --play FILE plays the file from its first frame "
            "in each run, looped, at the rate / its channels frames per second");
    auto* runs = app.add_option("--find-runs", options.findRuns,
                                "--find-max-rate: runs per rate, 1 to 100 (default 3)")
                     ->type_name("N")
                     ->transform(WholeNumber(1, 100));
    auto* seconds = app.add_option("--find-seconds", options.findSeconds,
                                   "--find-max-rate: each run's seconds, a decimal above 0 (default 3)")
                        ->type_name("T")
                        ->check(PositiveSeconds());
    auto* level = app.add_option("--almost-empty", options.almostEmptyWords,
                                 "--find-max-rate: the board's almost-empty level in words, for the "
                                 "machine's limit (default a quarter of the FIFO, the virtual board's)")
                      ->type_name("WORDS")
                      ->transform(WholeNumber(1, INT32_MAX));
    // The tuning options mean nothing without the search, so each one needs it.
    for (CLI::Option* option : {runs, seconds, level}) option->needs(handles.findMaxRate);
}

// What the option parser's own rules cannot say about the search's source.
std::string FindMaxRateUsageError(const CliOptions& options) {
    // Applies only when the search plays a file. Standard input and repeat counts are refused,
    // because each run replays one file from its start.
    if (!options.findMaxRate || options.play.empty()) return {};
    if (std::any_of(options.play.begin(), options.play.end(),
                    [](const CliOptions::PlayFile& file) { return file.path == "-"; }))
        return "--find-max-rate cannot play standard input: it plays its input again in each run, and "
               "standard input is read once";
    if (options.play.size() > 1 || options.play.front().repeat > 1)
        return "--find-max-rate plays one file, looped, in each run: give one --play FILE, without a repeat "
               "count";
    return {};
}

// What the output does when the input runs short, how it ends, and the early warning.
void AddOutputOptions(CLI::App& app, CliOptions& options, OptionHandles& handles, PlayTexts& texts) {
    // Only --on-underrun needs --play. --idle, --end and --warn-margin can also be given with the
    // cosine.
    handles.output.push_back(
        app.add_option(
               "--on-underrun", texts.onUnderrun,
               "--play: when the input runs short, continue (write what there is and count it; the "
               "default), stop (end the stream with an error, exit 1), hold (fill with the last frame) "
               "or idle (fill with the --idle codes), so that the board never runs dry")
            ->type_name("WHAT")
            ->check(CLI::IsMember({"continue", "stop", "hold", "idle"}))
            ->needs(handles.play));
    handles.output.push_back(
        app.add_option("--idle", texts.idle,
                       "The codes the outputs rest at (and --on-underrun idle fills with): one for every "
                       "channel, or one per channel from 0, 0 to 65535 (default 32768, mid-scale)")
            ->type_name("CODE[,CODE...]"));
    handles.output.push_back(
        app.add_option(
               "--end", texts.end,
               "After the last frame: rest (one word per channel 0 to 3 at its --idle code, played out "
               "before the clock stops; the default) or hold (every output keeps its last word)")
            ->type_name("HOW")
            ->check(CLI::IsMember({"rest", "hold"})));
    handles.output.push_back(
        app.add_option("--warn-margin", options.warnMarginMs,
                       "Say on stderr, at most once a second, when the FIFO came closer to empty than MS "
                       "milliseconds at a wake-up, with the margin found")
            ->type_name("MS")
            ->transform(WholeNumber(1, 3600000)));
}

// The texts of the output options as settings; a usage error's text, or empty.
std::string ApplyOutputTexts(const PlayTexts& texts, CliOptions& options) {
    // Each --play text is parsed in order, and the first bad repeat count stops the conversion.
    for (const std::string& text : texts.play) {
        CliOptions::PlayFile file;
        if (std::string usage = ParsePlayFile(text, file); !usage.empty()) return usage;
        options.play.push_back(file);
    }
    // "continue" and an empty text leave the default policy; only the other three choices change
    // it.
    if (texts.onUnderrun == "stop") options.onUnderrun = TUnderrunPolicy::Stop;
    if (texts.onUnderrun == "hold") options.onUnderrun = TUnderrunPolicy::Hold;
    if (texts.onUnderrun == "idle") options.onUnderrun = TUnderrunPolicy::Idle;
    if (!texts.idle.empty()) {
        if (std::string usage = ParseIdleCodes(texts.idle, options.idle); !usage.empty()) return usage;
    }
    // Only "hold" changes the end; "rest" and an empty text keep the default.
    if (texts.end == "hold") options.end = TOutputEnd::Hold;
    return {};
}

// The options that cannot go together, across the groups.
void AddExclusions(const OptionHandles& handles) {
    // Options without a handle are named by their text. Each excludes() call returns its option,
    // so the calls chain.
    handles.write->excludes(handles.seconds)->excludes(handles.rate)->excludes(handles.json);
    handles.list->excludes(handles.write)->excludes(handles.seconds);
    handles.play->excludes(handles.amplitude)
        ->excludes("--amplitude-code")
        ->excludes("--samples")
        ->excludes(handles.rate)
        ->excludes(handles.write)
        ->excludes(handles.list);
    handles.findMaxRate->excludes(handles.list)
        ->excludes(handles.write)
        ->excludes(handles.seconds)
        ->excludes(handles.rate)
        ->excludes(handles.frameRate);
    // The search's runs end as it decides and keep no output settings: they would be ignored.
    for (CLI::Option* output : handles.output) handles.findMaxRate->excludes(output);
}

// --wave in place of the cosine, a file and a write, checked after the parse: the help of the options it
// excludes stays as it was.
std::string WaveExclusionError(const CLI::App& app, const OptionHandles& handles) {
    // Checked after the parse rather than with excludes(), so the help of the excluded options
    // does not mention --wave. The name list is scanned in order and the first one given is
    // reported.
    if (handles.wave->count() == 0) return {};
    for (const char* name : {"--list", "--amplitude", "--amplitude-code", "--samples", "--play", "--write"}) {
        if (app.get_option(name)->count() > 0) return std::string(name) + " excludes --wave";
    }
    return {};
}

}  // namespace

// Builds the app, parses the arguments and applies the post-parse checks in order. It returns
// status 2 with the text in err on the first usage error, and otherwise returns the options with
// status 0.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CliOptions options;
    CLI::App app{
        "Streams a four-channel cosine waveform into the output FIFO of a DAC board, without a "
        "window: for scripts, test rigs and headless machines. Streams until " +
            StopRequestsHelp(),
        kProgramName};
    app.set_version_flag("--version", std::string(kProgramName) + " " + DACSTREAM_VERSION,
                         "Print the version and exit");
    app.formatter(std::make_shared<HelpFormatter>());
    // Sets a 34-character width for the option column, which HelpFormatter keeps free of Needs,
    // Excludes and choice lists.
    app.get_formatter()->column_width(34);

    OptionHandles handles;
    std::vector<std::int32_t> boards;
    std::uint32_t percent = 0;
    std::string rate, frameRate;
    AddBoardOptions(app, options, boards, handles);
    AddCosineOptions(app, options, percent, rate, handles);
    AddRunOptions(app, options, handles);
    PlayTexts texts;
    AddPlayOptions(app, options, frameRate, handles, texts);
    AddOutputOptions(app, options, handles, texts);
    WaveTexts waveTexts;
    AddWaveOptions(app, waveTexts, handles);
    AddFindMaxRateOptions(app, options, handles);
    AddExclusions(handles);

    app.footer(
        "Exit status: 0 after a stream stopped on request or played to the end of its input with no write "
        "error (and after --list, --help, "
        "--version and a --write that succeeded); 1 when a FIFO write or the interrupt wait failed, an "
        "exception ended the streaming thread or --on-underrun stop ended the stream; 2 for a "
        "usage error; 3 when the board does not exist.");

    ParsedCommandLine parsed;
    // Every usage error leaves through this lambda, which sets status 2 and returns a copy of
    // parsed with the formatted line.
    const auto usageError = [&parsed](std::string text) {
        parsed.status = 2;
        parsed.err = UsageLine(std::move(text));
        return parsed;
    };
    // CLI11's vector overload of parse takes its arguments last first, so the list is reversed
    // before the call.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out, err;
        // Help and --version are thrown as errors with exit code 0; their text goes to out and the
        // call succeeds.
        if (error.get_exit_code() == 0) {
            app.exit(error, out, err);
            parsed.out = out.str();
            parsed.version = dynamic_cast<const CLI::CallForVersion*>(&error) != nullptr;
            return parsed;
        }
        // Leftover arguments are reported in the order typed, because app.remaining() lists them
        // reversed.
        if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr)
            return usageError(ExtrasText(app.remaining(), args));
        return usageError(UsageText(error));
    }
    if (const std::string usage = WaveExclusionError(app, handles); !usage.empty()) return usageError(usage);
    if (handles.amplitude->count() > 0) options.amplitude = AmplitudeCode(percent);
    // Does nothing for an option that was not given. A value that is present but out of range
    // keeps the option's name and text for a later message. Only one of --rate and --frame-rate
    // can reach this point: --frame-rate needs --play, which excludes --rate.
    const auto takeRate = [&options](CLI::Option* option, const std::string& text, auto& into) {
        if (option->count() == 0) return;
        if (const auto value = RateValue(text)) {
            into = *value;
        } else {
            options.rateOutOfRange = CliOptions::RateOutOfRange{option->get_name(), text};
        }
    };
    takeRate(handles.rate, rate, options.sampleRate);
    takeRate(handles.frameRate, frameRate, options.frameRate);
    if (!boards.empty()) options.boards = boards;
    // The order of the checks decides which error is shown when several apply: output texts, then
    // boards, the search, --play and finally --wave.
    if (const std::string usage = ApplyOutputTexts(texts, options); !usage.empty()) return usageError(usage);
    if (const std::string usage = BoardsUsageError(options, handles.write->count() > 0); !usage.empty())
        return usageError(usage);
    if (const std::string usage = FindMaxRateUsageError(options); !usage.empty()) return usageError(usage);
    if (const std::string usage = PlayUsageError(options); !usage.empty()) return usageError(usage);
    if (const std::string usage = WaveUsageError(waveTexts, options); !usage.empty())
        return usageError(usage);
    parsed.options = options;
    return parsed;
}

}  // namespace cli
