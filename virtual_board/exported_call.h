// Helpers for the exported C functions: find the board, and never let an exception cross the C interface.
#pragma once

#include <cstdint>

#include "virtual_board/board_set.h"
#include "virtual_board/korvex_virtual.h"

namespace kvx {

// op(board) for the board with that index; missing for an index outside the list; failed if anything
// throws (running out of memory is the only expected cause).
template <typename Result, typename Op>
Result onBoard(std::int64_t index, Result missing, Result failed, Op op) noexcept {
    try {
        VirtualBoard* board = BoardSet::instance().find(index);
        return board != nullptr ? op(*board) : missing;
    } catch (...) {
        return failed;
    }
}

// For functions without a result.
template <typename Op>
void onBoard(std::int64_t index, Op op) noexcept {
    onBoard(index, 0, 0, [&](VirtualBoard& board) {
        op(board);
        return 0;
    });
}

}  // namespace kvx
