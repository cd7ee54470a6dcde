// A main window on virtual boards in manual time, with the drain wait on the fake clock.
#pragma once

#include <QCoreApplication>
#include <memory>
#include <vector>

#include "tests/support/fake_drain_clock.h"
#include "tests/support/virtual_board_reads.h"
#include "ui/MainUnit.h"
#include "virtual_board/korvex_virtual.h"

inline std::unique_ptr<TMainForm> MakeWindowOnVirtualBoards(int boards) {
    const KVX_Config config{boards, 8192, 0, 40000000};
    if (KVX_Configure(&config) != 0) qFatal("the virtual board refused the configuration");
    for (int board = 0; board < boards; ++board) KVX_SetManualTime(board, 1);
    return std::make_unique<TMainForm>();
}

// The values written to one register, in order.
inline std::vector<std::uint32_t> WritesTo(std::uint32_t offset, std::int64_t board = 0) {
    std::vector<std::uint32_t> values;
    for (const auto& entry : BoardLog(board)) {
        if (entry.op == KVX_OP_OUT32 && entry.offset == offset) values.push_back(entry.value);
    }
    return values;
}
