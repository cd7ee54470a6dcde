// The scope: decimation of known words, the traces where they belong in a grab, the trigger holding a
// periodic wave still, the note, the frozen picture, words dropped, the legend, the span, F2 and closing.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <memory>
#include <mutex>
#include <numeric>

#include "stream/fifo_refill.h"
#include "stream/fifo_word.h"
#include "stream/stream_state.h"
#include "stream/waveform_synthesis.h"
#include "stream/word_tap.h"
#include "tests/ui/window_fixture.h"
#include "ui/scope_decimation.h"
#include "ui/scope_placement.h"
#include "ui/scope_window.h"

namespace {

// Per pixel column of the plot, the first and last row in the channel's colour (-1 where there is none).
struct TColumnRows {
    // Both rows start at -1, so a column with no pixel of the colour stays equal to a default
    // TColumnRows, and the defaulted == lets two whole grabs be compared column by column.
    int top = -1, bottom = -1;
    bool operator==(const TColumnRows&) const = default;
};

// Grabs the view and scans each column of the plot rectangle over the full image height, keeping
// the first and last row that has the channel's colour. The vector is indexed from the plot's left
// edge, so element 0 is column plot.left(). The grab and the plot rectangle must be in the same
// coordinates for this to line up.
std::vector<TColumnRows> TraceRows(TScopeView& view, int channel) {
    const QImage image = view.grab().toImage();
    const QRect plot = view.PlotRect();
    const QRgb colour = TScopeView::ChannelColour(channel).rgb();
    std::vector<TColumnRows> rows(static_cast<std::size_t>(plot.width()));
    for (int x = plot.left(); x <= plot.right(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // Masking with 0xFFFFFF compares only the red, green and blue bytes, so a pixel whose
            // alpha byte differs still counts as the channel's colour.
            if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF)) continue;
            auto& column = rows[static_cast<std::size_t>(x - plot.left())];
            // In a top-down scan the first match is the top, and every later match moves the
            // bottom down.
            if (column.top < 0) column.top = y;
            column.bottom = y;
        }
    }
    return rows;
}

// Scans the whole image, not only the plot, and returns at the first pixel of the channel's
// colour. The tests use it to show that a trace is present or absent.
bool HasColour(const QImage& image, int channel) {
    const QRgb colour = TScopeView::ChannelColour(channel).rgb() & 0xFFFFFF;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == colour) return true;
    return false;
}

}  // namespace

// Each test gets a new main window on one virtual board, with a fake drain clock installed first.
// The test opens the scope with F2, feeds words through RefillFIFO, and checks what the scope
// draws, how it is placed or what it reports.
class ScopeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<fake_drain_clock::Installed> drainClock_;
    std::unique_ptr<TMainForm> window_;

    // Null until the first F2 creates the scope. Afterwards the same window is found each time,
    // whether it is shown or hidden.
    TScopeWindow* Scope() const { return window_->findChild<TScopeWindow*>(); }

    void PressF2(QWindow* target, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target, Qt::Key_F2, modifiers);
    }

    // Returns null when F2 made no scope or left it hidden, so each test can QVERIFY the result
    // before using it.
    TScopeWindow* OpenScope() {
        PressF2(window_->windowHandle());
        TScopeWindow* scope = Scope();
        if (scope == nullptr || !scope->isVisible()) return nullptr;
        return scope;
    }

    // Taken under the refill lock because the refill reads and advances these phases. Zero phases
    // make every test's waves start at the same point, which lets the pictures and crossings be
    // predicted.
    static void ZeroPhases() {
        std::lock_guard lock(StreamState.RefillLock);
        StreamState.Phases = {0, 0, 0, 0};
    }

    // Refills of at most the FIFO's depth, which is emptied after each, as the clock would.
    static void Write(std::int32_t words) {
        // Write(9000) refills 8192 words and then 808; Write(2000) makes a single refill of 2000.
        while (words > 0) {
            const std::int32_t n = std::min(words, 8192);
            RefillFIFO(n);
            PIO_Out32(0, 0x00, 8);
            words -= n;
        }
    }

  private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("dacstream")); }

    // The fake clock is installed before the window exists. The board index, FIFO size and phases
    // are reset for each test, so no value carries over from the test before.
    void init() {
        drainClock_ = std::make_unique<fake_drain_clock::Installed>();
        window_ = MakeWindowOnVirtualBoards(1);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        StreamState.BoardIndex = 0;
        StreamState.FIFOSize = 0;
        ZeroPhases();
    }

    // The window goes before the clock that it may still use. The last check fails any test that
    // leaves the word tap enabled after its window is gone.
    void cleanup() {
        window_.reset();
        drainClock_.reset();
        QVERIFY(!WordTap.Enabled());
    }

    // DecimateMinMax(words, span, columns, out[, first slot]) gives each column the minimum and
    // maximum code per channel, and an empty TMinMax where a channel has no word.
    void decimationGivesEachColumnItsChannelsMinAndMax() {
        // A ramp on channel 0: 1000 words over 10 columns, 100 codes each.
        std::vector<std::uint32_t> ramp(1000);
        // The second argument of PackFIFOWord picks the channel, as the last block of this test
        // shows, and the third gives the code.
        for (std::uint32_t i = 0; i < ramp.size(); ++i) ramp[i] = PackFIFOWord(0, 0, 1000 + i);
        TScopeColumns columns;
        // 1000 words over a span of 1000 in 10 columns is 100 words per column. Column 2, for
        // example, holds codes 1200 to 1299.
        DecimateMinMax(ramp, ramp.size(), 10, columns);
        for (std::uint16_t c = 0; c < 10; ++c)
            QCOMPARE(columns[0][c], (TMinMax{static_cast<std::uint16_t>(1000 + 100 * c),
                                             static_cast<std::uint16_t>(1099 + 100 * c)}));
        // Only channel 0 was packed, so every column of the other channels stays empty.
        for (int channel = 1; channel < kScopeChannels; ++channel)
            for (const TMinMax& column : columns[static_cast<std::size_t>(channel)]) QVERIFY(column.Empty());

        // Two samples per wave as the synthesis makes them: every column of 40 words spans both codes of
        // each channel that alternates (0 and 1), and channel 1's zero crossings too.
        std::vector<std::uint32_t> square(400);
        std::array<double, 4> phases{};
        const std::atomic<std::uint32_t> waveSamples{2}, amplitude{16384};
        // With amplitude 16384 the two samples sit 16384 either side of 32768, which gives codes
        // 16384 and 49152. That is the pair each checked column must span.
        SynthesizeWords(square.data(), 400, phases, waveSamples, amplitude);
        DecimateMinMax(square, square.size(), 10, columns);
        for (std::size_t c = 0; c < 10; ++c) {
            QCOMPARE(columns[0][c], (TMinMax{16384, 49152}));
            QCOMPARE(columns[1][c], (TMinMax{16384, 49152}));
        }

        // Fewer words than columns, placed at the end of the span: each word in the column of its slot.
        const std::vector<std::uint32_t> four{PackFIFOWord(0, 0, 1), PackFIFOWord(0, 1, 2),
                                              PackFIFOWord(0, 2, 3), PackFIFOWord(0, 3, 4)};
        // Four words in a span of 10 slots, starting at slot 6, so they fill slots 6 to 9. With 20
        // columns each slot is two columns wide, so channel k's word (code k + 1) lands in slot 6
        // + k, which is column 12 + 2k. Every other column stays empty.
        DecimateMinMax(four, 10, 20, columns, 6);
        for (int channel = 0; channel < kScopeChannels; ++channel) {
            const auto code = static_cast<std::uint16_t>(channel + 1);
            for (std::size_t c = 0; c < 20; ++c)
                QCOMPARE(columns[static_cast<std::size_t>(channel)][c],
                         c == static_cast<std::size_t>(12 + 2 * channel) ? (TMinMax{code, code}) : TMinMax{});
        }
    }

    void fullAmplitudeWaveSpansThePlotInChannel0sColour() {
        // Full amplitude with 16 samples per wave, so that, per the span comment, 200 words hold
        // three periods of channel 0.
        window_->AmplitudeTrack->setValue(32767);
        window_->WaveSamplesTrack->setValue(16);
        TScopeWindow* scope = OpenScope();
        QVERIFY(scope != nullptr);
        scope->SpanCombo->setCurrentIndex(4);  // 20 ms: 200 words at 10 kS/s, three periods of channel 0
        Write(2000);
        scope->Refresh();
        const QRect plot = scope->View->PlotRect();
        // top and bottom start at the opposite edges, so the first coloured column found moves
        // both of them.
        int top = plot.bottom(), bottom = plot.top(), columns = 0, first = -1, last = -1;
        const auto rows = TraceRows(*scope->View, 0);
        for (std::size_t x = 0; x < rows.size(); ++x) {
            if (rows[x].top < 0) continue;
            ++columns;
            if (first < 0) first = static_cast<int>(x);
            last = static_cast<int>(x);
            top = std::min(top, rows[x].top);
            bottom = std::max(bottom, rows[x].bottom);
        }
        // One unbroken trace from the first word of channel 0 in the span to its last (four words apart
        // at most from the ends of the span).
        QCOMPARE(columns, last - first + 1);
        // Four words cover 4 × width / 200 columns. On a plot 700 wide, for example, the trace
        // must start by column 14 and end at or after column 685.
        QVERIFY(first <= 4 * plot.width() / 200 && last >= plot.width() - 1 - 4 * plot.width() / 200);
        QCOMPARE(top, plot.top());        // +100 % (65535)
        QCOMPARE(bottom, plot.bottom());  // -100 % (1)

        // Half the amplitude: +-50 %, a quarter of the plot's height from its middle.
        window_->AmplitudeTrack->setValue(16384);
        // The new amplitude takes effect only in words refilled after the change, so fresh words
        // are written before the refresh.
        Write(2000);
        scope->Refresh();
        top = plot.bottom();
        bottom = plot.top();
        for (const TColumnRows& column : TraceRows(*scope->View, 0)) {
            if (column.top < 0) continue;
            top = std::min(top, column.top);
            bottom = std::max(bottom, column.bottom);
        }
        // At full amplitude the trace spans height − 1 rows. Half amplitude leaves a quarter of
        // that above and below: with a height of 401, the trace runs from top + 100 to bottom −
        // 100. One row of slack allows for rounding.
        const int quarter = (plot.height() - 1) / 4;
        QVERIFY(std::abs(top - (plot.top() + quarter)) <= 1);
        QVERIFY(std::abs(bottom - (plot.bottom() - quarter)) <= 1);

        // A hidden channel leaves no trace.
        scope->ChannelChecks[0]->setChecked(false);
        // The refresh redraws without new words. Channel 1's colour must still be there, so a
        // blank picture cannot pass as a hidden channel 0.
        scope->Refresh();
        QVERIFY(!HasColour(scope->View->grab().toImage(), 0));
        QVERIFY(HasColour(scope->View->grab().toImage(), 1));
    }

    void triggerHoldsAPeriodicWaveStill() {
        window_->WaveSamplesTrack->setValue(16);  // channel 0: a period of 64 words
        TScopeWindow* scope = OpenScope();
        QVERIFY(scope != nullptr);
        scope->SpanCombo->setCurrentIndex(4);  // 200 words
        // 1000 words give the trigger several 64-word periods in which to find a rising crossing.
        Write(1000);
        scope->Refresh();
        const auto first = TraceRows(*scope->View, 0);
        QVERIFY(scope->View->Triggered());
        // The rising crossing at a tenth of the span: below the middle just left of it, above just right.
        const QRect plot = scope->View->PlotRect();
        // Rows grow downward, so a top below the middle means the wave is low. Checking three
        // columns either side keeps the test off the crossing column itself.
        const int crossing = plot.width() / 10, middle = plot.top() + plot.height() / 2;
        QVERIFY(first[static_cast<std::size_t>(crossing - 3)].top > middle);
        QVERIFY(first[static_cast<std::size_t>(crossing + 3)].bottom < middle);
        // A period later, and a quarter of one later, the picture stands.
        for (const std::int32_t more : {64, 16}) {
            Write(more);
            scope->Refresh();
            QVERIFY(TraceRows(*scope->View, 0) == first);
        }
        // Rolling, a quarter period moves it.
        scope->TriggerCheck->setChecked(false);
        // With the trigger unchecked the view rolls with the newest words instead of locking to a
        // crossing.
        scope->Refresh();
        const auto rolling = TraceRows(*scope->View, 0);
        Write(16);
        scope->Refresh();
        // A quarter period of new words shifts the rolling picture, so at least one column must
        // differ.
        QVERIFY(TraceRows(*scope->View, 0) != rolling);
    }

    void emptyWithANoteUntilWordsComeThenFrozen() {
        TScopeWindow* scope = OpenScope();
        QVERIFY(scope != nullptr);
        // Before any word arrives nothing is drawn in channel 0's colour, and the label already
        // shows the start of the note.
        QVERIFY(!HasColour(scope->View->grab().toImage(), 0));
        QVERIFY(scope->WhatLabel->text().startsWith(QStringLiteral("Words written to the FIFO")));
        // The FIFO size sets the delay in the note: 8192 words at 10000 words/s is 0.8192 s, which
        // is 819.2 ms.
        StreamState.FIFOSize = 8192;
        Write(8192);
        scope->Refresh();
        QCOMPARE(scope->WhatLabel->text(),
                 QStringLiteral("Words written to the FIFO, which the board puts out "
                                "up to 819.2 ms later (8192 FIFO words at 10000 words/s)"));
        const QImage streaming = scope->View->grab().toImage();
        QVERIFY(HasColour(streaming, 0));
        // No more words (the stream stopped): the last ones stay.
        scope->Refresh();
        QCOMPARE(scope->View->grab().toImage(), streaming);
    }

    void countsTheWordsDroppedButNotThosePassedOverInAPause() {
        TScopeWindow* scope = OpenScope();
        QVERIFY(scope != nullptr);
        // 1000 words more than the tap can hold before one refresh are counted as dropped, no more
        // and no fewer.
        Write(static_cast<std::int32_t>(TWordTap::kCapacity) + 1000);
        scope->Refresh();
        QCOMPARE(scope->DroppedLabel->text(), QStringLiteral("words dropped: 1000"));
        // Words written while paused overflow the tap as well. The count staying at 1000 after
        // resuming shows that those passed-over words are not added.
        scope->PauseButton->setChecked(true);
        Write(static_cast<std::int32_t>(TWordTap::kCapacity) + 5);
        scope->Refresh();
        scope->PauseButton->setChecked(false);
        scope->Refresh();
        QCOMPARE(scope->DroppedLabel->text(), QStringLiteral("words dropped: 1000"));
        // Resuming still draws channel 0, from the words that the tap holds.
        QVERIFY(HasColour(scope->View->grab().toImage(), 0));
    }

    void legendGivesEachChannelsFrequency() {
        TScopeWindow* scope = OpenScope();
        QVERIFY(scope != nullptr);
        // Each channel's period here is wave samples × 4 × (channel + 1) words. At 10000 words/s
        // with 256 samples, channel 0 is 10000 / 1024 = 9.766 Hz and channel 3 is 10000 / 4096 =
        // 2.441 Hz.
        const QStringList expected{"channel 0: 9.766 Hz", "channel 1: 4.883 Hz", "channel 2: 3.255 Hz",
                                   "channel 3: 2.441 Hz"};
        for (int channel = 0; channel < kScopeChannels; ++channel)
            QCOMPARE(scope->ChannelChecks[static_cast<std::size_t>(channel)]->text(), expected[channel]);
        window_->WaveSamplesTrack->setValue(2);
        // The legend is rebuilt on refresh: channel 0 with 2 samples is 10000 / 8 = 1250 Hz.
        scope->Refresh();
        QCOMPARE(scope->ChannelChecks[0]->text(), QStringLiteral("channel 0: 1250 Hz"));
    }

    // The legend fits the width the scope has: long frequencies are cut short, the window never widens.
    void legendNeverWidensTheScope_data() {
        QTest::addColumn<int>("ratePosition");
        QTest::addColumn<int>("waveSamples");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("allShownWhole");
        // A rate position of 125 is 125 kS/s, where 2 or 3 samples per wave give the longest
        // frequency texts.
        QTest::newRow("125 kS/s, 2 samples") << 125 << 2 << 720 << false;
        QTest::newRow("125 kS/s, 3 samples") << 125 << 3 << 720 << false;
        QTest::newRow("narrowed by the user") << 125 << 2 << 420 << false;
        QTest::newRow("room for all of it") << 125 << 2 << 1100 << true;
        QTest::newRow("design values") << 10 << 256 << 720 << true;
    }

    void legendNeverWidensTheScope() {
        QFETCH(int, ratePosition);
        QFETCH(int, waveSamples);
        QFETCH(int, width);
        QFETCH(bool, allShownWhole);
        TScopeWindow* scope = OpenScope();
        QVERIFY(scope != nullptr);
        // The size is set before the settings change, so the new, longer texts must fit this width
        // instead of growing it.
        scope->resize(width, 420);
        window_->SampleRateTrack->setValue(ratePosition);
        window_->WaveSamplesTrack->setValue(waveSamples);
        scope->Refresh();
        QCoreApplication::sendPostedEvents();  // the layout's request for the new texts
        QCOMPARE(scope->width(), width);
        for (int channel = 0; channel < kScopeChannels; ++channel) {
            const TElidedCheckBox* check = scope->ChannelChecks[static_cast<std::size_t>(channel)];
            QVERIFY2(check->text().startsWith(QStringLiteral("channel %1: ").arg(channel)),
                     qPrintable(check->text()));
            // Every box must end inside the scope, whether or not its text was cut.
            QVERIFY(check->geometry().right() < scope->width());
            const QString shown = check->ShownText();
            if (allShownWhole) {
                QCOMPARE(shown, check->text());
            } else if (shown != check->text()) {
                // A cut text must be a prefix of the full text followed by the ellipsis character,
                // never some other shortening.
                QVERIFY2(shown.endsWith(QStringLiteral("…")) && check->text().startsWith(shown.chopped(1)),
                         qPrintable(shown));
            }
        }
        // Rows not expected to fit whole must cut at least one channel. Otherwise a row would only
        // show that text fits and never test the cutting.
        if (!allShownWhole) {
            const auto cut =
                std::count_if(scope->ChannelChecks.begin(), scope->ChannelChecks.end(),
                              [](const TElidedCheckBox* c) { return c->ShownText() != c->text(); });
            QVERIFY(cut > 0);
        }
    }

    // Frames on a 1280 × 900 screen (a 1024 × 768 one, a second one at x = 1280), the main window's about
    // 258 × 297 and the scope's 722 × 445.
    void firstPlacementIsBesideTheMainWindowOnTheScreen_data() {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QSize>("scope");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("placed");
        // The rows keep an 8-pixel gap from the main window. On the right, 100 + 258 + 8 = 366; on
        // the left, 270 + 722 + 8 = 1000; below, 80 + 297 + 8 = 385; above, 147 + 445 + 8 = 600.
        // In the second row, y = 900 − 445 = 455 keeps the bottom on the screen. With no room
        // beside, x = 1024 − 722 = 302.
        const QSize scope(722, 445);
        const QRect screen(0, 0, 1280, 900);
        QTest::newRow("room on the right")
            << QRect(100, 80, 258, 297) << scope << screen << QRect(366, 80, 722, 445);
        QTest::newRow("right, moved up to stay on the screen")
            << QRect(100, 700, 258, 150) << scope << screen << QRect(366, 455, 722, 445);
        QTest::newRow("the design's place: no room right or left, below")
            << QRect(304, 80, 258, 297) << scope << screen << QRect(304, 385, 722, 445);
        QTest::newRow("room on the left only")
            << QRect(1000, 80, 258, 297) << scope << screen << QRect(270, 80, 722, 445);
        QTest::newRow("above only") << QRect(304, 600, 258, 297) << scope << screen
                                    << QRect(304, 147, 722, 445);
        QTest::newRow("no room beside: on the screen, over the main window")
            << QRect(304, 80, 258, 297) << scope << QRect(0, 0, 1024, 768) << QRect(302, 80, 722, 445);
        QTest::newRow("screen smaller than the scope: made smaller")
            << QRect(0, 0, 258, 297) << scope << QRect(0, 0, 640, 400) << QRect(0, 0, 640, 400);
        QTest::newRow("second screen") << QRect(1400, 100, 258, 297) << scope << QRect(1280, 0, 1920, 1080)
                                       << QRect(1666, 100, 722, 445);
        QTest::newRow("a panel at the top")
            << QRect(100, 30, 258, 297) << scope << QRect(0, 30, 1280, 870) << QRect(366, 30, 722, 445);
    }

    void firstPlacementIsBesideTheMainWindowOnTheScreen() {
        QFETCH(QRect, owner);
        QFETCH(QSize, scope);
        QFETCH(QRect, screen);
        QFETCH(QRect, placed);
        // FirstScopeFrame is pure: the frame depends only on these three rectangles, so no window
        // is needed. Every row must also fall inside its screen.
        const QRect frame = FirstScopeFrame(owner, scope, screen);
        QCOMPARE(frame, placed);
        QVERIFY(screen.contains(frame));
    }

    void scopeOpensWhereThePlacementSays() {
        // The frame margins are the gap between the main window's frame and its client geometry on
        // each side.
        const QRect owner = window_->frameGeometry();
        // The scope's frame is taken to be the main window's, as the window manager draws both alike.
        const QMargins frame(
            window_->geometry().left() - owner.left(), window_->geometry().top() - owner.top(),
            owner.right() - window_->geometry().right(), owner.bottom() - window_->geometry().bottom());
        // The scope's 720 × 420 client area, grown by those margins, gives the frame size that
        // placement is asked about. The screen is the one that holds the main window.
        const QRect expected =
            FirstScopeFrame(owner, QSize(720, 420).grownBy(frame), window_->screen()->availableGeometry());
        TScopeWindow* scope = OpenScope();
        QVERIFY(scope != nullptr);
        QCOMPARE(scope->frameGeometry(), expected);
    }

    void wheelChangesTheSpan() {
        TScopeWindow* scope = OpenScope();
        QVERIFY(scope != nullptr);
        const int start = scope->SpanCombo->currentIndex();
        const QPointF centre = scope->View->rect().center();
        for (const auto& [angle, index] :
             {std::pair{120, start - 1}, {-240, start + 1}, {-1200, 9}, {60, 9}}) {
            QWheelEvent wheel(centre, scope->View->mapToGlobal(centre), QPoint(), QPoint(0, angle),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(scope->View, &wheel);
            QCOMPARE(scope->SpanCombo->currentIndex(), index);
        }
    }

    void f2TogglesTheScopeFromEitherWindowAndItKeepsItsPlace() {
        // Ctrl+F2 on the main window must not open the scope.
        PressF2(window_->windowHandle(), Qt::ControlModifier);
        QVERIFY(Scope() == nullptr || !Scope()->isVisible());
        TScopeWindow* scope = OpenScope();
        QVERIFY(scope != nullptr);
        QVERIFY(scope->isWindow());
        QCOMPARE(scope->windowTitle(), QStringLiteral("dacstream scope"));
        QCOMPARE(window_->windowTitle(), QStringLiteral("MainForm"));
        // The word tap is on only while the scope is shown; hiding it, or closing the main window,
        // turns the tap off.
        QVERIFY(WordTap.Enabled());
        scope->setGeometry(QRect(600, 300, 500, 360));
        const QRect placed = scope->geometry();
        // F2 with Shift, Alt or Ctrl on the scope must not close it; only plain F2 toggles.
        for (const auto modifier : {Qt::ShiftModifier, Qt::AltModifier, Qt::ControlModifier}) {
            PressF2(scope->windowHandle(), modifier);
            QVERIFY(scope->isVisible());
        }
        PressF2(scope->windowHandle());
        QVERIFY(!scope->isVisible());
        QVERIFY(!WordTap.Enabled());
        PressF2(window_->windowHandle());
        QVERIFY(scope->isVisible());
        // Reopening shows the same window at the geometry it had when hidden; it is not placed
        // anew.
        QCOMPARE(scope->geometry(), placed);
        PressF2(window_->windowHandle());
        QVERIFY(!scope->isVisible());
        // Toggling again and again reuses the one scope instead of creating another.
        QVERIFY(window_->findChildren<TScopeWindow*>().size() == 1);
    }

    void closesWithTheMainWindow() {
        TScopeWindow* scope = OpenScope();
        QVERIFY(scope != nullptr);
        // Closing the main window must also hide the scope and stop the tap.
        window_->close();
        QVERIFY(!scope->isVisible());
        QVERIFY(!WordTap.Enabled());
    }
};

QTEST_MAIN(ScopeTest)
#include "scope_test.moc"
