/*
 * Turns --wave and --at into the session's generated source at --rate, each change timed in
 * seconds. The frame-rate check captures options by reference, so options must outlive the source.
 */
#include "cli/generated_source.h"

namespace cli {

session::GeneratedSource GeneratedSourceOf(const CliOptions& options) {
    session::GeneratedSource source;
    for (const TWaveOption& wave : options.waves) source.waves.push_back(wave.wave);
    source.rate = options.sampleRate;
    for (const TAtOption& change : options.changes)
        source.changes.push_back(
            {change.channel, change.change, generator::TWhen::AtSeconds(change.seconds)});
    source.checkAtFrameRate = [&options](long double frameRate) {
        return CheckWaveOptionsAt(options.waves, options.changes, frameRate);
    };
    return source;
}

}  // namespace cli
