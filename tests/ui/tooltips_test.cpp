// The labels' tooltips: the board's real rate, the channels' frequencies, and how the stream fares.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTest>

#include "platform/scheduling_text.h"
#include "stream/dac_thread.h"
#include "stream/stream_state.h"
#include "tests/ui/window_fixture.h"
#include "ui/duration_text.h"
#include "ui/tooltip_wrap.h"

namespace {

const QString kDryNote = QStringLiteral(
    " (interrupt waits that woke to an empty FIFO; a lower bound, the board counts the ticks)");

// What the label shows when the pointer rests on it.
QString ShownToolTip(QLabel* label) {
    // Sending a ToolTip help event to the label, at a point inside it, lets whatever the label
    // does when hovered run before its tooltip text is read. The other tests read toolTip()
    // directly.
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(label, &help);
    return label->toolTip();
}

// The text without its line breaks, for finding a phrase wherever the wrapping broke it.
QString Flat(QString text) { return text.replace('\n', ' '); }

}  // namespace

// Each test builds its own window on one virtual board and drives the stream through the window's
// buttons and sliders. It then compares the tooltips with the texts they should show. Where a
// whole tooltip is compared, the expected text first goes through WrapToolTipText, as the window's
// own text does.
class ToolTipsTest : public QObject {
    Q_OBJECT

    fake_drain_clock::Installed drainClock_;
    // The window under test is created by each test. cleanup() destroys it only after stopping any
    // stream still running.
    std::unique_ptr<TMainForm> window_;

    // The rate texts divide this base clock by the board's divisor, e.g. 40000000 / 320 = 125000
    // words/s.
    std::unique_ptr<TMainForm> WindowWithBaseClock(std::uint32_t baseClock) {
        return MakeWindowOnVirtualBoards(1, baseClock);
    }

    // Presses Go and waits up to 20000 ms until board 0 has a caller blocked in its interrupt
    // wait, which is the worker sleeping. It then delivers what the worker posted, so the labels
    // show the running stream.
    void Go() {
        QTest::mouseClick(window_->GoStopButton, Qt::LeftButton);
        QVERIFY(KVX_AwaitWaiter(0, 20000) > 0);
        DeliverPostedEvents();
    }

  private slots:
    // StreamState is shared by every test in the process. Zeroing its base clock before each test
    // keeps an earlier test's stream from showing in a test that expects none yet.
    void init() { StreamState.BaseClock = 0; }
    // The wait error is cleared first, because a test that sets it can fail before resetting it. A
    // stream still running is stopped through the button while the window still exists, and only
    // then is the window destroyed.
    void cleanup() {
        KVX_SetWaitError(0, 0);
        if (StreamState.DACThread != nullptr) QTest::mouseClick(window_->GoStopButton, Qt::LeftButton);
        window_.reset();
    }

    // First of all: the process has not streamed yet.
    void outCountHasNoTipBeforeTheFirstStream() {
        window_ = WindowWithBaseClock(40000000);
        // With no stream yet, the label has no tooltip even when hovered.
        QCOMPARE(ShownToolTip(window_->OutCountLabel), QString());
    }

    // The slider gives the rate in thousands of words/s, so 10 means 10000. Each expected
    // frequency is the rate divided by 4, by the samples per wave and by the channel number plus
    // one. For example, 125000 / 4 / 2 = 15625 Hz for channel 0, and 15625 / 3 = 5208.333 Hz for
    // channel 2.
    void rateAndFrequencies_data() {
        QTest::addColumn<std::uint32_t>("baseClock");
        QTest::addColumn<bool>("go");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("waveSamples");
        QTest::addColumn<QString>("rateTip");
        QTest::addColumn<QString>("frequencyTip");
        QTest::newRow("before Go, at the slider's rate")
            << 40000000u << false << 10 << 256
            << QStringLiteral(
                   "The label's rate: 10000 words/s, all channels together; the board's exact rate, from its "
                   "base clock, follows at Go")
            << QStringLiteral(
                   "Nominal frequencies at 10000 words/s (the slider's rate):\nchannel 0: 9.766 Hz\n"
                   "channel 1: 4.883 Hz\nchannel 2: 3.255 Hz\nchannel 3: 2.441 Hz");
        QTest::newRow("125k") << 40000000u << true << 125 << 2
                              << QStringLiteral("40000000 / 320 = 125000 words/s")
                              << QStringLiteral(
                                     "Nominal frequencies at 125000 words/s:\nchannel 0: 15625 Hz\n"
                                     "channel 1: 7812.5 Hz\nchannel 2: 5208.333 Hz\nchannel 3: 3906.25 Hz");
        // 40000000 / 3000 is 13333.3, so the divisor is the whole 13333. 40000000 / 13333 then
        // gives 3000.075 words/s, and the frequencies follow that figure: 3000.075 / 4 / 258 =
        // 2.907 Hz.
        QTest::newRow("3k is not quite 3000")
            << 40000000u << true << 3 << 258 << QStringLiteral("40000000 / 13333 = 3000.075 words/s")
            << QStringLiteral(
                   "Nominal frequencies at 3000.075 words/s:\nchannel 0: 2.907 Hz\nchannel 1: 1.454 Hz\n"
                   "channel 2: 0.969 Hz\nchannel 3: 0.727 Hz");
        // A base clock of 1000 is below the requested 125000 words/s, so 1000 / 125000 leaves a
        // divisor of 0, and both tooltips say the clock is stopped.
        QTest::newRow("divisor 0") << 1000u << true << 125 << 256 << QStringLiteral("clock stopped")
                                   << QStringLiteral("clock stopped");
    }
    // The slider and the samples are set after Go, so the tooltips must follow a change made to a
    // running stream. The row without Go shows the slider's nominal rate instead.
    void rateAndFrequencies() {
        QFETCH(std::uint32_t, baseClock);
        QFETCH(bool, go);
        QFETCH(int, rate);
        QFETCH(int, waveSamples);
        window_ = WindowWithBaseClock(baseClock);
        if (go) Go();
        window_->SampleRateTrack->setValue(rate);
        window_->WaveSamplesTrack->setValue(waveSamples);
        QFETCH(QString, rateTip);
        QFETCH(QString, frequencyTip);
        QCOMPARE(window_->SampleRateLabel->toolTip(), WrapToolTipText(rateTip));
        QCOMPARE(window_->WaveSamplesLabel->toolTip(), WrapToolTipText(frequencyTip));
    }

    void outCountTellsFifoLatencySchedulingAndDryWakeUps() {
        window_ = WindowWithBaseClock(40000000);
        Go();
        // The worker line depends on the priority and memory lock the thread actually got, so it
        // is built from the thread itself rather than written as fixed text.
        const QString scheduling = QString::fromStdString(platform::SchedulingText(
            StreamState.DACThread->GrantedPriority(), StreamState.DACThread->MemoryLock()));
        // The latency is the probed FIFO size over the rate: 8192 / 10000 s = 819.2 ms. Before any
        // wake-up there are no dry wake-ups and no lowest level yet.
        QCOMPARE(window_->OutCountLabel->toolTip(),
                 WrapToolTipText(
                     QStringLiteral("FIFO: 8192 words, found by the probe at Go\n"
                                    "A change of amplitude or samples/wave reaches the output within "
                                    "819.2 ms (8192 words at 10000 words/s); a rate change applies at once\n"
                                    "Worker: ") +
                     scheduling + QStringLiteral("\nDry wake-ups: 0") + kDryNote +
                     QStringLiteral("\nClosest to empty: no wake-up yet")));
        window_->SampleRateTrack->setValue(125);
        // 8192 / 125000 s = 65.536 ms. The change shows at once, without another Go.
        QVERIFY(Flat(window_->OutCountLabel->toolTip())
                    .contains(QStringLiteral("within 65.536 ms (8192 words at 125000 words/s)")));
        // At a thousandth of the rate the latency is minutes, in minutes and seconds.
        QTest::mouseClick(window_->Button2, Qt::LeftButton);
        // 8192 / 125 = 65.536 s, which is shown to the whole second as 1 min 6 s.
        QVERIFY(Flat(window_->OutCountLabel->toolTip())
                    .contains(QStringLiteral("within 1 min 6 s (8192 words at 125 words/s)")));
        QTest::mouseClick(window_->Button1, Qt::LeftButton);  // "Set Rate": back to 125000

        // The FIFO plays down to 1192 words before the worker refills it, then runs dry while it sleeps.
        KVX_AdvanceTime(0, 7000 * 320);
        // 7000 ticks at divisor 320 play 7000 of the 8192 words, leaving 1192. Those last 1192 /
        // 125000 s, about 9.5 ms. QTRY_VERIFY polls, because the worker posts the new level from
        // its own thread.
        QTRY_VERIFY(
            Flat(window_->OutCountLabel->toolTip())
                .endsWith(QStringLiteral(" Closest to empty: 1192 words (9.5 ms at 125000 words/s)")));
        // Waiting for the worker to block again makes sure its refill is done before time moves
        // on. The next 8202 ticks are more than the 8192 words the FIFO holds, so it runs empty
        // before the wake-up, which counts as dry and sets the lowest level to 0.
        KVX_AwaitWaiter(0, 20000);
        KVX_AdvanceTime(0, (8192 + 10) * 320);
        QTRY_VERIFY(Flat(window_->OutCountLabel->toolTip())
                        .contains(QStringLiteral("Dry wake-ups: 1") + Flat(kDryNote)));
        QVERIFY(Flat(window_->OutCountLabel->toolTip())
                    .contains(QStringLiteral(" Closest to empty: 0 words (0 ms at 125000 words/s)")));
        QTest::mouseClick(window_->GoStopButton, Qt::LeftButton);
        DeliverPostedEvents();
        // After a Stop by the user, the hovered tooltip keeps the last stream's dry count and
        // worker line. A Stop by the user is not reported as the worker ending by itself.
        const QString afterStop = Flat(ShownToolTip(window_->OutCountLabel));
        QVERIFY2(afterStop.contains(QStringLiteral("Dry wake-ups: 1")), qPrintable(afterStop));
        QVERIFY2(afterStop.contains(QStringLiteral("Worker: ") + scheduling), qPrintable(afterStop));
        QVERIFY(!afterStop.contains(QStringLiteral("ended by itself")));
    }

    // Every tooltip, the labels' during a stream too, fits a narrow box; every control says what it does.
    void everyToolTipIsNarrowAndEveryControlHasOne() {
        window_ = WindowWithBaseClock(40000000);
        Go();
        for (QWidget* control : std::initializer_list<QWidget*>{
                 window_->DeviceCombo, window_->AmplitudeLabel, window_->SampleRateLabel,
                 window_->WaveSamplesLabel, window_->OutCountLabel, window_->GoStopButton,
                 window_->WriteNButton, window_->WriteNEdit, window_->Button1, window_->Button2,
                 window_->DACIRQEnButton, window_->DACIRQDisButton, window_->StatusPollCheck})
            QVERIFY2(!control->toolTip().isEmpty(), qPrintable(control->objectName()));
        QVERIFY(window_->WriteNEdit->toolTip().contains(QStringLiteral("16777216")));
        QVERIFY(window_->DeviceCombo->toolTip().startsWith(QStringLiteral("Driver library:")));
        QList<QWidget*> widgets = window_->findChildren<QWidget*>();
        // A line may pass kToolTipLineChars only if it has no space, because the wrap never breaks
        // inside a word (see the long-word wrap case).
        for (QWidget* widget : widgets) {
            for (const QString& line : widget->toolTip().split('\n')) {
                QVERIFY2(line.size() <= kToolTipLineChars || !line.contains(' '),
                         qPrintable(widget->objectName() + ": " + line));
            }
        }
    }

    // Width 7 holds "one two" exactly. A line breaks before the word that would pass the width. A
    // word longer than the width gets a line of its own. The text's own line breaks are kept, and
    // an empty text stays empty.
    void wrapBreaksAtSpacesAndKeepsLineBreaks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("wrapped");
        QTest::newRow("fits") << "one two" << 7 << "one two";
        QTest::newRow("breaks") << "one two three" << 7 << "one two\nthree";
        QTest::newRow("own breaks stay") << "one\ntwo three four" << 9 << "one\ntwo three\nfour";
        QTest::newRow("a long word stands alone") << "a /very/long/path b" << 5 << "a\n/very/long/path\nb";
        QTest::newRow("empty") << "" << 5 << "";
    }
    void wrapBreaksAtSpacesAndKeepsLineBreaks() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QTEST(WrapToolTipText(text, width), "wrapped");
    }

    // Below a second the text is in ms with up to three decimals. From a minute up the seconds are
    // whole: 431157.862 ms is 7 min 11.16 s and gives 7 min 11 s. A zero remainder is left out, so
    // 60000 ms gives 1 min, and 7500000 ms = 125 min gives 2 h 5 min.
    void durationsInHumanUnits_data() {
        QTest::addColumn<double>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("ms") << 819.2 << "819.2 ms";
        QTest::newRow("ms, three decimals") << 65.536 << "65.536 ms";
        QTest::newRow("s") << 12500.0 << "12.5 s";
        QTest::newRow("min s") << 431157.862 << "7 min 11 s";
        QTest::newRow("whole min") << 60000.0 << "1 min";
        QTest::newRow("h min") << 7500000.0 << "2 h 5 min";
    }
    void durationsInHumanUnits() {
        QFETCH(double, milliseconds);
        QTEST(QString::fromStdString(DurationText(milliseconds)), "text");
    }

    void outCountTellsOfAWorkerThatEndedByItself() {
        window_ = WindowWithBaseClock(40000000);
        Go();
        TDACThread* thread = StreamState.DACThread;
        // Wait error 5 makes board 0's interrupt waits return 5, so the worker stops without any
        // Stop from the user.
        KVX_SetWaitError(0, 5);
        // An interrupt: the worker refills, then its next wait fails.
        KVX_AdvanceTime(0, virtual_boards::kCountsToFirstIrq);
        // Finished() is polled, since the worker ends on its own thread some time after the
        // advance.
        QTRY_VERIFY(thread->Finished());
        const QString ended = QStringLiteral(" The worker ended by itself: PIO_WaitForIRQ returned 5");
        QVERIFY(Flat(ShownToolTip(window_->OutCountLabel)).endsWith(ended));
        // Stop on a worker that has already ended keeps the message. Only the next Go, once the
        // wait error is cleared, starts without it.
        QTest::mouseClick(window_->GoStopButton, Qt::LeftButton);
        QVERIFY(Flat(ShownToolTip(window_->OutCountLabel)).endsWith(ended));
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
        // The first interrupt makes the worker refill with the oversized FIFO size set just above.
        KVX_AdvanceTime(0, virtual_boards::kCountsToFirstIrq);
        QTRY_VERIFY(thread->Finished());
        const QString ended = QStringLiteral(" The worker ended by itself: an exception (std::bad_alloc)");
        QVERIFY(Flat(ShownToolTip(window_->OutCountLabel)).endsWith(ended));
        // The exception is named only in the tooltip. It is not reported as a wait failure, and it
        // puts nothing in the status bar.
        QVERIFY(!ShownToolTip(window_->OutCountLabel).contains(QStringLiteral("PIO_WaitForIRQ")));
        QCOMPARE(window_->MainStatus->currentMessage(), QString());
        QTest::mouseClick(window_->GoStopButton, Qt::LeftButton);
        QVERIFY(Flat(ShownToolTip(window_->OutCountLabel)).endsWith(ended));
    }
};

// Creates the QApplication the widgets need and runs each private slot, with init() before and
// cleanup() after every test.
QTEST_MAIN(ToolTipsTest)
#include "tooltips_test.moc"
