// Reading the virtual board's access log in tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <thread>
#include <vector>

#include "tests/support/virtual_board_reads.h"
#include "virtual_board/korvex_virtual.h"

// One access as a test expects it: the operation, its offset and its value (the word count for OUTS32).
struct Access {
    std::int32_t op;
    std::uint32_t offset = 0;
    std::uint32_t value = 0;
    bool operator==(const Access&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Access& access) {
    static const char* const names[] = {"?", "In32", "Out32", "OUTS32", "Poll", "Wait", "Abort", "GetName"};
    return out << names[access.op < 8 ? access.op : 0] << "(0x" << std::hex << access.offset << ", "
               << std::dec << access.value << ")";
}

inline std::vector<Access> Accesses(const std::vector<KVX_LogEntry>& log) {
    std::vector<Access> accesses;
    for (const auto& entry : log) {
        const bool plain =
            entry.op == KVX_OP_POLL_IRQ || entry.op == KVX_OP_WAIT_IRQ || entry.op == KVX_OP_ABORT_IRQ;
        accesses.push_back(plain ? Access{entry.op} : Access{entry.op, entry.offset, entry.value});
    }
    return accesses;
}

// The accesses without the stop sequence's aborts, whose last one may come before or after the thread's
// last access.
inline std::vector<Access> AccessesWithoutAborts(const std::vector<KVX_LogEntry>& log) {
    std::vector<Access> accesses;
    for (const auto& access : Accesses(log)) {
        if (access.op != KVX_OP_ABORT_IRQ) accesses.push_back(access);
    }
    return accesses;
}

inline std::size_t CountOf(const std::vector<KVX_LogEntry>& log, std::int32_t op) {
    std::size_t count = 0;
    for (const auto& entry : log) count += entry.op == op;
    return count;
}

// Waits for an event that is certain to come; the limit only keeps a broken build from hanging.
template <class Condition>
bool Eventually(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}
