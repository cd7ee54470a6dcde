// The three sliders: labels, stream settings, and the rate written to the board only while streaming.
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "board/dac_registers.h"
#include "stream/fifo_refill.h"
#include "stream/settings_ranges.h"
#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "tests/ui/window_fixture.h"

// Each test opens the main window through WindowFixture and checks the slider labels, the values
// in StreamState, and the register writes logged for board 0.
class SlidersTest : public QObject, WindowFixture {
    Q_OBJECT

    QSlider* Track(const QString& name) const { return window_->findChild<QSlider*>(name); }
    QLabel* Label(const QString& name) const { return window_->findChild<QLabel*>(name); }

    // Fills a style option from the slider's current state, so the style reports where it draws
    // the handle. A click at the centre of that rectangle lands on the handle without moving it.
    static QPoint HandleCentre(QSlider* track) {
        QStyleOptionSlider option;
        option.initFrom(track);
        option.orientation = track->orientation();
        option.minimum = track->minimum();
        option.maximum = track->maximum();
        option.sliderPosition = track->sliderPosition();
        option.sliderValue = track->value();
        option.tickPosition = track->tickPosition();
        return track->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, track)
            .center();
    }

  private slots:
    void init() { OpenWindow(); }
    void cleanup() { CloseWindow(); }

    // 16384 of 32767 is 50.0 %, which the label shows as 50%. The rate label shows 10000 in
    // thousands.
    void labelsAndSettingsFromTheFirstMoment() {
        QCOMPARE(window_->AmplitudeLabel->text(), QStringLiteral("Amplitude: 50% pk-pk"));
        QCOMPARE(window_->SampleRateLabel->text(), QStringLiteral("Samples/Sec: 10k"));
        QCOMPARE(window_->WaveSamplesLabel->text(), QStringLiteral("Samples/Wave: 256"));
        QCOMPARE(StreamState.Amplitude.load(), 16384u);
        QCOMPARE(StreamState.SampleRate.load(), 10000u);
        QCOMPARE(StreamState.WaveSamples.load(), 256u);
        QVERIFY2(BoardLog().size() <= 2, "creation only reads the board names");
    }

    // The form holds the ranges and starting positions as data; they must be the settings' own.
    void formHoldsTheSettingsRangesAndStartingPositions() {
        // Each row pairs a slider with its settings range and the setting units per slider
        // position, so the checks below are the same for all three sliders.
        const struct {
            QSlider* track;
            settings::Range range;
            std::uint32_t perPosition;
        } sliders[] = {{window_->AmplitudeTrack, settings::kAmplitude, 1},
                       {window_->SampleRateTrack, settings::kSampleRate, settings::kSampleRatePerPosition},
                       {window_->WaveSamplesTrack, settings::kWaveSamples, 1}};
        for (const auto& slider : sliders) {
            const QString name = slider.track->objectName();
            // Turns a slider position into the setting's units by multiplying by perPosition. For
            // amplitude and wave samples perPosition is 1.
            const auto position = [&](int value) {
                return static_cast<std::uint32_t>(value) * slider.perPosition;
            };
            QVERIFY2(position(slider.track->maximum()) == slider.range.max, qPrintable(name));
            QVERIFY2(position(slider.track->value()) == slider.range.initial, qPrintable(name));
            // The rate's lowest is the debug panel's thousandth of the slider's lowest position.
            QVERIFY2(static_cast<std::uint32_t>(slider.track->minimum()) == slider.range.min,
                     qPrintable(name));
        }
    }

    void labelFollowsThePosition_data() {
        QTest::addColumn<QString>("track");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("labelName");
        const QString amplitude = "AmplitudeTrack", rate = "SampleRateTrack", wave = "WaveSamplesTrack";
        // 0.003 % rounds to 0 and is raised to 1; 99.997 % rounds to 100 and is lowered to 99.
        QTest::newRow("amplitude 1") << amplitude << 1 << "Amplitude: 1% pk-pk"
                                     << "AmplitudeLabel";
        QTest::newRow("amplitude 327") << amplitude << 327 << "Amplitude: 1% pk-pk"
                                       << "AmplitudeLabel";
        // 16219 of 32767 is 49.498 % and 16220 is 49.501 %, the two sides of rounding to the
        // nearest percent.
        QTest::newRow("amplitude 16219") << amplitude << 16219 << "Amplitude: 49% pk-pk"
                                         << "AmplitudeLabel";
        QTest::newRow("amplitude 16220") << amplitude << 16220 << "Amplitude: 50% pk-pk"
                                         << "AmplitudeLabel";
        QTest::newRow("amplitude 16384") << amplitude << 16384 << "Amplitude: 50% pk-pk"
                                         << "AmplitudeLabel";
        QTest::newRow("amplitude 32766") << amplitude << 32766 << "Amplitude: 99% pk-pk"
                                         << "AmplitudeLabel";
        QTest::newRow("amplitude 32767") << amplitude << 32767 << "Amplitude: 100% pk-pk"
                                         << "AmplitudeLabel";
        QTest::newRow("rate 1") << rate << 1 << "Samples/Sec: 1k"
                                << "SampleRateLabel";
        QTest::newRow("rate 125") << rate << 125 << "Samples/Sec: 125k"
                                  << "SampleRateLabel";
        QTest::newRow("wave 2") << wave << 2 << "Samples/Wave: 2"
                                << "WaveSamplesLabel";
        QTest::newRow("wave 258") << wave << 258 << "Samples/Wave: 258"
                                  << "WaveSamplesLabel";
    }

    void labelFollowsThePosition() {
        QFETCH(QString, track);
        QFETCH(int, position);
        QFETCH(QString, label);
        QFETCH(QString, labelName);
        Track(track)->setValue(position);
        QCOMPARE(Label(labelName)->text(), label);
        // The rate is stored as position × 1000, so position 125 stores 125000.
        if (track == "AmplitudeTrack") QCOMPARE(StreamState.Amplitude.load(), std::uint32_t(position));
        if (track == "SampleRateTrack")
            QCOMPARE(StreamState.SampleRate.load(), std::uint32_t(position) * 1000);
        if (track == "WaveSamplesTrack") QCOMPARE(StreamState.WaveSamples.load(), std::uint32_t(position));
        // While idle, a change only updates StreamState; no rate divisor reaches the board.
        QVERIFY2(WritesTo(dac::RegRateDivisor).empty(), "idle: the board is not touched");
    }

    void keysMoveTheSlidersAsOnThisPlatform() {
        QSlider* rate = window_->SampleRateTrack;
        // From 10, Up adds 1 to give 11, PageUp adds 5 to give 16, Left takes 1 to give 15, and
        // End and Home jump to 125 and 1.
        QTest::keyClick(rate, Qt::Key_Up);
        QCOMPARE(rate->value(), 11);
        QTest::keyClick(rate, Qt::Key_PageUp);
        QCOMPARE(rate->value(), 16);
        QTest::keyClick(rate, Qt::Key_Left);
        QCOMPARE(rate->value(), 15);
        QTest::keyClick(rate, Qt::Key_End);
        QCOMPARE(rate->value(), 125);
        QTest::keyClick(rate, Qt::Key_Home);
        QCOMPARE(rate->value(), 1);
        QCOMPARE(window_->SampleRateLabel->text(), QStringLiteral("Samples/Sec: 1k"));
    }

    void whileStreamingEveryNotificationWritesTheRate() {
        QSlider* rate = window_->SampleRateTrack;
        QTest::mouseClick(window_->GoStopButton, Qt::LeftButton);
        QVERIFY(StreamState.DACThread != nullptr);
        // The worker's own clock start writes the divisor too: let it come before the log is cleared.
        QTRY_VERIFY(CurrentStreamReport().Clock.Started);
        // The log is cleared only once the worker's clock has started. Otherwise that start's own
        // divisor write could appear among the slider's writes.
        KVX_ClearLog(0);

        // One key step: the move and the end of the key press each write the divisor.
        QTest::keyClick(rate, Qt::Key_Right);
        // Moving from position 10 to 11 writes the same divisor twice, once for the move and once
        // when the key is released.
        QCOMPARE(WritesTo(dac::RegRateDivisor), (std::vector<std::uint32_t>{3636, 3636}));
        // At the end of the range the key moves nothing, and its end still writes once.
        rate->setValue(125);
        KVX_ClearLog(0);
        QTest::keyClick(rate, Qt::Key_End);
        QCOMPARE(WritesTo(dac::RegRateDivisor), (std::vector<std::uint32_t>{320}));
        // A click on the handle that does not move it ends a drag: one write.
        KVX_ClearLog(0);
        // The click does not change the value, yet its release writes the divisor once more.
        QTest::mouseClick(rate, Qt::LeftButton, {}, HandleCentre(rate));
        QCOMPARE(rate->value(), 125);
        QCOMPARE(WritesTo(dac::RegRateDivisor), (std::vector<std::uint32_t>{320}));

        QTest::mouseClick(window_->GoStopButton, Qt::LeftButton);
        QVERIFY(StreamState.DACThread == nullptr);
        KVX_ClearLog(0);
        QTest::keyClick(rate, Qt::Key_Left);
        QVERIFY2(WritesTo(dac::RegRateDivisor).empty(), "after Stop the rate waits for the next start");
        // After Stop the move still reaches StreamState: 124 × 1000 = 124000.
        QCOMPARE(StreamState.SampleRate.load(), 124000u);
    }

    void failedWriteShowsInTheStatusBar() {
        // From here on, writes to board 0 fail with error 5. The refill of 252 words then reports
        // that failure.
        KVX_SetWriteError(0, 5);
        RefillFIFO(252);
        // The status message is checked only after the posted events are delivered, which is when
        // the test expects the report to reach the status bar.
        DeliverPostedEvents();
        QCOMPARE(window_->MainStatus->currentMessage(), QStringLiteral("Writing 252 DWords, error 5."));
    }
};

QTEST_MAIN(SlidersTest)
#include "sliders_test.moc"
