/*
 * Gives the generator's channel settings their text forms and checks them. The names table maps
 * each TFunction to its front-end name by enumerator order, and FunctionNamed does the reverse
 * lookup. Changed lays a run-time change over a copy of a wave. WaveProblem runs the checks that
 * need no frame rate, in a fixed order, and returns the first failure's text. WaveProblemAt adds
 * the frame-rate checks and WavesProblem checks a whole set of channels. Every check returns an
 * empty string when nothing is wrong.
 */
#include "stream/generator/wave_settings.h"

#include <array>
#include <charconv>
#include <cmath>
#include <set>

#include "stream/generator/wave_definition.h"

namespace generator {

namespace {

// The order must match TFunction's enumerators: FunctionName indexes this table by the enum value,
// and FunctionNamed casts the index back to the enum.
constexpr std::array<std::string_view, 8> kNames = {"sine",  "square", "triangle", "ramp",
                                                    "pulse", "dc",     "noise",    "arbitrary"};

std::string Number(double value) { return NumberText(value); }

// Outside("duty", 1.5, "0 to 1") gives "duty 1.5 is outside 0 to 1".
std::string Outside(const char* what, double value, const char* range) {
    return std::string(what) + " " + Number(value) + " is outside " + range;
}

// Both ends are inclusive. NaN fails both comparisons, so it is reported as outside, and that is
// why amplitude, offset and duty need no separate finiteness check.
bool Within(double value, double low, double high) { return value >= low && value <= high; }

}  // namespace

std::string NumberText(double value) {
    // Shortest digits that read back the same; plain decimals where people write them so (30000000 Hz,
    // not 3e+07 Hz), exponents only for the very large and very small.
    char text[64];
    const double magnitude = std::fabs(value);
    // Zero counts as plain, so it prints "0". Infinity and NaN fail the upper test (NaN fails
    // every comparison) and take the general format, which prints "inf" or "nan". 1e-5 prints as
    // "1e-05", while 30000000 stays "30000000".
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e15);
    const auto end = plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr
                           : std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string_view FunctionName(TFunction function) noexcept {
    // The function must be one of the eight enumerators, because the index is not checked here;
    // WaveProblem tests this first.
    return kNames[static_cast<std::size_t>(function)];
}

// A linear, case-sensitive search over the eight names; "Sine" or an unknown name gives nullopt.
std::optional<TFunction> FunctionNamed(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<TFunction>(i);
    return std::nullopt;
}

// Gives "sine, square, triangle, ramp, pulse, dc, noise, arbitrary"; the separator goes before
// every name but the first.
std::string FunctionNames() {
    std::string names;
    for (const std::string_view name : kNames) {
        if (!names.empty()) names += ", ";
        names += name;
    }
    return names;
}

// The wave is taken by value, so the result is an edited copy. Fields left unset in the change
// keep their values, and channel, seed, sweep, burst and the arbitrary period are never touched.
TWave Changed(TWave wave, const TWaveChange& change) {
    if (change.function) wave.function = *change.function;
    if (change.frequency) wave.frequency = *change.frequency;
    if (change.amplitude) wave.amplitude = *change.amplitude;
    if (change.offset) wave.offset = *change.offset;
    if (change.phase) wave.phase = *change.phase;
    if (change.duty) wave.duty = *change.duty;
    if (change.symmetry) wave.symmetry = *change.symmetry;
    return wave;
}

// When several settings are wrong, the order of these checks decides which one is named.
std::string WaveProblem(const TWave& wave) {
    // Catches enum values made by casting an integer outside the eight functions.
    if (static_cast<std::size_t>(wave.function) >= kNames.size()) return "the function is unknown";
    if (!std::isfinite(wave.frequency) || wave.frequency < 0)
        return "frequency " + Number(wave.frequency) + " Hz is not a frequency of 0 Hz or more";
    // The ranges in the texts are written out by hand and match kMaxAmplitude, kMinOffset and
    // kMaxOffset.
    if (!Within(wave.amplitude, 0, kMaxAmplitude)) return Outside("amplitude", wave.amplitude, "0 to 32768");
    if (!Within(wave.offset, kMinOffset, kMaxOffset))
        return Outside("offset", wave.offset, "-32768 to 32767");
    // Any finite phase is accepted; no range of degrees is enforced.
    if (!std::isfinite(wave.phase)) return "phase " + Number(wave.phase) + " is not a number of degrees";
    if (!Within(wave.duty, 0, 1)) return Outside("duty", wave.duty, "0 to 1");
    // An unset symmetry passes, and SymmetryOf supplies 0.5 or 1 for it.
    if (wave.symmetry && !Within(*wave.symmetry, 0, 1)) return Outside("symmetry", *wave.symmetry, "0 to 1");
    // The period is checked only for the arbitrary function, at 1 to 16777216 samples; other
    // functions ignore its contents.
    if (wave.function == TFunction::Arbitrary &&
        (wave.arbitrary.empty() || wave.arbitrary.size() > kMaxArbitraryLength))
        return "the arbitrary function needs a period of 1 to " + std::to_string(kMaxArbitraryLength) +
               " samples, not " + std::to_string(wave.arbitrary.size());
    if (wave.sweep && wave.burst) return "a sweep and a burst exclude each other";
    if (wave.sweep) {
        const TSweep& sweep = *wave.sweep;
        if (!std::isfinite(sweep.toHz) || sweep.toHz < 0)
            return "sweep frequency " + Number(sweep.toHz) + " Hz is not a frequency of 0 Hz or more";
        if (!std::isfinite(sweep.seconds) || sweep.seconds <= 0)
            return "sweep time " + Number(sweep.seconds) + " s is not a time above 0 s";
        // Only a logarithmic sweep needs both ends above 0 Hz; a linear sweep may start or end at
        // 0 Hz.
        if (sweep.log && (wave.frequency <= 0 || sweep.toHz <= 0))
            return "a logarithmic sweep needs frequencies above 0 Hz, not " + Number(wave.frequency) +
                   " Hz to " + Number(sweep.toHz) + " Hz";
    }
    if (wave.burst) {
        // cycles is unsigned, so only 0 fails here.
        if (wave.burst->cycles < 1) return "a burst needs at least 1 cycle";
        if (!std::isfinite(wave.burst->periodS) || wave.burst->periodS <= 0)
            return "burst period " + Number(wave.burst->periodS) + " s is not a time above 0 s";
    }
    return {};
}

std::string WaveProblemAt(const TWave& wave, long double frameRate) {
    if (std::string problem = WaveProblem(wave); !problem.empty()) return problem;
    // Written as !(frameRate > 0) so that NaN fails as well.
    if (!(frameRate > 0) || !std::isfinite(frameRate)) return "the frame rate is not a rate above 0";
    // At 48000 frames per second the limit is 24000 Hz; a frequency of exactly 24000 Hz passes.
    const long double nyquist = frameRate / 2;
    const std::string limit =
        " Hz is above half the frame rate (" + Number(static_cast<double>(nyquist)) + " Hz)";
    if (wave.frequency > nyquist) return "frequency " + Number(wave.frequency) + limit;
    // Periods in frames must be at least one frame and count in 63 bits.
    const auto frames = [&](double seconds) { return std::nearbyintl(seconds * frameRate); };
    if (wave.sweep) {
        if (wave.sweep->toHz > nyquist) return "sweep frequency " + Number(wave.sweep->toHz) + limit;
        const long double n = frames(wave.sweep->seconds);
        // A 1e-5 s sweep at 48000 frames per second is 0.48 frames, which rounds to 0 and is
        // refused. The upper bound keeps the count within 63 bits.
        if (n < 1 || n >= 0x1p63L)
            return "sweep time " + Number(wave.sweep->seconds) + " s is not 1 to 2^63 frames";
    }
    if (wave.burst) {
        const long double m = frames(wave.burst->periodS);
        if (m < 1 || m >= 0x1p63L)
            return "burst period " + Number(wave.burst->periodS) + " s is not 1 to 2^63 frames";
    }
    return {};
}

std::string WavesProblem(const std::vector<TWave>& waves) {
    // Zero waves, or more than kMaxChannels of them, are refused before any wave is looked at.
    if (waves.empty() || waves.size() > static_cast<std::size_t>(kMaxChannels))
        return "1 to 4 channels are generated, not " + std::to_string(waves.size());
    std::set<int> channels;
    for (const TWave& wave : waves) {
        if (wave.channel < 0 || wave.channel >= kMaxChannels)
            return "channel " + std::to_string(wave.channel) + " is outside 0 to 3";
        // The channel range is checked before the wave's own settings, and duplicates only after
        // them. A duplicate whose settings are also wrong is therefore reported for its settings.
        if (std::string problem = WaveProblem(wave); !problem.empty())
            return "channel " + std::to_string(wave.channel) + ": " + problem;
        // insert's second member is false when the channel is already present: two waves on
        // channel 2 give "channel 2 is given twice".
        if (!channels.insert(wave.channel).second)
            return "channel " + std::to_string(wave.channel) + " is given twice";
    }
    return {};
}

}  // namespace generator
