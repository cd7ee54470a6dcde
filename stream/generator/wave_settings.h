// One generated channel's settings, as a front end gives them, and a change of some of them while the
// stream runs. Plain values: the generator derives its phase steps and thresholds from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace generator {

enum class TFunction : std::uint8_t { Sine, Square, Triangle, Ramp, Pulse, Dc, Noise, Arbitrary };

// The names a front end gives the functions: "sine", "square", ...
std::string_view FunctionName(TFunction function) noexcept;
std::optional<TFunction> FunctionNamed(std::string_view name) noexcept;
// The names in order, comma-separated, for error texts.
std::string FunctionNames();

// From frequency to toHz over seconds, linearly or logarithmically, then again from frequency.
struct TSweep {
    double toHz = 0;
    double seconds = 0;
    bool log = false;
};

// cycles whole cycles from the start phase, then the idle level (the offset), in each period.
struct TBurst {
    std::uint64_t cycles = 1;
    double periodS = 0;
};

inline constexpr int kMaxChannels = 4;
// The amplitude is a peak in codes, at most half the code range; the offset moves mid-scale.
inline constexpr double kMaxAmplitude = 32768;
inline constexpr double kMinOffset = -32768, kMaxOffset = 32767;
// The longest arbitrary period, in samples.
inline constexpr std::size_t kMaxArbitraryLength = std::size_t{1} << 24;

struct TWave {
    int channel = 0;  // the board channel, 0 to 3
    TFunction function = TFunction::Sine;
    double frequency = 1000;   // Hz
    double amplitude = 16384;  // peak, in codes
    double offset = 0;         // codes from mid-scale
    double phase = 0;          // degrees
    double duty = 0.5;         // square and pulse: the share of the period that is high
    // Triangle and ramp: the share of the period that rises; unset, 0.5 for a triangle and 1 for a ramp.
    std::optional<double> symmetry;
    std::uint64_t seed = 0;  // noise
    std::optional<TSweep> sweep;
    std::optional<TBurst> burst;
    std::vector<std::int16_t> arbitrary;  // one period, for the arbitrary function
};

// The symmetry a triangle or ramp runs with.
inline double SymmetryOf(TFunction function, const std::optional<double>& symmetry) {
    return symmetry.value_or(function == TFunction::Ramp ? 1.0 : 0.5);
}

// The settings that may change while the stream runs; the ones set change together, on one frame.
struct TWaveChange {
    std::optional<TFunction> function{};
    std::optional<double> frequency{};
    std::optional<double> amplitude{};
    std::optional<double> offset{};
    std::optional<double> phase{};
    std::optional<double> duty{};
    std::optional<double> symmetry{};

    bool Empty() const noexcept {
        return !function && !frequency && !amplitude && !offset && !phase && !duty && !symmetry;
    }
};

// The shortest text that reads back as the same double, for the texts of the checks.
std::string NumberText(double value);

// The wave with the change's settings in place.
TWave Changed(TWave wave, const TWaveChange& change);

// The checks that need no frame rate, of everything but the channel: an empty text if the wave is sound, else
// what is wrong with it, naming the setting ("duty 1.5 is outside 0 to 1").
std::string WaveProblem(const TWave& wave);
// The checks that need the frame rate F: every frequency at most F / 2, a sweep and a burst period of at
// least one frame.
std::string WaveProblemAt(const TWave& wave, long double frameRate);
// A set of channels: 1 to 4 waves, each channel 0 to 3 at most once, each wave sound.
std::string WavesProblem(const std::vector<TWave>& waves);

}  // namespace generator
