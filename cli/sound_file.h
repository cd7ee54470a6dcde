// The sample sources of --play: a sound file that libsndfile reads, or raw interleaved samples on stdin.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "stream/sample_source.h"

namespace cli {

// What --play opened, or why it could not.
struct OpenedInput {
    std::unique_ptr<TSampleSource> source;
    std::string format;                  // as the summary names it
    std::optional<std::int64_t> frames;  // known before the stream for a file
    std::uint32_t frameRate = 0;         // the file's own; 0 for stdin
    std::string error;                   // the usage error, if nothing opened
};

// Whether this build reads sound files (the Windows build has no libsndfile).
bool ReadsSoundFiles();
// A file in any format libsndfile reads; integer samples are read as integers.
OpenedInput OpenSoundFile(const std::string& path);

}  // namespace cli
