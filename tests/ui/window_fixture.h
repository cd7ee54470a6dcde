// A main window on virtual boards in manual time, with the drain wait on the fake clock.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <memory>
#include <vector>

#include "platform/window_message.h"
#include "tests/support/fake_drain_clock.h"
#include "tests/support/virtual_board_reads.h"
#include "tests/support/virtual_boards.h"
#include "ui/MainUnit.h"
#include "virtual_board/korvex_virtual.h"

// What the window's delivery timer does, then the events it queued: every post so far reaches the window.
inline void DeliverPostedEvents() {
    platform::DeliverPosted();
    QCoreApplication::sendPostedEvents();
}

inline std::unique_ptr<TMainForm> MakeWindowOnVirtualBoards(
    int boards, std::uint32_t baseClock = KVX_DEFAULT_BASE_CLOCK) {
    if (virtual_boards::Configure({.boards = boards, .baseClock = baseClock}) != 0)
        qFatal("the virtual board refused the configuration");
    return std::make_unique<TMainForm>();
}

// What a test of the window's controls starts from: a fresh window on one board, shown and exposed, with
// the drain wait on the fake clock. A test class derives from it beside QObject and calls OpenWindow() in
// its init() and CloseWindow() in its cleanup().
class WindowFixture {
  protected:
    void OpenWindow() {
        drainClock_ = std::make_unique<fake_drain_clock::Installed>();
        window_ = MakeWindowOnVirtualBoards(1);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void CloseWindow() {
        window_.reset();
        drainClock_.reset();
    }

    std::unique_ptr<fake_drain_clock::Installed> drainClock_;
    std::unique_ptr<TMainForm> window_;
};

// The values written to one register, in order.
inline std::vector<std::uint32_t> WritesTo(std::uint32_t offset, std::int64_t board = 0) {
    std::vector<std::uint32_t> values;
    for (const auto& entry : BoardLog(board)) {
        if (entry.op == KVX_OP_OUT32 && entry.offset == offset) values.push_back(entry.value);
    }
    return values;
}
