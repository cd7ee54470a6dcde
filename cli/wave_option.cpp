/*
 * Reads the --wave and --at texts into generator settings and checks them, each function returning
 * an error text or an empty one. Split cuts a text into pieces, and Number, Whole, Frequency and
 * NumberOrPercent read each piece in full or not at all. Settings walks the key=value pairs,
 * handling seed, sweep and burst itself for --wave and giving the rest to ChangeSetting, which
 * fills a TWaveChange. ParseWaveOption applies that change to a new wave and checks it, while
 * ParseAtOption checks its change alone. Once every option is read, CheckWaveOptions and then
 * CheckWaveOptionsAt check them together.
 */
#include "cli/wave_option.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <set>

namespace cli {

namespace {

using generator::TFunction;

// Built by appending: GCC 12 at -O3 sees a false overlap in "\"" + std::string(text) + "\"".
std::string Quoted(std::string_view text) {
    std::string quoted;
    // Room for the text and both quotes up front, so the three appends need one allocation.
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

// Always gives at least one part: an empty text gives one empty part, and "a::b" gives "a", "",
// "b". Callers read parts[0] without a check on this rule.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// A finite decimal number, all of the text.
std::optional<double> Number(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be read: "1.5x" fails at the end check, an empty text fails, and "inf"
    // or "nan" fail as not finite. A leading minus is accepted; a leading plus is not.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

template <class Integer>
std::optional<Integer> Whole(std::string_view text) {
    Integer value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Values out of the type's range fail with an error from from_chars; for an unsigned type a
    // minus sign does not parse, so "-1" fails as a seed.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Hz, with k (x 1000) or M (x 10^6) after the number.
std::optional<double> Frequency(std::string_view text) {
    // One suffix only, read from the end: "12.5k" is 12500 and "1M" is 1000000, while "k" alone
    // leaves an empty number and fails.
    double scale = 1;
    if (!text.empty() && (text.back() == 'k' || text.back() == 'M')) {
        scale = text.back() == 'k' ? 1e3 : 1e6;
        text.remove_suffix(1);
    }
    const std::optional<double> value = Number(text);
    if (!value) return std::nullopt;
    return *value * scale;
}

// A number, or a percentage of whole.
std::optional<double> NumberOrPercent(std::string_view text, double whole) {
    // A trailing % takes that share of whole: "50%" of 32768 is 16384, and "25%" of 1 is 0.25.
    if (!text.empty() && text.back() == '%') {
        const std::optional<double> percent = Number(text.substr(0, text.size() - 1));
        if (!percent) return std::nullopt;
        return *percent / 100 * whole;
    }
    return Number(text);
}

// Any int, sign included; the callers check the channel range.
std::optional<int> Channel(std::string_view text) { return Whole<int>(text); }

// One key=value of the settings a change may carry; an error text, or empty.
std::string ChangeSetting(std::string_view key, std::string_view value, generator::TWaveChange& change) {
    // Builds e.g. the text: the freq "x" is not a frequency in Hz (with k or M).
    const auto bad = [&](const char* what) {
        return "the " + std::string(key) + " " + Quoted(value) + " is not " + what;
    };
    if (key == "function") {
        change.function = generator::FunctionNamed(value);
        if (!change.function)
            return "unknown function " + Quoted(value) + " (one of " + generator::FunctionNames() + ")";
    } else if (key == "freq") {
        // The parse result is stored in change and then tested, so a failed value leaves that
        // setting empty as the error returns.
        if (!(change.frequency = Frequency(value))) return bad("a frequency in Hz (with k or M)");
    } else if (key == "amp") {
        // amp and offset in codes, with percentages taken of 32768.
        if (!(change.amplitude = NumberOrPercent(value, 32768)))
            return bad("a number of codes or a percentage");
    } else if (key == "offset") {
        if (!(change.offset = NumberOrPercent(value, 32768))) return bad("a number of codes or a percentage");
    } else if (key == "phase") {
        if (!(change.phase = Number(value))) return bad("a number of degrees");
    } else if (key == "duty") {
        if (!(change.duty = NumberOrPercent(value, 1))) return bad("a number from 0 to 1 or a percentage");
    } else if (key == "symmetry") {
        if (!(change.symmetry = NumberOrPercent(value, 1)))
            return bad("a number from 0 to 1 or a percentage");
    } else {
        return "unknown key " + Quoted(key);
    }
    return {};
}

// The key=value pairs after the head of an option, into change, and for --wave the keys of its own.
std::string Settings(const std::vector<std::string_view>& pairs, generator::TWaveChange& change,
                     generator::TWave* wave) {
    // The keys seen are views into the option's text, so they stay valid for the loop. The first
    // bad pair ends the walk, leaving any earlier pairs already written to change and wave.
    std::set<std::string_view> seen;
    for (const std::string_view pair : pairs) {
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) return Quoted(pair) + " is not key=value";
        const std::string_view key = pair.substr(0, equals), value = pair.substr(equals + 1);
        // A repeated key is refused before its value is read.
        if (!seen.insert(key).second) return "the key " + Quoted(key) + " is given twice";
        // For --wave the function comes from the head of the option, so a function key is refused;
        // for --at (no wave) seed, sweep and burst fall through to ChangeSetting, which reports
        // them as unknown keys.
        if (wave != nullptr && key == "function") return "unknown key " + Quoted(key);
        if (wave != nullptr && key == "seed") {
            const auto seed = Whole<std::uint64_t>(value);
            if (!seed) return "the seed " + Quoted(value) + " is not a whole number from 0 to 2^64 - 1";
            wave->seed = *seed;
        } else if (wave != nullptr && key == "sweep") {
            // "20k:2:log" is a sweep to 20000 Hz over 2 s on a log scale and "20k:2" a linear one;
            // "20k" alone lacks the seconds, and a fourth part or a third other than log fails.
            const std::vector<std::string_view> parts = Split(value, ':');
            const std::optional<double> to = Frequency(parts[0]);
            const std::optional<double> seconds = parts.size() > 1 ? Number(parts[1]) : std::nullopt;
            const bool log = parts.size() == 3 && parts[2] == "log";
            if (!to || !seconds || parts.size() > 3 || (parts.size() == 3 && !log))
                return "the sweep " + Quoted(value) + " is not F1:SECONDS or F1:SECONDS:log";
            wave->sweep = generator::TSweep{*to, *seconds, log};
        } else if (wave != nullptr && key == "burst") {
            // Exactly two parts: "10:0.5" is 10 cycles every 0.5 s, while "10" or "10:0.5:x" have
            // no period and fail.
            const std::vector<std::string_view> parts = Split(value, ':');
            const auto cycles = Whole<std::uint64_t>(parts[0]);
            const std::optional<double> period = parts.size() == 2 ? Number(parts[1]) : std::nullopt;
            if (!cycles || !period) return "the burst " + Quoted(value) + " is not CYCLES:PERIOD_S";
            wave->burst = generator::TBurst{*cycles, *period};
        } else if (std::string problem = ChangeSetting(key, value, change); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

}  // namespace

// Fails at the first problem found, each prefixed with the option and its text. The channel must
// be from 0 to one below kMaxChannels. The piece after the colon up to the first comma names the
// function; the pairs after it are collected into a change, applied to the new wave with Changed,
// and the result checked by WaveProblem. out is written only after every check passes.
std::string ParseWaveOption(std::string_view text, TWaveOption& out) {
    const auto error = [&](const std::string& problem) { return "--wave " + Quoted(text) + ": " + problem; };
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return error("not CH:FUNCTION[,key=value...]");
    const std::optional<int> channel = Channel(text.substr(0, colon));
    if (!channel || *channel < 0 || *channel >= generator::kMaxChannels)
        return error("the channel " + Quoted(text.substr(0, colon)) + " is not one of 0 to 3");
    std::vector<std::string_view> parts = Split(text.substr(colon + 1), ',');
    const std::optional<TFunction> function = generator::FunctionNamed(parts[0]);
    if (!function)
        return error("unknown function " + Quoted(parts[0]) + " (one of " + generator::FunctionNames() + ")");
    // Without the head, only the key=value pairs are left for Settings.
    parts.erase(parts.begin());
    generator::TWave wave;
    wave.channel = *channel;
    wave.function = *function;
    generator::TWaveChange settings;
    if (std::string problem = Settings(parts, settings, &wave); !problem.empty()) return error(problem);
    wave = generator::Changed(std::move(wave), settings);
    if (std::string problem = generator::WaveProblem(wave); !problem.empty()) return error(problem);
    out = {std::move(wave), std::string(text)};
    return {};
}

// Needs two colons: with no first colon the second search is skipped and both positions stay npos.
// E.g. "2.5:0:freq=2k" is a change at 2.5 s on channel 0 to 2000 Hz. A time of 0 is accepted; a
// negative one is not.
std::string ParseAtOption(std::string_view text, TAtOption& out) {
    const auto error = [&](const std::string& problem) { return "--at " + Quoted(text) + ": " + problem; };
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos) return error("not SECONDS:CH:key=value[,key=value...]");
    const std::optional<double> seconds = Number(text.substr(0, first));
    if (!seconds) return error("the time " + Quoted(text.substr(0, first)) + " is not a number of seconds");
    if (*seconds < 0)
        return error("the time " + generator::NumberText(*seconds) + " s is before the clock started");
    const std::optional<int> channel = Channel(text.substr(first + 1, second - first - 1));
    if (!channel || *channel < 0 || *channel >= generator::kMaxChannels)
        return error("the channel " + Quoted(text.substr(first + 1, second - first - 1)) +
                     " is not one of 0 to 3");
    generator::TWaveChange change;
    if (std::string problem = Settings(Split(text.substr(second + 1), ','), change, nullptr);
        !problem.empty())
        return error(problem);
    // The ranges that need no other setting; those that do come with CheckWaveOptions.
    generator::TWave probe;
    // The change applied to a default wave, so the check looks at the ranges of the keys given and
    // leaves those that depend on the channel's own wave for CheckWaveOptions.
    probe = generator::Changed(probe, change);
    probe.arbitrary.push_back(0);
    if (std::string problem = generator::WaveProblem(probe); !problem.empty()) return error(problem);
    out = {*seconds, *channel, change, std::string(text)};
    return {};
}

// The first problem in option order is returned: a channel given by two --wave options, then an
// --at for a channel with no --wave.
std::string CheckWaveOptions(const std::vector<TWaveOption>& waves, const std::vector<TAtOption>& changes) {
    std::set<int> channels;
    for (const TWaveOption& option : waves)
        if (!channels.insert(option.wave.channel).second)
            return "--wave " + Quoted(option.text) + ": channel " + std::to_string(option.wave.channel) +
                   " is given twice";
    for (const TAtOption& option : changes) {
        if (!channels.contains(option.channel))
            return "--at " + Quoted(option.text) + ": channel " + std::to_string(option.channel) +
                   " is not generated (no --wave " + std::to_string(option.channel) + ":...)";
        for (const TWaveOption& wave : waves) {
            if (wave.wave.channel != option.channel) continue;
            // Each change is checked applied to its channel's wave, which catches a value that is
            // only out of range together with that wave's other settings.
            if (std::string problem = generator::WaveProblem(generator::Changed(wave.wave, option.change));
                !problem.empty())
                return "--at " + Quoted(option.text) + ": " + problem;
        }
    }
    return {};
}

std::string CheckWaveOptionsAt(const std::vector<TWaveOption>& waves, const std::vector<TAtOption>& changes,
                               long double frameRate) {
    // Run first, so the loops below can rely on each --at having exactly one --wave of its
    // channel.
    if (std::string problem = CheckWaveOptions(waves, changes); !problem.empty()) return problem;
    for (const TWaveOption& option : waves)
        if (std::string problem = generator::WaveProblemAt(option.wave, frameRate); !problem.empty())
            return "--wave " + Quoted(option.text) + ": " + problem;
    // As in CheckWaveOptions, each --at is checked applied to its channel's --wave alone.
    for (const TAtOption& option : changes)
        for (const TWaveOption& wave : waves)
            if (wave.wave.channel == option.channel)
                if (std::string problem =
                        generator::WaveProblemAt(generator::Changed(wave.wave, option.change), frameRate);
                    !problem.empty())
                    return "--at " + Quoted(option.text) + ": " + problem;
    return {};
}

}  // namespace cli
