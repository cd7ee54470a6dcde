#include "cli/play_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cli {
namespace {

// The board must come this close to the requested rate.
constexpr double kRateToleranceppm = 10000;

std::string FramesText(double hz) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", hz);
    return text;
}

// The frame rates that the divisors on either side of the quotient give, fastest last.
std::string NearestFrameRates(std::uint32_t baseClock, double wordRate, int channels) {
    const double quotient = baseClock / wordRate;
    const double below = std::max(1.0, std::floor(quotient)), above = std::max(1.0, std::ceil(quotient));
    const double faster = baseClock / below / channels, slower = baseClock / above / channels;
    if (faster == slower) return FramesText(faster) + " frames/s";
    return FramesText(slower) + " or " + FramesText(faster) + " frames/s";
}

}  // namespace

PlayInput OpenPlayInput(const CliOptions& options) {
    PlayInput input;
    input.path = *options.play;
    if (input.path == "-") {
        const auto kind = RawFormat(*options.format);
        auto raw = std::make_unique<RawInput>(*kind, *options.channels);
        input.raw = raw.get();
        input.opened.source = std::move(raw);
        input.opened.format = *options.format;
    } else {
        input.opened = OpenSoundFile(input.path);
        if (!input.opened.error.empty()) return input;
    }
    input.frameRate = options.frameRate.value_or(input.opened.frameRate);
    return input;
}

std::string FitPlayRate(std::int32_t board, PlayInput& input) {
    const int channels = input.opened.source->Channels();
    const double wordRate = static_cast<double>(input.frameRate) * channels;
    const std::uint32_t baseClock = ReadBaseClock(board);
    input.fit = FitRate(baseClock, wordRate);
    const std::string asked = "a frame rate of " + std::to_string(input.frameRate) + " x " +
                              std::to_string(channels) + " channel" + (channels == 1 ? "" : "s") + " (" +
                              FramesText(wordRate) + " words/s)";
    if (input.fit.divisor == 0 || std::abs(input.fit.errorPpm) > kRateToleranceppm || wordRate > UINT32_MAX) {
        const std::string nearest = NearestFrameRates(baseClock, wordRate, channels);
        return asked + " is not within 1 % of a rate that board " + std::to_string(board) +
               " can clock (base clock " + std::to_string(baseClock) + " Hz)" +
               (nearest.empty() || baseClock == 0 ? "" : "; the nearest: " + nearest);
    }
    input.wordRate = static_cast<std::uint32_t>(wordRate);
    return {};
}

summary::PlayedSource PlayedSourceOf(const PlayInput& input, const TStreamReport& stream, bool loop) {
    summary::PlayedSource source;
    source.path = input.path;
    source.format = input.opened.format;
    source.channels = input.opened.source->Channels();
    const std::int64_t framesRead = stream.Playback ? stream.Playback->FramesRead : 0;
    source.frames = input.opened.frames.value_or(framesRead);
    source.frameRateRequested = input.frameRate;
    source.frameRateAchieved = input.fit.achievedHz / source.channels;
    source.frameRateErrorPpm = input.fit.errorPpm;
    const std::int64_t passWords = source.frames * source.channels;
    const std::int64_t words = stream.Worker.OutCount;
    if (loop && passWords > 0 && words > 0) source.loops = (words - 1) / passWords;
    return source;
}

}  // namespace cli
