// The debug panel: F1, "Write ×", the rate buttons, the interrupt switch, the status poll, floating.
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "board/dac_registers.h"
#include "stream/notifications.h"
#include "stream/stream_state.h"
#include "tests/ui/window_fixture.h"
#include "ui/status_text.h"

// Lets QTest::addColumn and QFETCH carry Qt::KeyboardModifiers in the F1 test's data table.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// A control that takes F1 for itself, and notes whether the panel was already toggled when it got it:
// the window must see the key first.
class TakesF1 : public QObject {
  public:
    explicit TakesF1(QWidget* panel) : panel_(panel) {}
    int presses = 0;
    bool panelVisibleOnArrival = false;
    // Counts and swallows only F1 presses by returning true; every other event passes on. Reading
    // the panel's visibility at this moment shows whether the window had already acted on the key
    // before this control got it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1)
            return false;
        ++presses;
        panelVisibleOnArrival = panel_->isVisible();
        return true;
    }

  private:
    QWidget* panel_;
};

// Clicks button and returns the text of the error report it raised, or an empty text.
QString ReportOfClick(QPushButton* button) {
    QString shown;
    // The zero-delay timer runs inside the report's modal loop once it is open, takes its text and
    // accepts it so that the click can return; a click that raises no report leaves the text
    // empty.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    QTest::mouseClick(button, Qt::LeftButton);
    return shown;
}

// The words board 0's FIFO now holds, as the tests count them after a write.
std::vector<std::uint32_t> Fifo() { return FifoWords(0, virtual_boards::kFifoWords); }

}  // namespace

// WindowFixture supplies window_; each test opens a fresh window in init and closes it in cleanup.
class DebugPanelTest : public QObject, WindowFixture {
    Q_OBJECT

    void PressF1(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The key goes to the window's native handle, so it reaches the focused control the way a
        // real key press does.
        QTest::keyClick(window_->windowHandle(), Qt::Key_F1, modifiers);
    }

  private slots:
    // Error reports take their title from the application name.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("dacstream")); }

    void init() {
        OpenWindow();
        // The debug panel's controls act on the board at this index, and the tests read board 0
        // back.
        StreamState.BoardIndex = 0;
    }

    void cleanup() { CloseWindow(); }

    // Keypad and Meta flags still toggle the panel; Shift, Alt or Ctrl, alone or together, block
    // it.
    void f1TogglesThePanelOnlyWithoutShiftAltCtrl_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("alone") << Qt::KeyboardModifiers(Qt::NoModifier) << true;
        QTest::newRow("keypad flag") << Qt::KeyboardModifiers(Qt::KeypadModifier) << true;
        QTest::newRow("meta") << Qt::KeyboardModifiers(Qt::MetaModifier) << true;
        QTest::newRow("shift") << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
        QTest::newRow("alt") << Qt::KeyboardModifiers(Qt::AltModifier) << false;
        QTest::newRow("ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("ctrl shift") << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)
                                    << false;
    }

    void f1TogglesThePanelOnlyWithoutShiftAltCtrl() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, toggles);
        // The focused control gets the key either way.
        window_->WriteNEdit->setFocus();
        window_->AmplitudeTrack->setFocus();
        // The filter on the focused slider swallows F1, so the panel can toggle only if the window
        // sees the key before the slider does.
        TakesF1 control(window_->DebugGroup);
        window_->AmplitudeTrack->installEventFilter(&control);
        PressF1(modifiers);
        QCOMPARE(window_->DebugGroup->isVisible(), toggles);
        QCOMPARE(control.presses, 1);
        // The panel was already toggled when the slider got the key, which proves the window's
        // handling comes first.
        QCOMPARE(control.panelVisibleOnArrival, toggles);
        // A second press hides the panel in every row: it either toggles it back off or it was
        // never shown.
        PressF1(modifiers);
        QVERIFY(!window_->DebugGroup->isVisible());
    }

    void everyRepeatOfF1Toggles() {
        for (const bool visible : {true, false, true}) {
            // Press events flagged as auto-repeat, with no release between them; each one still
            // flips the panel: shown, hidden, shown.
            QTest::simulateEvent(window_->windowHandle(), true, Qt::Key_F1, Qt::NoModifier, QString(), true);
            QCOMPARE(window_->DebugGroup->isVisible(), visible);
        }
    }

    void writeNAppendsThatManyWords() {
        window_->WriteNEdit->setText(QStringLiteral("252"));
        // A nonzero OutCount set beforehand shows that Write × leaves the stream count alone.
        StreamState.OutCount = 17;
        QTest::mouseClick(window_->WriteNButton, Qt::LeftButton);
        const auto words = Fifo();
        QCOMPARE(words.size(), std::size_t{252});
        int perChannel[4] = {};
        // The channel sits in bits 16 and 17 of each word; 252 words over four channels is 63
        // apiece, so every channel gets the same share.
        for (auto word : words) ++perChannel[(word >> 16) & 3];
        for (int ch = 0; ch < 4; ++ch) QCOMPARE(perChannel[ch], 63);
        // Not part of a stream: no count, no notification.
        QCOMPARE(StreamState.OutCount.load(), std::int64_t{17});
        DeliverPostedEvents();
        QVERIFY(window_->OutCountLabel->text().isEmpty());
    }

    void writeNWritesNothingForBadCounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("report");
        // Zero and negative counts write nothing and raise no report.
        QTest::newRow("zero") << "0"
                              << "";
        QTest::newRow("negative") << "-3"
                                  << "";
        QTest::newRow("not a number") << "abc"
                                      << "'abc' is not a valid integer value.";
        QTest::newRow("trailing space") << "12 "
                                        << "'12 ' is not a valid integer value.";
        QTest::newRow("multiplication sign") << "×5"
                                             << "'×5' is not a valid integer value.";
        QTest::newRow("over the limit") << "16777217"
                                        << "16777217 words are more than the 16777216 that one write takes.";
        // The $ prefix is read as hexadecimal, as the report's 2147483647 shows; the limit is
        // 16777216 words, so even one word over it is refused.
        QTest::newRow("far over") << "$7FFFFFFF"
                                  << "2147483647 words are more than the 16777216 that one write takes.";
    }

    void writeNWritesNothingForBadCounts() {
        QFETCH(QString, text);
        QFETCH(QString, report);
        window_->WriteNEdit->setText(text);
        // Clearing the log first lets the check below prove that a refused click never reached the
        // board; the field keeps the text as typed.
        KVX_ClearLog(0);
        QCOMPARE(ReportOfClick(window_->WriteNButton), report);
        QVERIFY(BoardLog(0).empty());
        QCOMPARE(window_->WriteNEdit->text(), text);
    }

    void rateButtonsResendTheDivisor() {
        window_->SampleRateTrack->setValue(25);
        KVX_ClearLog(0);
        QTest::mouseClick(window_->Button1, Qt::LeftButton);
        // Button1 reads the slider as thousands of samples per second: 25 gives 25000 and a
        // divisor of 40000000 / 25000 = 1600.
        QCOMPARE(StreamState.SampleRate.load(), 25000u);
        QCOMPARE(StreamState.BaseClock.load(), 40000000u);
        QTest::mouseClick(window_->Button2, Qt::LeftButton);
        // Button2 reads the slider as plain samples per second: 25 gives 25 and a divisor of
        // 40000000 / 25 = 1600000.
        QCOMPARE(StreamState.SampleRate.load(), 25u);
        QCOMPARE(WritesTo(dac::RegRateDivisor), (std::vector<std::uint32_t>{1600, 1600000}));

        // A stream started now runs at the thousandth, until the slider moves.
        QTest::mouseClick(window_->GoStopButton, Qt::LeftButton);
        QVERIFY(KVX_AwaitWaiter(0, 20000) > 0);
        // With the stream running, the divisor register still holds Button2's 1600000.
        QCOMPARE(PIO_In32(0, dac::RegRateDivisor), 1600000u);
        window_->SampleRateTrack->setValue(26);
        // Moving the slider to 26 recomputes the divisor as 40000000 / 26000, truncated to 1538.
        QCOMPARE(PIO_In32(0, dac::RegRateDivisor), 1538u);
        QTest::mouseClick(window_->GoStopButton, Qt::LeftButton);
    }

    void interruptSwitchChangesOnlyBitNine() {
        // The alternating pattern shows any write that disturbs other bits: enabling adds 0x200
        // only, a second enable changes nothing, and disabling removes just that bit.
        PIO_Out32(0, dac::RegIrqControl, 0xA5A5A5A5u & ~dac::IrqDacAlmostEmpty);
        QTest::mouseClick(window_->DACIRQEnButton, Qt::LeftButton);
        QCOMPARE(PIO_In32(0, dac::RegIrqControl), 0xA5A5A7A5u);
        QTest::mouseClick(window_->DACIRQEnButton, Qt::LeftButton);
        QCOMPARE(PIO_In32(0, dac::RegIrqControl), 0xA5A5A7A5u);
        QTest::mouseClick(window_->DACIRQDisButton, Qt::LeftButton);
        QCOMPARE(PIO_In32(0, dac::RegIrqControl), 0xA5A5A5A5u);
    }

    void statusText_data() {
        QTest::addColumn<quint32>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0u << "\r\n\r\n\r\n\r\n";
        // Bits 31 to 28 fill the first four lines (DAC Busy, LDAC, FIFO Empty, FIFO PAE), each
        // empty when its bit is clear; every other set bit then follows as its own number on a
        // line, here 5 giving 2 and then 0.
        QTest::newRow("29 28 2 0") << ((1u << 29) | (1u << 28) | 5u)
                                   << "\r\n\r\nFIFO Empty\r\nFIFO PAE\r\n2\r\n0\r\n";
        QTest::newRow("31 30 27") << 0xC8000000u << "DAC Busy\r\nLDAC\r\n\r\n\r\n27\r\n";
    }

    void statusText() {
        QFETCH(quint32, status);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(StatusText(status)), text);
    }

    void statusPollRunsWhileCheckedEvenWithThePanelHidden() {
        PressF1();
        QTest::mouseClick(window_->StatusPollCheck, Qt::LeftButton);
        QVERIFY(window_->StatusPollTime->isActive());
        // The poll runs every 15 ms from the moment the box is checked.
        QCOMPARE(window_->StatusPollTime->interval(), 15);
        QTRY_COMPARE(window_->StatusPollLabel->text(), QStringLiteral("\r\n\r\nFIFO Empty\r\nFIFO PAE\r\n"));

        PressF1();
        QVERIFY(!window_->DebugGroup->isVisible());
        // With the panel hidden, 3000 words written straight to the FIFO clear both FIFO flags,
        // and the label follows, so the timer keeps running while the panel is out of sight.
        std::vector<std::uint32_t> words(3000, 0);
        PIO_OUTS32(0, dac::RegFifo, 3000, words.data());
        QTRY_COMPARE(window_->StatusPollLabel->text(), QStringLiteral("\r\n\r\n\r\n\r\n"));

        QTest::mouseClick(window_->StatusPollCheck, Qt::LeftButton);
        QVERIFY(!window_->StatusPollTime->isActive());
        // Unchecking stops the timer and empties the label.
        QVERIFY(window_->StatusPollLabel->text().isEmpty());
    }

    void panelFloatsWhenDraggedOffAndF1StillWorks() {
        PressF1();
        QGroupBox* panel = window_->DebugGroup;
        // A press, a move of twice the drag distance and a release on the panel float it: it
        // becomes a Tool window still parented to the main window.
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(150, 140));
        QTest::mouseMove(panel, QPoint(150, 140 + 2 * QApplication::startDragDistance()));
        QTest::mouseRelease(panel, Qt::LeftButton, {},
                            QPoint(150, 140 + 2 * QApplication::startDragDistance()));
        QVERIFY(panel->isWindow());
        QVERIFY(panel->windowFlags().testFlag(Qt::Tool));
        QCOMPARE(panel->parentWidget(), window_.get());
        QVERIFY(panel->isVisible());

        // F1 in the floating panel does nothing; in the main window it hides and shows the panel.
        QTest::keyClick(panel->windowHandle(), Qt::Key_F1);
        QVERIFY(panel->isVisible());
        PressF1();
        QVERIFY(!panel->isVisible());
        PressF1();
        QVERIFY(panel->isVisible());
        // Its controls still work.
        window_->WriteNEdit->setText(QStringLiteral("8"));
        QTest::mouseClick(window_->WriteNButton, Qt::LeftButton);
        QCOMPARE(Fifo().size(), std::size_t{8});
    }
};

QTEST_MAIN(DebugPanelTest)
#include "debug_panel_test.moc"
