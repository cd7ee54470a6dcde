// What the SCPI server drives: one board's stream with a waveform generator on each of its four channels.
// The server keeps the instrument's settings in volts and hertz as its clients sent them; the backend gets
// them in the generator's terms (codes, fractions) and runs the board. Every call comes from the server's
// one thread; none may wait for a client.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scpi {

inline constexpr int kChannels = 4;

enum class Waveform { kSine, kSquare, kTriangle, kRamp, kPulse, kNoise, kDc, kArbitrary };
enum class SweepSpacing { kLinear, kLogarithmic };

struct Sweep {
    bool on = false;
    double startHz = 100;
    double stopHz = 1000;
    double seconds = 1;
    SweepSpacing spacing = SweepSpacing::kLinear;
    bool operator==(const Sweep&) const = default;
};

struct Burst {
    bool on = false;
    std::uint64_t cycles = 1;
    double periodSeconds = 0.01;
    bool operator==(const Burst&) const = default;
};

// One channel as the generator takes it.
struct ChannelSettings {
    Waveform function = Waveform::kSine;
    double frequencyHz = 1000;
    double amplitudeCode = 0;  // peak, 0 to 32768
    double offsetCode = 0;     // from mid-scale, -32768 to 32767
    double phaseDeg = 0;
    double duty = 0.5;      // square and pulse, 0 to 1
    double symmetry = 0.5;  // triangle and ramp, 0 to 1
    std::uint64_t seed = 0;
    Sweep sweep;
    Burst burst;
    // The arbitrary period (int16 samples), shared so that a batch never copies it; null if none was sent.
    std::shared_ptr<const std::vector<std::int16_t>> arbitrary;
    bool operator==(const ChannelSettings&) const = default;
};

// The changes of one program message, to land together: on one frame for a running stream, on the first
// frame for one that starts. The backend applies them in this order: outputs switched off (the last off
// runs the stop sequence), the word rate, the channels' settings, outputs switched on (the first on runs
// the start sequence and returns once the board's clock runs). A channel whose output is off is held at
// mid-scale while its phase runs on from the stream's start.
struct InstrumentBatch {
    std::array<std::optional<ChannelSettings>, kChannels> channels;  // the whole new settings of a channel
    std::array<std::optional<bool>, kChannels> outputs;              // outputs switched on or off
    std::optional<double> wordRate;                                  // words per second, as fitted
    bool Empty() const;
};

struct BoardIdentity {
    std::string name;
    std::int32_t index = 0;
    double baseClockHz = 0;      // the highest word rate
    double defaultWordRate = 0;  // what *RST sets
};

// The figures of the live stream, or of the last one if none runs.
struct StreamFigures {
    bool streamed = false;          // a stream has run since the server started
    std::uint64_t marginWords = 0;  // closest to empty since the output went on
    double marginMicroseconds = 0;
    std::optional<double> measuredRate;  // words per second, once measured
    std::uint64_t wordsWritten = 0;
    std::uint64_t underruns = 0;  // counted since the server started
};

// A failure of the stream that no command caused, for every connection's error queue.
struct DeviceEvent {
    enum class Kind { kFifoWriteFailed, kInterruptWaitFailed, kStreamingThreadException };
    Kind kind = Kind::kFifoWriteFailed;
    std::string text;            // as dacstream-cli prints it
    bool streamStopped = false;  // every output is off after it
};

class Instrument {
  public:
    virtual ~Instrument() = default;

    virtual BoardIdentity Identity() const = 0;
    // The word rate the board would clock for a request, none if it cannot.
    virtual std::optional<double> FitWordRate(double requested) const = 0;
    // Applies the whole batch, or nothing and says why.
    virtual std::optional<std::string> Apply(const InstrumentBatch& batch) = 0;
    virtual StreamFigures Figures() const = 0;
    // The summary of the live or last stream as dacstream-cli --json prints it (one line); none before any.
    virtual std::optional<std::string> SummaryJson() const = 0;
    virtual std::string DriverPath() const = 0;
    // The failures since the last call, oldest first.
    virtual std::vector<DeviceEvent> TakeEvents() = 0;
};

}  // namespace scpi
