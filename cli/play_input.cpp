#include "cli/play_input.h"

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

session::PlayedSource PlayedSourceOf(const PlayInput& input, bool loop) {
    session::PlayedSource played;
    played.source = input.opened.source.get();
    played.loop = loop;
    played.frameRate = input.frameRate;
    played.kind = "file";
    played.path = input.path;
    played.format = input.opened.format;
    played.frames = input.opened.frames;
    return played;
}

}  // namespace cli
