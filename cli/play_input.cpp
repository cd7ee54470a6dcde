#include "cli/play_input.h"

#include "session/board_rate.h"

namespace cli {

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
    const session::FrameRateFit fitted = session::FitFrameRate(
        session::ReadBoardClock(board), board, input.frameRate, input.opened.source->Channels());
    input.fit = fitted.fit;
    if (!fitted.error.empty()) return fitted.error;
    input.wordRate = fitted.wordRate;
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
    source.loops = summary::LoopsPlayed(source.frames, source.channels, stream.Worker.OutCount, loop);
    return source;
}

}  // namespace cli
