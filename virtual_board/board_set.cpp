#include "virtual_board/board_set.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "virtual_board/board_config.h"
#include "virtual_board/log_file.h"
#include "virtual_board/wav_capture.h"

namespace kvx {

// Never destroyed: a thread still blocked in a board at process exit must not find it gone.
BoardSet& BoardSet::instance() {
    static BoardSet* const set = new BoardSet;
    return *set;
}

BoardSet::BoardSet() {
    LogFile::instance();  // a log file that cannot be opened is reported when the library is first used
    configure(configFromEnvironment());
    startCaptureFromEnvironment();
    // A capture file being written is finished as the process ends.
    std::atexit([] {
        for (VirtualBoard& board : instance().boards_) board.finishCaptureFile();
    });
}

// KORVEX_VIRTUAL_CAPTURE: a path, taken as it is, for the board KORVEX_VIRTUAL_CAPTURE_BOARD names.
void BoardSet::startCaptureFromEnvironment() {
    const char* path = std::getenv("KORVEX_VIRTUAL_CAPTURE");
    if (path == nullptr || *path == '\0') return;
    if (!captureSupported()) {
        std::fprintf(stderr,
                     "korvex virtual board: KORVEX_VIRTUAL_CAPTURE is set, but this build writes no "
                     "capture files\n");
        return;
    }
    std::vector<std::string> complaints;
    const std::int32_t captured = readCaptureBoard(std::getenv("KORVEX_VIRTUAL_CAPTURE_BOARD"), complaints);
    for (const std::string& complaint : complaints) std::fprintf(stderr, "%s\n", complaint.c_str());
    if (captured >= count()) {
        std::fprintf(stderr,
                     "korvex virtual board: KORVEX_VIRTUAL_CAPTURE_BOARD=%d names no board (the list holds "
                     "%d); capture is off\n",
                     static_cast<int>(captured), static_cast<int>(count()));
        return;
    }
    VirtualBoard& board = boards_[static_cast<std::size_t>(captured)];
    board.setCaptureFile(path);
    if (!board.capturing()) return;
    // A stream on another board would record nothing, and say nothing.
    for (std::int32_t i = 0; i < count(); ++i) {
        if (i == captured) continue;
        char note[512];
        std::snprintf(note, sizeof note,
                      "korvex virtual board: board %d streams, but KORVEX_VIRTUAL_CAPTURE records board %d; "
                      "KORVEX_VIRTUAL_CAPTURE_BOARD=%d records this one",
                      static_cast<int>(i), static_cast<int>(captured), static_cast<int>(i));
        boards_[static_cast<std::size_t>(i)].noteUncaptured(note);
    }
}

VirtualBoard* BoardSet::find(std::int64_t index) {
    return index >= 0 && index < count() ? &boards_[static_cast<std::size_t>(index)] : nullptr;
}

std::int32_t BoardSet::configure(const KVX_Config& config) {
    if (!isValidConfig(config)) return KVX_ERROR_INVALID_PARAMETER;
    std::lock_guard lock(configure_mutex_);
    std::array<std::vector<std::uint32_t>, KVX_MAX_BOARDS> fifos;
    for (std::int32_t i = 0; i < config.boards; ++i)
        fifos[static_cast<std::size_t>(i)].resize(config.fifo_words);
    const BoardSetup setup{almostEmptyLevel(config), config.base_clock};
    // Boards outside the new list are reset too, with no FIFO, so that nothing stays blocked in them.
    for (std::size_t i = 0; i < boards_.size(); ++i) {
        boards_[i].reset(static_cast<int>(i), setup, std::move(fifos[i]));
    }
    count_.store(config.boards);
    return 0;
}

}  // namespace kvx
