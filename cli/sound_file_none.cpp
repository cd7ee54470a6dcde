// A build without libsndfile (Windows): --play reads raw samples from stdin only.
#include "cli/sound_file.h"

namespace cli {

bool ReadsSoundFiles() { return false; }

OpenedInput OpenSoundFile(const std::string& path) {
    OpenedInput opened;
    opened.error =
        "cannot play '" + path + "': this build reads no sound files; use --play - with raw samples on stdin";
    return opened;
}

}  // namespace cli
