// The Go/Stop button: hand-over between the two actions, the device list, the count, and closing the
// window mid-stream.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "board/dac_registers.h"
#include "stream/notifications.h"
#include "stream/stream_state.h"
#include "stream/write_n.h"
#include "tests/ui/window_fixture.h"

// The fake drain clock is installed for the whole test object, and each test builds its own window
// on virtual boards.
class GoStopTest : public QObject {
    Q_OBJECT

    fake_drain_clock::Installed drainClock_;

  private slots:
    // With no board listed, Go starts nothing: BaseClock keeps the planted value, no thread exists
    // and the device list stays enabled.
    void goWithNoBoardDoesNothing() {
        auto window = MakeWindowOnVirtualBoards(0);
        StreamState.BoardIndex = 0;
        StreamState.BaseClock = 12345;
        QTest::mouseClick(window->GoStopButton, Qt::LeftButton);
        QCOMPARE(StreamState.BaseClock.load(), 12345u);
        QCOMPARE(window->GoStopButton->text(), QStringLiteral("Go"));
        QVERIFY(StreamState.DACThread == nullptr);
        QVERIFY(window->DeviceCombo->isEnabled());
    }

    void buttonHandsItselfOverBetweenGoAndStop() {
        auto window = MakeWindowOnVirtualBoards(2);
        window->show();
        // Board 1 is chosen so that the stream's register traffic can be told apart from board 0,
        // which must stay untouched.
        window->DeviceCombo->setCurrentIndex(1);
        for (int round = 0; round < 3; ++round) {
            QTest::mouseClick(window->GoStopButton, Qt::LeftButton);
            QCOMPARE(window->GoStopButton->text(), QStringLiteral("Stop"));
            QVERIFY(!window->DeviceCombo->isEnabled());
            QVERIFY(StreamState.DACThread != nullptr);
            QCOMPARE(StreamState.BoardIndex.load(), 1);

            QTest::mouseClick(window->GoStopButton, Qt::LeftButton);
            QCOMPARE(window->GoStopButton->text(), QStringLiteral("Go"));
            QVERIFY(window->DeviceCombo->isEnabled());
            QVERIFY(StreamState.DACThread == nullptr);
            // Stop zeroes the divisor on the board that streamed.
            QCOMPARE(PIO_In32(1, dac::RegRateDivisor), 0u);
        }
        // The last count was queued by the thread and shows once Stop has returned.
        DeliverPostedEvents();
        QCOMPARE(window->OutCountLabel->text(), QStringLiteral("8192"));
        QVERIFY2(BoardLog(0).size() <= 1, "board 0 untouched");
    }

    void statusAndCountOutliveStreamsUntilReplaced() {
        auto window = MakeWindowOnVirtualBoards(1);
        window->show();
        // A write error posted before Go stays in the status bar through a whole Go and Stop and
        // through the next stream; only the count label changes, from 8192 to 14337 at the next
        // stream's first interrupt.
        platform::PostToMainWindow(WM_DACWRITEERROR, 252, 5);
        QTest::mouseClick(window->GoStopButton, Qt::LeftButton);
        QTest::mouseClick(window->GoStopButton, Qt::LeftButton);
        DeliverPostedEvents();
        QCOMPARE(window->MainStatus->currentMessage(), QStringLiteral("Writing 252 DWords, error 5."));
        QCOMPARE(window->OutCountLabel->text(), QStringLiteral("8192"));

        // The next stream's first count replaces the last one.
        QTest::mouseClick(window->GoStopButton, Qt::LeftButton);
        QVERIFY(KVX_AwaitWaiter(0, 20000) > 0);
        KVX_AdvanceTime(0, virtual_boards::kCountsToFirstIrq);
        QTRY_COMPARE(window->OutCountLabel->text(), QStringLiteral("14337"));
        QTest::mouseClick(window->GoStopButton, Qt::LeftButton);
        QCOMPARE(window->MainStatus->currentMessage(), QStringLiteral("Writing 252 DWords, error 5."));
    }

    // A signed 32-bit count would turn negative here, after under five hours at 125 kS/s.
    void countGoesPastTwoToTheThirtyFirstAsAPlainDecimal() {
        auto window = MakeWindowOnVirtualBoards(1);
        window->show();
        QTest::mouseClick(window->GoStopButton, Qt::LeftButton);
        QVERIFY(KVX_AwaitWaiter(0, 20000) > 0);
        // Planted just after Go: 2147483648 - 100 = 2147483548, plus the same 6145-word step seen
        // from 8192 to 14337, gives 2147489693, which both the label and the final count show
        // without wrapping.
        StreamState.OutCount = (std::int64_t{1} << 31) - 100;
        KVX_AdvanceTime(0, virtual_boards::kCountsToFirstIrq);
        QTRY_COMPARE(window->OutCountLabel->text(), QStringLiteral("2147489693"));
        QTest::mouseClick(window->GoStopButton, Qt::LeftButton);
        QCOMPARE(StreamState.OutCount.load(), std::int64_t{2147489693});
    }

    void largestWriteNDuringAStreamThenStopEndsCleanly() {
        auto window = MakeWindowOnVirtualBoards(1);
        window->show();
        QTest::mouseClick(window->GoStopButton, Qt::LeftButton);
        QVERIFY(KVX_AwaitWaiter(0, 20000) > 0);
        KVX_Counters before{};
        KVX_GetCounters(0, &before);
        // kWriteNLimit is the largest count Write × accepts, and the write leaves the status bar
        // empty.
        window->WriteNEdit->setText(QString::number(kWriteNLimit));
        QTest::mouseClick(window->WriteNButton, Qt::LeftButton);
        KVX_Counters after{};
        KVX_GetCounters(0, &after);
        // The primed FIFO is full in manual time: every word is offered, none fits.
        QCOMPARE(after.words_dropped - before.words_dropped, std::uint64_t{kWriteNLimit});
        QVERIFY(window->MainStatus->currentMessage().isEmpty());

        QTest::mouseClick(window->GoStopButton, Qt::LeftButton);
        QCOMPARE(window->GoStopButton->text(), QStringLiteral("Go"));
        QVERIFY(StreamState.DACThread == nullptr);
        QCOMPARE(PIO_In32(0, dac::RegRateDivisor), 0u);
        // After Stop no thread is left waiting on board 0: a zero timeout finds none.
        QCOMPARE(KVX_AwaitWaiter(0, 0), 0);
    }

    void closingMidStreamEndsTheThreadAndLeavesTheClockRunning() {
        auto window = MakeWindowOnVirtualBoards(1);
        window->show();
        QTest::mouseClick(window->GoStopButton, Qt::LeftButton);
        QVERIFY(KVX_AwaitWaiter(0, 20000) > 0);
        KVX_ClearLog(0);
        const auto sleepsBefore = fake_drain_clock::Sleeps();

        // The window is closed and then destroyed while the stream's thread waits on the board.
        window->close();
        window.reset();

        // The released wait, the interrupt off and consumed, and nothing else: no drain, no divisor.
        std::vector<int> ops;
        for (const auto& entry : BoardLog(0)) {
            // Abort entries are left out of the sequence, and any 32-bit write must go to the
            // interrupt control register.
            if (entry.op != KVX_OP_ABORT_IRQ) ops.push_back(entry.op);
            if (entry.op == KVX_OP_OUT32) QCOMPARE(entry.offset, dac::RegIrqControl);
        }
        QCOMPARE(ops, (std::vector<int>{KVX_OP_WAIT_IRQ, KVX_OP_IN32, KVX_OP_OUT32, KVX_OP_POLL_IRQ}));
        QVERIFY(StreamState.DACThread == nullptr);
        // 4000 is the window's 10 kS/s on the 40 MHz clock; closing leaves it in place so the
        // board keeps clocking, while the almost-empty interrupt is off and the drain clock
        // records no sleep.
        QCOMPARE(PIO_In32(0, dac::RegRateDivisor), 4000u);
        QCOMPARE(PIO_In32(0, dac::RegIrqControl) & dac::IrqDacAlmostEmpty, 0u);
        QCOMPARE(fake_drain_clock::Sleeps(), sleepsBefore);
        DeliverPostedEvents();  // nothing may reach the destroyed window
    }
};

QTEST_MAIN(GoStopTest)
#include "go_stop_test.moc"
