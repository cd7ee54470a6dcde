// The labels' tooltips: the board's real rate, the channels' frequencies, and how the stream fares.
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTest>

#include "platform/scheduling_text.h"
#include "stream/dac_thread.h"
#include "stream/stream_state.h"
#include "tests/ui/window_fixture.h"

namespace {

const QString kDryNote = QStringLiteral(
    " (interrupt waits that woke to an empty FIFO; a lower bound, the board counts the ticks)");

// What the label shows when the pointer rests on it.
QString ShownToolTip(QLabel* label) {
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(label, &help);
    return label->toolTip();
}

}  // namespace

class ToolTipsTest : public QObject {
    Q_OBJECT

    fake_drain_clock::Installed drainClock_;
    std::unique_ptr<TMainForm> window_;

    std::unique_ptr<TMainForm> WindowWithBaseClock(std::uint32_t baseClock) {
        return MakeWindowOnVirtualBoards(1, baseClock);
    }

    void Go() {
        QTest::mouseClick(window_->GoStopButton, Qt::LeftButton);
        QVERIFY(KVX_AwaitWaiter(0, 20000) > 0);
        DeliverPostedEvents();
    }

  private slots:
    void init() { StreamState.BaseClock = 0; }
    void cleanup() {
        KVX_SetWaitError(0, 0);
        if (StreamState.DACThread != nullptr) QTest::mouseClick(window_->GoStopButton, Qt::LeftButton);
        window_.reset();
    }

    // First of all: the process has not streamed yet.
    void outCountHasNoTipBeforeTheFirstStream() {
        window_ = WindowWithBaseClock(40000000);
        QCOMPARE(ShownToolTip(window_->OutCountLabel), QString());
    }

    void rateAndFrequencies_data() {
        QTest::addColumn<std::uint32_t>("baseClock");
        QTest::addColumn<bool>("go");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("waveSamples");
        QTest::addColumn<QString>("rateTip");
        QTest::addColumn<QString>("frequencyTip");
        QTest::newRow("before Go, at the slider's rate")
            << 40000000u << false << 10 << 256
            << QStringLiteral("The board's rate is taken from its base clock at Go")
            << QStringLiteral(
                   "Nominal frequencies at 10000 words/s (the slider's rate):\nchannel 0: 9.766 Hz\n"
                   "channel 1: 4.883 Hz\nchannel 2: 3.255 Hz\nchannel 3: 2.441 Hz");
        QTest::newRow("125k") << 40000000u << true << 125 << 2
                              << QStringLiteral("40000000 / 320 = 125000 words/s")
                              << QStringLiteral(
                                     "Nominal frequencies at 125000 words/s:\nchannel 0: 15625 Hz\n"
                                     "channel 1: 7812.5 Hz\nchannel 2: 5208.333 Hz\nchannel 3: 3906.25 Hz");
        QTest::newRow("3k is not quite 3000")
            << 40000000u << true << 3 << 258 << QStringLiteral("40000000 / 13333 = 3000.075 words/s")
            << QStringLiteral(
                   "Nominal frequencies at 3000.075 words/s:\nchannel 0: 2.907 Hz\nchannel 1: 1.454 Hz\n"
                   "channel 2: 0.969 Hz\nchannel 3: 0.727 Hz");
        QTest::newRow("divisor 0") << 1000u << true << 125 << 256 << QStringLiteral("clock stopped")
                                   << QStringLiteral("clock stopped");
    }
    void rateAndFrequencies() {
        QFETCH(std::uint32_t, baseClock);
        QFETCH(bool, go);
        QFETCH(int, rate);
        QFETCH(int, waveSamples);
        window_ = WindowWithBaseClock(baseClock);
        if (go) Go();
        window_->SampleRateTrack->setValue(rate);
        window_->WaveSamplesTrack->setValue(waveSamples);
        QTEST(window_->SampleRateLabel->toolTip(), "rateTip");
        QTEST(window_->WaveSamplesLabel->toolTip(), "frequencyTip");
    }

    void outCountTellsFifoLatencySchedulingAndDryWakeUps() {
        window_ = WindowWithBaseClock(40000000);
        Go();
        const QString scheduling = QString::fromStdString(platform::SchedulingText(
            StreamState.DACThread->GrantedPriority(), StreamState.DACThread->MemoryLock()));
        QCOMPARE(
            window_->OutCountLabel->toolTip(),
            QStringLiteral("FIFO: 8192 words, found by the probe at Go\n"
                           "A change of amplitude or samples/wave reaches the output within 819.2 ms (8192 "
                           "words at 10000 words/s); a rate change applies at once\n"
                           "Worker: ") +
                scheduling + QStringLiteral("\nDry wake-ups: 0") + kDryNote +
                QStringLiteral("\nClosest to empty: no wake-up yet"));
        window_->SampleRateTrack->setValue(125);
        QVERIFY(window_->OutCountLabel->toolTip().contains(
            QStringLiteral("within 65.536 ms (8192 words at 125000 words/s)")));

        // The FIFO plays down to 1192 words before the worker refills it, then runs dry while it sleeps.
        KVX_AdvanceTime(0, 7000 * 320);
        QTRY_VERIFY(window_->OutCountLabel->toolTip().endsWith(
            QStringLiteral("\nClosest to empty: 1192 words (9.5 ms at 125000 words/s)")));
        KVX_AwaitWaiter(0, 20000);
        KVX_AdvanceTime(0, (8192 + 10) * 320);
        QTRY_VERIFY(window_->OutCountLabel->toolTip().contains(QStringLiteral("Dry wake-ups: 1") + kDryNote));
        QVERIFY(window_->OutCountLabel->toolTip().contains(
            QStringLiteral("\nClosest to empty: 0 words (0 ms at 125000 words/s)")));
        QTest::mouseClick(window_->GoStopButton, Qt::LeftButton);
        DeliverPostedEvents();
        const QString afterStop = ShownToolTip(window_->OutCountLabel);
        QVERIFY2(afterStop.contains(QStringLiteral("Dry wake-ups: 1")), qPrintable(afterStop));
        QVERIFY2(afterStop.contains(QStringLiteral("Worker: ") + scheduling), qPrintable(afterStop));
        QVERIFY(!afterStop.contains(QStringLiteral("ended by itself")));
    }

    void outCountTellsOfAWorkerThatEndedByItself() {
        window_ = WindowWithBaseClock(40000000);
        Go();
        TDACThread* thread = StreamState.DACThread;
        KVX_SetWaitError(0, 5);
        // An interrupt: the worker refills, then its next wait fails.
        KVX_AdvanceTime(0, virtual_boards::kCountsToFirstIrq);
        QTRY_VERIFY(thread->Finished());
        const QString ended = QStringLiteral("\nThe worker ended by itself: PIO_WaitForIRQ returned 5");
        QVERIFY(ShownToolTip(window_->OutCountLabel).endsWith(ended));
        QTest::mouseClick(window_->GoStopButton, Qt::LeftButton);
        QVERIFY(ShownToolTip(window_->OutCountLabel).endsWith(ended));
        // The next stream starts with a clean slate.
        KVX_SetWaitError(0, 0);
        Go();
        QVERIFY(!ShownToolTip(window_->OutCountLabel).contains(QStringLiteral("ended by itself")));
    }

    void outCountTellsOfAWorkerThatAnExceptionEnded() {
        window_ = WindowWithBaseClock(40000000);
        Go();
        TDACThread* thread = StreamState.DACThread;
        // A refill too large to allocate: this program's operator new refuses it
        // (tests/support/allocation_limit.cpp).
        StreamState.FIFOSize = INT32_MAX;
        KVX_AdvanceTime(0, virtual_boards::kCountsToFirstIrq);
        QTRY_VERIFY(thread->Finished());
        const QString ended = QStringLiteral("\nThe worker ended by itself: an exception (std::bad_alloc)");
        QVERIFY(ShownToolTip(window_->OutCountLabel).endsWith(ended));
        QVERIFY(!ShownToolTip(window_->OutCountLabel).contains(QStringLiteral("PIO_WaitForIRQ")));
        QCOMPARE(window_->MainStatus->currentMessage(), QString());
        QTest::mouseClick(window_->GoStopButton, Qt::LeftButton);
        QVERIFY(ShownToolTip(window_->OutCountLabel).endsWith(ended));
    }
};

QTEST_MAIN(ToolTipsTest)
#include "tooltips_test.moc"
