// Reading the virtual board's access log and FIFO in tests.
#pragma once

#include <cstdint>
#include <vector>

#include "virtual_board/korvex_virtual.h"

inline std::vector<KVX_LogEntry> BoardLog(std::int64_t board = 0) {
    std::vector<KVX_LogEntry> log(KVX_ReadLog(board, nullptr, 0));
    log.resize(KVX_ReadLog(board, log.data(), static_cast<std::uint32_t>(log.size())));
    return log;
}

// The words now in the FIFO, oldest first, up to capacity of them.
inline std::vector<std::uint32_t> FifoWords(std::int64_t board, std::uint32_t capacity) {
    std::vector<std::uint32_t> words(capacity);
    words.resize(KVX_PeekFifo(board, words.data(), capacity));
    return words;
}
