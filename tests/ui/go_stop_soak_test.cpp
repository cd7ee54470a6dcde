// A thousand Go/Stop cycles through the window's buttons on the virtual board, in manual time with the
// fake drain clock: each Stop ends its thread, the process's thread count comes back to where it was, and
// OutCount is exactly what the board accepted from the stream. Leaks show in the ASan build at exit.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "stream/stream_state.h"
#include "tests/ui/window_fixture.h"

namespace {

constexpr int kCycles = 1000;
using virtual_boards::kDivisor;  // 40 MHz at the window's 10 kS/s

int ThreadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

KVX_Counters Counters() {
    KVX_Counters counters{};
    KVX_GetCounters(0, &counters);
    return counters;
}

}  // namespace

class GoStopSoakTest : public QObject {
    Q_OBJECT

    fake_drain_clock::Installed drainClock_;

  private slots:
    void thousandCyclesLeaveNothingBehind() {
        auto window = MakeWindowOnVirtualBoards(1);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        const int baseline = ThreadCount();
        int most = baseline;

        for (int cycle = 0; cycle < kCycles; ++cycle) {
            KVX_ClearLog(0);
            const KVX_Counters before = Counters();
            QTest::mouseClick(window->GoStopButton, Qt::LeftButton);
            QVERIFY(KVX_AwaitWaiter(0, 20000) > 0);
            most = std::max(most, ThreadCount());
            // From no refill at all to several, some with the FIFO run dry.
            const std::uint64_t words = static_cast<std::uint64_t>(cycle % 7) * 3000;
            if (words > 0) KVX_AdvanceTime(0, words * kDivisor);
            most = std::max(most, ThreadCount());
            QTest::mouseClick(window->GoStopButton, Qt::LeftButton);
            QVERIFY2(StreamState.DACThread == nullptr, qPrintable(QString::number(cycle)));
            // A joined thread leaves the task list as its exit completes; the limit only catches a leak.
            QTRY_COMPARE_WITH_TIMEOUT(ThreadCount(), baseline, 10000);

            // The stream's words are the ones accepted after the start's second clear. The first clear
            // discarded what the last stream left (the clock stands after Stop), the second the probe's.
            const KVX_Counters after = Counters();
            const std::uint64_t probeWords = after.words_cleared - before.words_cleared - before.fill;
            const std::uint64_t streamed = after.words_accepted - before.words_accepted - probeWords;
            QCOMPARE(StreamState.OutCount.load(), static_cast<std::int64_t>(streamed));
            QCOMPARE(probeWords, std::uint64_t{8192});
        }
        QCOMPARE(most, baseline + 1);
        DeliverPostedEvents();
        QCOMPARE(window->OutCountLabel->text(), QString::number(StreamState.OutCount.load()));
        QCOMPARE(window->GoStopButton->text(), QStringLiteral("Go"));
        qInfo("%d cycles; threads: %d before, at most %d while streaming, %d after", kCycles, baseline, most,
              ThreadCount());
    }
};

QTEST_MAIN(GoStopSoakTest)
#include "go_stop_soak_test.moc"
