// The instrument's commands: outputs, each channel's generator, the word rate, the arbitrary period and
// the figures of the running stream. Settings go into the message's staged copy, range-checked against
// it (a frequency against the staged rate), and reach the backend together at the message's end.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "scpi/command_rows.h"
#include "scpi/parameter_values.h"

namespace scpi {
namespace {

// Marks an Error returned by CountParameters or a converter as one that ends the handler.
bool Failed(const Error& error) { return error.code != ErrorCode::kNoError; }

// Find has already checked the suffix to be 1 to 4, so the index is 0 to 3; rows without '#' run
// with suffix 1, which is channel index 0.
ChannelState& StagedChannel(CommandContext& context) { return context.staged.channels[context.Channel()]; }

// A setting's parameter, or the limit a query names: FREQuency? MAXimum.
Error QueryLimit(CommandContext& context, const Limits& limits, bool& named, double& value) {
    // A query takes zero or one parameter.
    if (Error error = CountParameters(*context.unit, 0, 1); Failed(error)) return error;
    // With no parameter, value keeps what the caller put in it, the staged setting.
    named = context.unit->parameters.size() == 1;
    // With one, ToLimitName replaces value with the limit it names from limits, or fails.
    if (named) return ToLimitName(context.Argument(0), limits, value);
    return Error{};
}

Limits FrequencyLimits(const CommandContext& context, double def) {
    // The limit comes from the frame rate staged so far, so FREQ is checked against an SRATe sent
    // earlier in the same message.
    return Limits{0, context.staged.FrameRate() / 2, def};
}

// A real-valued setting of a channel.
struct NumberSetting {
    // Passed to ToNumber with each value.
    std::string_view name;
    Unit unit;
    // Returns a reference into a staged channel, so one accessor serves both the setter and the
    // query.
    double& (*field)(ChannelState&);
    // Computed on each call from the context, because the frequency and voltage limits depend on
    // the staged rate and the service's range.
    Limits (*limits)(const CommandContext&);
};

// The setting is a template argument, so each instantiation is a plain function that fits
// CommandHandler with no captured state.
template <const NumberSetting& kSetting>
Error SetNumber(CommandContext& context) {
    // Exactly one parameter; the staged field is written only after ToNumber accepts the value
    // within limits, so a rejected value leaves the field unchanged.
    if (Error error = CountParameters(*context.unit, 1, 1); Failed(error)) return error;
    double value = 0;
    if (Error error =
            ToNumber(context.Argument(0), kSetting.unit, kSetting.limits(context), kSetting.name, value);
        Failed(error))
        return error;
    kSetting.field(StagedChannel(context)) = value;
    return Error{};
}

template <const NumberSetting& kSetting>
Error QueryNumber(CommandContext& context) {
    bool named = false;
    // Starts from the staged value, so FREQ 200;FREQ? answers 200 before anything has reached the
    // backend.
    double value = kSetting.field(StagedChannel(context));
    if (Error error = QueryLimit(context, kSetting.limits(context), named, value); Failed(error))
        return error;
    context.Answer(FormatNumber(value));
    return Error{};
}

constexpr NumberSetting kFrequency{
    "FREQuency", Unit::kHertz, [](ChannelState& c) -> double& { return c.frequencyHz; },
    [](const CommandContext& context) { return FrequencyLimits(context, ChannelState{}.frequencyHz); }};
constexpr NumberSetting kAmplitude{"VOLTage", Unit::kVolt,
                                   [](ChannelState& c) -> double& { return c.amplitudeVpp; },
                                   [](const CommandContext& context) {
                                       const VoltRange& range = context.service.range();
                                       // Up to the range's full span, defaulting to half: a MaxVpp
                                       // of 10 gives 0 to 10 with DEFault 5.
                                       return Limits{0, range.MaxVpp(), range.MaxVpp() / 2};
                                   }};
constexpr NumberSetting kOffset{"VOLTage:OFFSet", Unit::kVolt,
                                [](ChannelState& c) -> double& { return c.offsetVolts; },
                                [](const CommandContext& context) {
                                    const VoltRange& range = context.service.range();
                                    // Bounded by the range's offset limits, with the range's
                                    // middle, 0, as the default.
                                    return Limits{range.MinOffset(), range.MaxOffset(), 0};
                                }};
constexpr NumberSetting kPhase{"PHASe", Unit::kDegree, [](ChannelState& c) -> double& { return c.phaseDeg; },
                               [](const CommandContext&) {
                                   // One turn either way; the limits ignore the context.
                                   return Limits{-360, 360, 0};
                               }};
constexpr NumberSetting kSquareDuty{"FUNCtion:SQUare:DCYCle", Unit::kPercent,
                                    [](ChannelState& c) -> double& { return c.squareDutyPct; },
                                    [](const CommandContext&) {
                                        // Square and pulse keep separate duty fields, so switching
                                        // FUNCtion between them keeps each one's duty.
                                        return Limits{0, 100, 50};
                                    }};
constexpr NumberSetting kPulseDuty{"FUNCtion:PULSe:DCYCle", Unit::kPercent,
                                   [](ChannelState& c) -> double& { return c.pulseDutyPct; },
                                   [](const CommandContext&) {
                                       return Limits{0, 100, 50};
                                   }};
constexpr NumberSetting kRampSymmetry{"FUNCtion:RAMP:SYMMetry", Unit::kPercent,
                                      [](ChannelState& c) -> double& { return c.rampSymmetryPct; },
                                      [](const CommandContext&) {
                                          // Defaults to 100, a ramp that rises over its whole
                                          // period.
                                          return Limits{0, 100, 100};
                                      }};
constexpr NumberSetting kSweepStart{
    "FREQuency:STARt", Unit::kHertz, [](ChannelState& c) -> double& { return c.sweep.startHz; },
    [](const CommandContext& context) { return FrequencyLimits(context, Sweep{}.startHz); }};
constexpr NumberSetting kSweepStop{
    "FREQuency:STOP", Unit::kHertz, [](ChannelState& c) -> double& { return c.sweep.stopHz; },
    [](const CommandContext& context) { return FrequencyLimits(context, Sweep{}.stopHz); }};
constexpr NumberSetting kSweepTime{"SWEep:TIME", Unit::kSecond,
                                   [](ChannelState& c) -> double& { return c.sweep.seconds; },
                                   [](const CommandContext&) {
                                       // From 1 ms to 86400 s, one day.
                                       return Limits{1e-3, 86400, Sweep{}.seconds};
                                   }};
constexpr NumberSetting kBurstPeriod{"BURSt:INTernal:PERiod", Unit::kSecond,
                                     [](ChannelState& c) -> double& { return c.burst.periodSeconds; },
                                     [](const CommandContext&) {
                                         // From 1 µs to one day, defaulting to Burst's 0.01 s.
                                         return Limits{1e-6, 86400, Burst{}.periodSeconds};
                                     }};

// An integer setting of a channel.
struct IntegerSetting {
    std::string_view name;
    // min and max bound the accepted value and go to ToUnsigned with name.
    std::uint64_t min;
    std::uint64_t max;
    std::uint64_t& (*field)(ChannelState&);
};

template <const IntegerSetting& kSetting>
Error SetInteger(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 1, 1); Failed(error)) return error;
    std::uint64_t value = 0;
    // A value outside min to max is refused and the staged field stays as it was.
    if (Error error = ToUnsigned(context.Argument(0), kSetting.min, kSetting.max, kSetting.name, value);
        Failed(error))
        return error;
    kSetting.field(StagedChannel(context)) = value;
    return Error{};
}

template <const IntegerSetting& kSetting>
Error QueryInteger(CommandContext& context) {
    // Integer queries accept no limit name, unlike the real-valued ones: any parameter is an
    // error.
    if (Error error = CountParameters(*context.unit, 0, 0); Failed(error)) return error;
    context.Answer(std::to_string(kSetting.field(StagedChannel(context))));
    return Error{};
}

// The whole uint64 range, so every unsigned value is a valid seed.
constexpr IntegerSetting kSeed{"FUNCtion:NOISe:SEED", 0, std::numeric_limits<std::uint64_t>::max(),
                               [](ChannelState& c) -> std::uint64_t& { return c.seed; }};
// At least one cycle per burst, at most one billion.
constexpr IntegerSetting kBurstCycles{"BURSt:NCYCles", 1, 1'000'000'000,
                                      [](ChannelState& c) -> std::uint64_t& { return c.burst.cycles; }};

// An on/off setting of a channel.
struct SwitchSetting {
    // Takes the whole state and the channel, because the output switch lives in
    // InstrumentState::outputs and not in a channel's settings.
    bool& (*field)(InstrumentState&, int channel);
};

template <const SwitchSetting& kSetting>
Error SetSwitch(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 1, 1); Failed(error)) return error;
    bool value = false;
    if (Error error = ToBoolean(context.Argument(0), value); Failed(error)) return error;
    // Only the staged copy changes; the output starts or stops when the message flushes.
    kSetting.field(context.staged, context.Channel()) = value;
    return Error{};
}

template <const SwitchSetting& kSetting>
Error QuerySwitch(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 0, 0); Failed(error)) return error;
    // Answered as 1 or 0, never as ON or OFF.
    context.Answer(kSetting.field(context.staged, context.Channel()) ? "1" : "0");
    return Error{};
}

constexpr SwitchSetting kOutput{[](InstrumentState& s, int n) -> bool& { return s.outputs[n]; }};
constexpr SwitchSetting kSweepOn{[](InstrumentState& s, int n) -> bool& { return s.channels[n].sweep.on; }};
constexpr SwitchSetting kBurstOn{[](InstrumentState& s, int n) -> bool& { return s.channels[n].burst.on; }};

// In the order of Waveform.
constexpr Choice kFunctionChoices[] = {{"SINusoid"}, {"SQUare"}, {"TRIangle"}, {"RAMP"},
                                       {"PULSe"},    {"NOISe"},  {"DC"},       {"ARBitrary"}};

Error SetFunction(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 1, 1); Failed(error)) return error;
    std::size_t index = 0;
    if (Error error = ToChoice(context.Argument(0), kFunctionChoices, index); Failed(error)) return error;
    // The index is cast straight to Waveform, which holds only while kFunctionChoices keeps
    // Waveform's order.
    StagedChannel(context).function = static_cast<Waveform>(index);
    return Error{};
}

Error QueryFunction(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 0, 0); Failed(error)) return error;
    // Answers the choice's short form, such as SQU after FUNC SQUARE.
    context.Answer(kFunctionChoices[static_cast<std::size_t>(StagedChannel(context).function)].ShortForm());
    return Error{};
}

// Index 0 and 1 of each table are what the setters below map to.
constexpr Choice kSpacings[] = {{"LINear"}, {"LOGarithmic"}};
constexpr Choice kByteOrders[] = {{"NORMal"}, {"SWAPped"}};

Error SetSweepSpacing(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 1, 1); Failed(error)) return error;
    std::size_t index = 0;
    if (Error error = ToChoice(context.Argument(0), kSpacings, index); Failed(error)) return error;
    StagedChannel(context).sweep.spacing = index == 0 ? SweepSpacing::kLinear : SweepSpacing::kLogarithmic;
    return Error{};
}

Error QuerySweepSpacing(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 0, 0); Failed(error)) return error;
    // Fixed short forms that must match kSpacings.
    context.Answer(StagedChannel(context).sweep.spacing == SweepSpacing::kLinear ? "LIN" : "LOG");
    return Error{};
}

Error SetArbitrary(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 1, 1); Failed(error)) return error;
    const Parameter& parameter = context.Argument(0);
    // Only a block parameter is accepted; a number or a string is a data type error.
    if (parameter.kind != ParameterKind::kBlock)
        return Error{ErrorCode::kDataTypeError, "a block of int16 samples expected"};
    const std::string_view bytes = parameter.block;
    // Each sample is two bytes, so a block of 7 bytes is refused before any buffer is taken.
    if (bytes.size() % 2 != 0)
        return Error{ErrorCode::kBlockDataError,
                     "a block of " + std::to_string(bytes.size()) + " bytes is not whole samples"};
    // An empty block is refused as well, so this handler never stages a period of no samples.
    if (bytes.empty()) return Error{ErrorCode::kIllegalParameterValue, "an arbitrary period of no samples"};
    // An owning pointer to bytes.size()/2 samples, moved into the staged channel once filled.
    auto samples = context.service.PeriodBuffer(bytes.size() / 2);
    // Copied as they are where the block's order is the machine's, else byte by byte.
    const bool mostSignificantFirst = context.connection.byteOrder == ByteOrder::kNormal;
    // A straight copy where the connection's order equals the host's: NORMal on a big-endian host,
    // or SWAPped on a little-endian one.
    if (mostSignificantFirst == (std::endian::native == std::endian::big)) {
        std::memcpy(samples->data(), bytes.data(), bytes.size());
    } else {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        for (std::size_t i = 0; i < samples->size(); ++i) {
            const unsigned first = data[2 * i];
            const unsigned second = data[2 * i + 1];
            // Bytes 0x12 then 0x34 give 0x1234 under NORMal and 0x3412 under SWAPped; the uint16
            // is then read back as a signed sample.
            const unsigned word = mostSignificantFirst ? (first << 8 | second) : (second << 8 | first);
            (*samples)[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(word));
        }
    }
    // Replaces any earlier period; DATA:ARB:POIN? later in the same message already sees the new
    // count.
    StagedChannel(context).arbitrary = std::move(samples);
    return Error{};
}

Error QueryArbitraryPoints(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 0, 0); Failed(error)) return error;
    const auto& arbitrary = StagedChannel(context).arbitrary;
    // 0 where no period has been sent.
    context.Answer(std::to_string(arbitrary ? arbitrary->size() : 0));
    return Error{};
}

Error SetByteOrder(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 1, 1); Failed(error)) return error;
    std::size_t index = 0;
    if (Error error = ToChoice(context.Argument(0), kByteOrders, index); Failed(error)) return error;
    // The byte order belongs to the connection and is not staged, so it takes effect at once for a
    // DATA:ARBitrary later in the same message.
    context.connection.byteOrder = index == 0 ? ByteOrder::kNormal : ByteOrder::kSwapped;
    return Error{};
}

Error QueryByteOrder(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 0, 0); Failed(error)) return error;
    context.Answer(context.connection.byteOrder == ByteOrder::kNormal ? "NORM" : "SWAP");
    return Error{};
}

Limits RateLimits(const CommandContext& context) {
    const BoardIdentity& board = context.service.identity();
    // From 1 word/s up to the board's base clock, defaulting to the board's default rate.
    return Limits{1, board.baseClockHz, board.defaultWordRate};
}

Error SetRate(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 1, 1); Failed(error)) return error;
    double requested = 0;
    if (Error error = ToNumber(context.Argument(0), Unit::kHertz, RateLimits(context), "SRATe", requested);
        Failed(error))
        return error;
    // Counts outputs as staged, so OUTP1 OFF;:SRAT 1e6 passes when channel 1 was the only output
    // on.
    if (context.staged.AnyOutputOn())
        return Error{ErrorCode::kSettingsConflict, "SRATe while an output is on"};
    // The board may clock a different rate than asked; none means it cannot clock one near it.
    const auto fitted = context.service.instrument().FitWordRate(requested);
    if (!fitted)
        return Error{ErrorCode::kDataOutOfRange,
                     "the board cannot clock " + FormatNumber(requested) + " words/s"};
    // The fitted rate split over the four channels and halved: 1,000,000 words/s allows up to
    // 125,000 Hz.
    const double highest = *fitted / kChannels / 2;
    for (int n = 0; n < kChannels; ++n) {
        const ChannelState& channel = context.staged.channels[n];
        // A channel needs its fixed frequency, plus both sweep ends only while its sweep is on.
        const double needed = std::max({channel.frequencyHz, channel.sweep.on ? channel.sweep.startHz : 0.0,
                                        channel.sweep.on ? channel.sweep.stopHz : 0.0});
        if (needed > highest) {
            // Any channel above the limit refuses the whole change and leaves the staged rate as
            // it was.
            return Error{ErrorCode::kSettingsConflict,
                         "SOURce" + std::to_string(n + 1) + " at " + FormatNumber(needed) +
                             " Hz is above half the frame rate of " + FormatNumber(requested) + " words/s"};
        }
    }
    // Both rates are kept; SRATe? answers the fitted one.
    context.staged.wordRateRequested = requested;
    context.staged.wordRate = *fitted;
    return Error{};
}

Error QueryRate(CommandContext& context) {
    bool named = false;
    double value = context.staged.wordRate;
    if (Error error = QueryLimit(context, RateLimits(context), named, value); Failed(error)) return error;
    context.Answer(FormatNumber(value));
    return Error{};
}

// The running stream's figures: the settings before the query are applied first.
Error FetchMargin(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 0, 0); Failed(error)) return error;
    // The staged settings are committed first, so the figures follow this message's earlier
    // changes; a refused commit is queued and the query still runs.
    context.Flush();
    const StreamFigures figures = context.service.instrument().Figures();
    // Stale until some stream has run since the server started.
    if (!figures.streamed) return Error{ErrorCode::kDataStale, "no stream has run"};
    // Answered as <words>,<us>, for example 4096,512.
    context.Answer(std::to_string(figures.marginWords) + "," + FormatNumber(figures.marginMicroseconds));
    return Error{};
}

Error FetchRate(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 0, 0); Failed(error)) return error;
    context.Flush();
    const StreamFigures figures = context.service.instrument().Figures();
    // A stream may have run without a measured rate yet, and that is stale too.
    if (!figures.measuredRate) return Error{ErrorCode::kDataStale, "no rate measured yet"};
    context.Answer(FormatNumber(*figures.measuredRate));
    return Error{};
}

Error FetchCount(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 0, 0); Failed(error)) return error;
    context.Flush();
    // Unlike the other FETCh queries, this one answers even before any stream has run.
    context.Answer(std::to_string(context.service.instrument().Figures().wordsWritten));
    return Error{};
}

// The summary's JSON goes out as it is, arbitrary ASCII, which must end the message's answers.
Error Summary(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 0, 0); Failed(error)) return error;
    context.Flush();
    auto json = context.service.instrument().SummaryJson();
    if (!json) return Error{ErrorCode::kDataStale, "no stream has run"};
    // Line breaks become spaces, because the answer line ends at the single newline that Run
    // appends.
    for (char& c : *json)
        if (c == '\n' || c == '\r') c = ' ';
    context.Answer(std::move(*json));
    // From here on, Run reports and skips every later query in this message, since this answer
    // must come last.
    context.indefiniteAnswered = true;
    return Error{};
}

Error DriverPath(CommandContext& context) {
    if (Error error = CountParameters(*context.unit, 0, 0); Failed(error)) return error;
    std::string quoted = "\"";
    for (const char c : context.service.instrument().DriverPath()) {
        // Each double quote inside the path is doubled, so the answer stays one quoted string: a"b
        // answers "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    context.Answer(quoted + "\"");
    return Error{};
}

// Find matches these rows in this order, set form and query form separately. OUTPut# must be sent
// while SOURce# may be left out, so FREQ 100 alone sets channel 1.
constexpr CommandRow kRows[] = {
    {"OUTPut#[:STATe]", SetSwitch<kOutput>, "ON|OFF|1|0",
     "channel n's output; the first on starts the stream, the last off stops it"},
    {"OUTPut#[:STATe]?", QuerySwitch<kOutput>, "", ""},
    {"[SOURce#:]FUNCtion[:SHAPe]", SetFunction, "SINusoid|SQUare|TRIangle|RAMP|PULSe|NOISe|DC|ARBitrary", ""},
    {"[SOURce#:]FUNCtion[:SHAPe]?", QueryFunction, "", "the short form in capitals"},
    {"[SOURce#:]FREQuency[:FIXed]", SetNumber<kFrequency>, "<Hz>", "0 to half the frame rate"},
    {"[SOURce#:]FREQuency[:FIXed]?", QueryNumber<kFrequency>, "[MINimum|MAXimum|DEFault]", ""},
    {"[SOURce#:]VOLTage[:AMPLitude]", SetNumber<kAmplitude>, "<Vpp>", "peak to peak in volts of the range"},
    {"[SOURce#:]VOLTage[:AMPLitude]?", QueryNumber<kAmplitude>, "[MINimum|MAXimum|DEFault]", ""},
    {"[SOURce#:]VOLTage:OFFSet", SetNumber<kOffset>, "<V>", "from the range's middle"},
    {"[SOURce#:]VOLTage:OFFSet?", QueryNumber<kOffset>, "[MINimum|MAXimum|DEFault]", ""},
    {"[SOURce#:]PHASe", SetNumber<kPhase>, "<deg>", "-360 to 360"},
    {"[SOURce#:]PHASe?", QueryNumber<kPhase>, "[MINimum|MAXimum|DEFault]", ""},
    {"[SOURce#:]FUNCtion:SQUare:DCYCle", SetNumber<kSquareDuty>, "<pct>", "the square's duty cycle"},
    {"[SOURce#:]FUNCtion:SQUare:DCYCle?", QueryNumber<kSquareDuty>, "[MINimum|MAXimum|DEFault]", ""},
    {"[SOURce#:]FUNCtion:PULSe:DCYCle", SetNumber<kPulseDuty>, "<pct>", "the pulse's duty cycle"},
    {"[SOURce#:]FUNCtion:PULSe:DCYCle?", QueryNumber<kPulseDuty>, "[MINimum|MAXimum|DEFault]", ""},
    {"[SOURce#:]FUNCtion:RAMP:SYMMetry", SetNumber<kRampSymmetry>, "<pct>",
     "the ramp's rising part; TRIangle is 50"},
    {"[SOURce#:]FUNCtion:RAMP:SYMMetry?", QueryNumber<kRampSymmetry>, "[MINimum|MAXimum|DEFault]", ""},
    {"[SOURce#:]FUNCtion:NOISe:SEED", SetInteger<kSeed>, "<0-18446744073709551615>", ""},
    {"[SOURce#:]FUNCtion:NOISe:SEED?", QueryInteger<kSeed>, "", ""},
    {"[SOURce#:]SWEep:STATe", SetSwitch<kSweepOn>, "ON|OFF|1|0", "a sweep from FREQuency:STARt to :STOP"},
    {"[SOURce#:]SWEep:STATe?", QuerySwitch<kSweepOn>, "", ""},
    {"[SOURce#:]FREQuency:STARt", SetNumber<kSweepStart>, "<Hz>", ""},
    {"[SOURce#:]FREQuency:STARt?", QueryNumber<kSweepStart>, "[MINimum|MAXimum|DEFault]", ""},
    {"[SOURce#:]FREQuency:STOP", SetNumber<kSweepStop>, "<Hz>", ""},
    {"[SOURce#:]FREQuency:STOP?", QueryNumber<kSweepStop>, "[MINimum|MAXimum|DEFault]", ""},
    {"[SOURce#:]SWEep:TIME", SetNumber<kSweepTime>, "<s>", "one sweep's time, then again from the start"},
    {"[SOURce#:]SWEep:TIME?", QueryNumber<kSweepTime>, "[MINimum|MAXimum|DEFault]", ""},
    {"[SOURce#:]SWEep:SPACing", SetSweepSpacing, "LINear|LOGarithmic", ""},
    {"[SOURce#:]SWEep:SPACing?", QuerySweepSpacing, "", ""},
    {"[SOURce#:]BURSt:STATe", SetSwitch<kBurstOn>, "ON|OFF|1|0", "bursts of NCYCles in each period"},
    {"[SOURce#:]BURSt:STATe?", QuerySwitch<kBurstOn>, "", ""},
    {"[SOURce#:]BURSt:NCYCles", SetInteger<kBurstCycles>, "<1-1000000000>", ""},
    {"[SOURce#:]BURSt:NCYCles?", QueryInteger<kBurstCycles>, "", ""},
    {"[SOURce#:]BURSt:INTernal:PERiod", SetNumber<kBurstPeriod>, "<s>", ""},
    {"[SOURce#:]BURSt:INTernal:PERiod?", QueryNumber<kBurstPeriod>, "[MINimum|MAXimum|DEFault]", ""},
    {"[SOURce#:]DATA:ARBitrary", SetArbitrary, "<block>",
     "the arbitrary period, int16 samples, up to 16777216"},
    {"[SOURce#:]DATA:ARBitrary:POINts?", QueryArbitraryPoints, "", "samples in the arbitrary period"},
    {"FORMat:BORDer", SetByteOrder, "NORMal|SWAPped",
     "blocks' byte order; SWAPped (little-endian) by default"},
    {"FORMat:BORDer?", QueryByteOrder, "", ""},
    {"[SOURce:]SRATe", SetRate, "<words/s>",
     "the board's word rate, up to its base clock; not while an output is on"},
    {"[SOURce:]SRATe?", QueryRate, "[MINimum|MAXimum|DEFault]", "the rate the board clocks"},
    {"FETCh:MARGin?", FetchMargin, "", "closest to empty since the output went on: <words>,<us>"},
    {"FETCh:RATE?", FetchRate, "", "the measured word rate"},
    {"FETCh:COUNt?", FetchCount, "", "words written"},
    {"SYSTem:SUMMary?", Summary, "", "the live or last stream's summary, as dacstream-cli --json prints it"},
    {"SYSTem:DRIVer?", DriverPath, "", "the driver library's path"},
};

}  // namespace

// A span over the static array, which lives for the whole program, so CommandRows can copy from it
// on any call.
std::span<const CommandRow> InstrumentCommandRows() { return kRows; }

}  // namespace scpi
