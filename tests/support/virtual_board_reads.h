// Reading the virtual board's access log and FIFO in tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "virtual_board/korvex_virtual.h"

inline std::vector<KVX_LogEntry> BoardLog(std::int64_t board = 0) {
    std::vector<KVX_LogEntry> log(KVX_ReadLog(board, nullptr, 0));
    log.resize(KVX_ReadLog(board, log.data(), static_cast<std::uint32_t>(log.size())));
    return log;
}

// The board's log entries with their places among the logged calls of every board, for merging the logs
// of several boards into the order of the calls.
struct SequencedEntry {
    std::uint64_t sequence;
    KVX_LogEntry entry;
};
inline std::vector<SequencedEntry> SequencedBoardLog(std::int64_t board) {
    const std::vector<KVX_LogEntry> log = BoardLog(board);
    std::vector<std::uint64_t> sequence(log.size());
    sequence.resize(std::min<std::size_t>(
        KVX_ReadLogSequence(board, sequence.data(), static_cast<std::uint32_t>(sequence.size())),
        log.size()));
    std::vector<SequencedEntry> entries;
    for (std::size_t i = 0; i < sequence.size(); ++i) entries.push_back({sequence[i], log[i]});
    return entries;
}

// The words now in the FIFO, oldest first, up to capacity of them.
inline std::vector<std::uint32_t> FifoWords(std::int64_t board, std::uint32_t capacity) {
    std::vector<std::uint32_t> words(capacity);
    words.resize(KVX_PeekFifo(board, words.data(), capacity));
    return words;
}
