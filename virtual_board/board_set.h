// The boards the library models. They live in a fixed array, so a board never moves or goes away while a
// thread uses it; KVX_Configure returns them to their power-on state in place and changes how many of
// them are in the list.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "virtual_board/korvex_virtual.h"
#include "virtual_board/virtual_board.h"

namespace kvx {

class BoardSet {
  public:
    // The set, configured from the environment on first use.
    static BoardSet& instance();

    // nullptr for an index outside the list.
    VirtualBoard* find(std::int64_t index);
    std::int32_t count() const { return count_.load(); }
    // 0, or KVX_ERROR_INVALID_PARAMETER with nothing changed. May throw std::bad_alloc, also with nothing
    // changed.
    std::int32_t configure(const KVX_Config& config);

  private:
    BoardSet();
    void startCaptureFromEnvironment();

    std::array<VirtualBoard, KVX_MAX_BOARDS> boards_;
    std::atomic<std::int32_t> count_{0};
    std::mutex configure_mutex_;
};

}  // namespace kvx
