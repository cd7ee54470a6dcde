/*
 * Opens each --play entry in order, either a sound file or raw samples on stdin, and stops at the
 * first error. Every entry must match the first entry's channel count and requested frame rate.
 * With more than one entry, or a repeat count, a segment-fed player queues them back to back.
 * PlayedSourceOf then describes the first entry, the player and the total frames to the session,
 * through pointers that stay valid only while the PlayInputs lives.
 */
#include "cli/play_input.h"

namespace cli {
namespace {

// Precondition for "-": --format and --channels are set and the format name is known, because both
// are dereferenced here.
PlayInput OpenPlayInput(const CliOptions& options, const CliOptions::PlayFile& file) {
    PlayInput input;
    input.path = file.path;
    input.repeat = file.repeat;
    if (input.path == "-") {
        const auto kind = RawFormat(*options.format);
        auto raw = std::make_unique<RawInput>(*kind, *options.channels);
        // raw is a non-owning pointer; ownership moves into opened.source, so raw stays valid as
        // long as opened does.
        input.raw = raw.get();
        input.opened.source = std::move(raw);
        input.opened.format = *options.format;
    } else {
        input.opened = OpenSoundFile(input.path);
        // On an open error, frameRate stays 0 and the caller stops at the error.
        if (!input.opened.error.empty()) return input;
    }
    // --frame-rate replaces every entry's own rate, so with it the frame-rate comparison in
    // OpenPlayInputs always passes.
    input.frameRate = options.frameRate.value_or(input.opened.frameRate);
    return input;
}

TPlayerOptions PlayerOptionsOf(const CliOptions& options) {
    TPlayerOptions player;
    player.OnUnderrun = options.onUnderrun;
    player.IdleCodes = options.idle;
    return player;
}

}  // namespace

PlayInputs OpenPlayInputs(const CliOptions& options) {
    PlayInputs opened;
    for (const CliOptions::PlayFile& file : options.play) {
        opened.inputs.push_back(OpenPlayInput(options, file));
        const PlayInput& input = opened.inputs.back();
        if (!input.opened.error.empty()) {
            opened.error = input.opened.error;
            return opened;
        }
        // The first entry is compared with itself and always passes.
        const PlayInput& first = opened.inputs.front();
        const int channels = input.opened.source->Channels();
        if (channels != first.opened.source->Channels()) {
            opened.error = "--play " + input.path + " has " + std::to_string(channels) + " channels, " +
                           first.path + " " + std::to_string(first.opened.source->Channels()) +
                           ": files played back to back need the same channel count";
            return opened;
        }
        if (input.frameRate != first.frameRate) {
            opened.error = "--play " + input.path + " has a frame rate of " +
                           std::to_string(input.frameRate) + ", " + first.path + " of " +
                           std::to_string(first.frameRate) +
                           ": files played back to back need the same frame rate";
            return opened;
        }
    }
    // Precondition: play is not empty. A single entry played once gets no player, and the session
    // reads its source directly.
    if (opened.inputs.size() > 1 || opened.inputs.front().repeat > 1) {
        opened.player =
            std::make_unique<TSamplePlayer>(opened.inputs.front().opened.source->Channels(),
                                            TSamplePlayer::TFeed::Segments, PlayerOptionsOf(options));
        for (PlayInput& input : opened.inputs) opened.player->Queue(*input.opened.source, input.repeat);
        // Closing the input after everything is queued marks the queue as complete.
        opened.player->CloseInput();
    }
    return opened;
}

session::PlayedSource PlayedSourceOf(PlayInputs& inputs, const CliOptions& options) {
    const PlayInput& first = inputs.inputs.front();
    session::PlayedSource played;
    // source is always the first entry's, even when a player queues several.
    played.source = first.opened.source.get();
    played.loop = options.loop;
    played.options = PlayerOptionsOf(options);
    played.player = inputs.player.get();
    played.frameRate = first.frameRate;
    played.kind = "file";
    played.path = first.path;
    played.format = first.opened.format;
    // Every pass of every file; unknown if one is unknown (the frames read then).
    std::int64_t frames = 0;
    for (const PlayInput& input : inputs.inputs) {
        if (!input.opened.frames) return played;
        // Two files of 48000 and 24000 frames, with the second repeated 3 times, give 48000 +
        // 72000 = 120000 frames.
        frames += *input.opened.frames * static_cast<std::int64_t>(input.repeat);
    }
    played.frames = frames;
    return played;
}

}  // namespace cli
