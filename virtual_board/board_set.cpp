#include "board_set.h"

#include <utility>
#include <vector>

#include "board_config.h"
#include "log_file.h"

namespace kvx {

// Never destroyed: a thread still blocked in a board at process exit must not find it gone.
BoardSet& BoardSet::instance() {
    static BoardSet* const set = new BoardSet;
    return *set;
}

BoardSet::BoardSet() {
    LogFile::instance();  // a log file that cannot be opened is reported when the library is first used
    configure(configFromEnvironment());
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
