// A plain peer of the window, for the benchmarks only: the same main form written the straightforward
// way, so that the window's CPU and wake-ups can be measured beside it. One worker thread primes the FIFO,
// starts the clock, waits on the interrupt and refills with the per-word cosine formula, allocating each
// refill's words; every refill's count is posted to the window (a queued call), which shows it at once.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/korvex.h"

namespace {

constexpr std::uint32_t kRegControl = 0x00, kRegStatus = 0x04, kRegDivisor = 0x08, kRegBaseClock = 0x0C,
                        kRegIrq = 0x40, kRegFifo = 0x50;
constexpr std::uint32_t kIrqEnable = 0x200, kAlmostEmpty = 1u << 28, kEmpty = 1u << 29;
constexpr long double kTwoPi = 6.283185307179586477L;

// The stream's state, shared by the window and the worker.
std::atomic<std::int64_t> boardIndex{0};
// Shared between the GUI thread and the worker as atomics. sampleRate is in samples per second,
// and baseClock is read from the board by Go and by SendRate.
std::atomic<std::uint32_t> baseClock{0}, sampleRate{10000}, amplitude{16384}, waveSamples{256};
// Go measures fifoSize before the worker starts. outCount totals the words the worker has written
// since its priming refill.
std::atomic<std::int32_t> fifoSize{0}, outCount{0};
// phases is not atomic; only refillLock orders its use, both in RefillFIFO and in the worker's
// reset.
std::array<double, 4> phases{};
std::mutex refillLock;  // "Write ×" and the worker both refill

// The divisor is round(baseClock / rate) in long double; for example, 40000000 / 10000 = 4000. A
// zero rate returns early, leaving the divisor as it was and avoiding a division by zero.
void SetRate() {
    const std::uint32_t rate = sampleRate.load();
    if (rate == 0) return;
    PIO_Out32(boardIndex.load(), kRegDivisor,
              static_cast<std::uint32_t>(std::llrint(static_cast<long double>(baseClock.load()) / rate)));
}

// Read-modify-write, so only the enable bit changes and the register's other bits are kept.
void SetIrq(bool on) {
    const std::int64_t board = boardIndex.load();
    const std::uint32_t value = PIO_In32(board, kRegIrq);
    PIO_Out32(board, kRegIrq, on ? value | kIrqEnable : value & ~kIrqEnable);
}

class PlainForm;
// Set by main before the event loop starts; the queued posts reach the window through it.
PlainForm* form = nullptr;
void PostWriteError(std::int32_t n, std::int32_t result);
void PostOutCount();

// n words of the four-channel cosine, one cosine per word, appended with one write.
void RefillFIFO(std::int32_t n) {
    // A zero or negative count, as FreeRoom can give, writes nothing.
    if (n <= 0) return;
    // Held for the whole refill, so a Write × from the GUI thread and the worker never interleave
    // phase updates or words in the FIFO.
    std::lock_guard lock(refillLock);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(n));
    const long double samples = waveSamples.load();
    double step[4];
    // Channel ch steps 2π / (waveSamples·(ch+1)) per sample of its own. With 256, channel 0
    // completes a cycle every 256 of its samples and channel 3 every 1024.
    for (int ch = 0; ch < 4; ++ch) step[ch] = static_cast<double>(kTwoPi / samples / (ch + 1));
    int ch = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        // amplitude is loaded for every word, so a slider move takes effect mid-refill. Adding
        // 32768 shifts the signed cosine into an unsigned code; the code is masked into the word's
        // low half, with the channel in the high half.
        const long long code =
            std::llrint(std::cos(static_cast<long double>(phases[ch])) * amplitude.load() + 32768.0L);
        words[j] = (static_cast<std::uint32_t>(ch) << 16) | (static_cast<std::uint32_t>(code) & 0xFFFF);
        phases[ch] = static_cast<double>(static_cast<long double>(phases[ch]) + step[ch]);
        // A step is at most π (waveSamples 2, channel 0), so one subtraction keeps the phase below
        // 2π.
        if (phases[ch] >= kTwoPi) phases[ch] = static_cast<double>(phases[ch] - kTwoPi);
        ch = (ch + 1) % 4;
    }
    const std::int32_t result =
        PIO_OUTS32(boardIndex.load(), kRegFifo, static_cast<std::uint32_t>(n), words.data());
    // Errors are posted to the GUI thread rather than shown here, because RefillFIFO also runs on
    // the worker.
    if (result != 0) PostWriteError(n, result);
}

// Room is the capacity Go measured minus the fill read back from the FIFO register.
std::int32_t FreeRoom() {
    return fifoSize.load() - static_cast<std::int32_t>(PIO_In32(boardIndex.load(), kRegFifo));
}
bool AlmostEmpty() { return (PIO_In32(boardIndex.load(), kRegStatus) & kAlmostEmpty) != 0; }

class DACThread : public QThread {
  public:
    std::atomic<bool> stop{false};

  protected:
    // The order of steps is: interrupt disabled, phases reset, FIFO filled to its free room, the
    // interrupt polled, interrupt enabled, and only then the clock started by SetRate.
    void run() override {
        const std::int64_t board = boardIndex.load();
        SetIrq(false);
        {
            std::lock_guard lock(refillLock);
            phases = {0, 0, 0, 0};
        }
        const std::int32_t primed = FreeRoom();
        RefillFIFO(primed);
        // outCount restarts at the priming count on every Go.
        outCount = primed;
        PostOutCount();
        PIO_PollForIRQ(board, 0);
        SetIrq(true);
        SetRate();
        for (;;) {
            // Checked before the first wait and after each wake-up. While the status still reports
            // almost empty, the worker refills again, so one wake-up can lead to several writes.
            if (AlmostEmpty()) {
                while (!stop) {
                    const std::int32_t room = FreeRoom();
                    RefillFIFO(room);
                    outCount += room;
                    // Leaves once a refill has lifted the FIFO above the almost-empty level, or
                    // when stop is set.
                    if (!AlmostEmpty()) break;
                }
                // One post per wake-up rather than per write keeps the GUI's queued calls at the
                // wake-up rate.
                PostOutCount();
            }
            // stop is tested both before and after the wait, because Stop sets it and then aborts
            // the wait. A nonzero return from the wait also ends the loop.
            if (stop || PIO_WaitForIRQ(board, 0) != 0 || stop) break;
        }
        SetIrq(false);
        PIO_PollForIRQ(board, 0);
    }
};

// arrow and page are the slider's single and page steps; tick is the spacing of its tick marks.
QSlider* Track(int minimum, int maximum, int value, int arrow, int page, int tick) {
    auto* track = new QSlider(Qt::Horizontal);
    track->setRange(minimum, maximum);
    track->setValue(value);
    track->setSingleStep(arrow);
    track->setPageStep(page);
    track->setTickInterval(tick);
    track->setTickPosition(QSlider::TicksBelow);
    return track;
}

QLabel* TrackLabel() {
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    label->setFixedHeight(24);
    return label;
}

class PlainForm : public QMainWindow {
  public:
    QComboBox* DeviceCombo = new QComboBox;
    QLabel* AmplitudeLabel = TrackLabel();
    QSlider* AmplitudeTrack = Track(1, 32767, 16384, 64, 1024, 1024);
    QLabel* SampleRateLabel = TrackLabel();
    // Thousands of samples per second, from 1k to 125k, starting at 10k.
    QSlider* SampleRateTrack = Track(1, 125, 10, 1, 5, 5);
    QLabel* WaveSamplesLabel = TrackLabel();
    QSlider* WaveSamplesTrack = Track(2, 258, 256, 1, 16, 16);
    QWidget* Panel1 = new QWidget;
    QLabel* OutCountLabel = new QLabel(Panel1);
    QPushButton* GoStopButton = new QPushButton(QStringLiteral("Go"), Panel1);
    QGroupBox* DebugGroup = new QGroupBox(QStringLiteral("Debug"));
    // The default count for Write ×. It is parsed with base 0, so a hex value such as 0xFC is
    // accepted too.
    QLineEdit* WriteNEdit = new QLineEdit(QStringLiteral("252"));
    QCheckBox* StatusPollCheck = new QCheckBox(QStringLiteral("Status"));
    QLabel* StatusPollLabel = new QLabel;
    QTimer StatusPollTime;
    DACThread* thread = nullptr;

    PlainForm() {
        setWindowTitle(QStringLiteral("MainForm"));
        auto* client = new QWidget;
        auto* layout = new QVBoxLayout(client);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* device = new QGroupBox(QStringLiteral("Device"));
        (new QVBoxLayout(device))->addWidget(DeviceCombo);
        layout->addWidget(device);
        for (QWidget* w : {static_cast<QWidget*>(AmplitudeLabel), static_cast<QWidget*>(AmplitudeTrack),
                           static_cast<QWidget*>(SampleRateLabel), static_cast<QWidget*>(SampleRateTrack),
                           static_cast<QWidget*>(WaveSamplesLabel), static_cast<QWidget*>(WaveSamplesTrack)})
            layout->addWidget(w);
        layout->addWidget(Panel1, 1);
        // Placed by fixed geometry, because Panel1 has no layout.
        GoStopButton->setGeometry(88, 24, 80, 24);
        setCentralWidget(client);
        // Called to create the status bar that ShowWriteError writes to.
        statusBar();
        resize(256, 272);

        // The debug panel, hidden until F1.
        DebugGroup->setParent(client);
        // Positioned over the main layout by geometry. Its background is filled so the widgets
        // underneath don't show through when F1 shows it.
        DebugGroup->setGeometry(40, 88, 209, 144);
        DebugGroup->setAutoFillBackground(true);
        auto* debug = new QHBoxLayout(DebugGroup);
        auto* buttons = new QVBoxLayout;
        auto* writeN = new QHBoxLayout;
        auto* writeNButton = new QPushButton(QStringLiteral("Write ×"));
        writeN->addWidget(writeNButton);
        writeN->addWidget(WriteNEdit);
        buttons->addLayout(writeN);
        auto* setRate = new QPushButton(QStringLiteral("Set Rate"));
        auto* setRate1k = new QPushButton(QStringLiteral("Set Rate/1k"));
        buttons->addWidget(setRate);
        buttons->addWidget(setRate1k);
        auto* irq = new QHBoxLayout;
        auto* irqOn = new QPushButton(QStringLiteral("En"));
        auto* irqOff = new QPushButton(QStringLiteral("Dis"));
        irq->addWidget(new QLabel(QStringLiteral("DAC PAE IRQ")));
        irq->addWidget(irqOn);
        irq->addWidget(irqOff);
        buttons->addLayout(irq);
        debug->addLayout(buttons);
        auto* status = new QVBoxLayout;
        status->addWidget(StatusPollCheck);
        status->addWidget(StatusPollLabel, 1);
        debug->addLayout(status);
        DebugGroup->hide();
        StatusPollTime.setInterval(15);

        // Adds one entry per index from 0 to the highest, even when the name can't be read. This
        // keeps each combo index equal to its board index, which Go relies on.
        for (int i = 0; i <= BRD_GetHighestBoardIndex(); ++i) {
            char name[260] = {};
            std::uint32_t length = sizeof name;
            // length passes the buffer's size in and receives the name's length back.
            const std::uint32_t r = BRD_GetNameA(i, sizeof name, name, &length);
            const std::string text =
                r == 0 ? std::string(name, length) : "<Error " + std::to_string(r) + " from BRD_GetName>";
            DeviceCombo->addItem(QStringLiteral("[%1] %2").arg(i).arg(QString::fromLocal8Bit(text)));
        }

        connect(AmplitudeTrack, &QSlider::valueChanged, this, [this](int v) {
            amplitude = static_cast<std::uint32_t>(v);
            const double p = v * 100.0 / 32767;
            // Percent of full scale, rounded and held within 1..99 unless p reaches 100. For
            // example, v = 32767 gives 100, and v = 1 gives 0.003, which rounds to 0 and is lifted
            // to 1.
            const int percent = p >= 100 ? 100 : std::clamp(static_cast<int>(std::nearbyint(p)), 1, 99);
            AmplitudeLabel->setText(QStringLiteral("Amplitude: %1% pk-pk").arg(percent));
        });
        connect(SampleRateTrack, &QSlider::valueChanged, this, [this](int v) {
            SampleRateLabel->setText(QStringLiteral("Samples/Sec: %1k").arg(v));
            sampleRate = static_cast<std::uint32_t>(v) * 1000;
            // The rate reaches the board here only while streaming; otherwise the worker's SetRate
            // applies it at start.
            if (thread != nullptr) SetRate();
        });
        connect(WaveSamplesTrack, &QSlider::valueChanged, this, [this](int v) {
            waveSamples = static_cast<std::uint32_t>(v);
            WaveSamplesLabel->setText(QStringLiteral("Samples/Wave: %1").arg(v));
        });
        // A null thread pointer means stopped, so the one button toggles between Go and Stop.
        connect(GoStopButton, &QPushButton::clicked, this, [this] { thread == nullptr ? Go() : Stop(); });
        connect(writeNButton, &QPushButton::clicked, this,
                [this] { RefillFIFO(WriteNEdit->text().toInt(nullptr, 0)); });
        connect(setRate, &QPushButton::clicked, this, [this] { SendRate(SampleRateTrack->value() * 1000u); });
        connect(setRate1k, &QPushButton::clicked, this,
                [this] { SendRate(static_cast<std::uint32_t>(SampleRateTrack->value())); });
        connect(irqOn, &QPushButton::clicked, this, [] { SetIrq(true); });
        connect(irqOff, &QPushButton::clicked, this, [] { SetIrq(false); });
        connect(StatusPollCheck, &QCheckBox::toggled, this, [this](bool on) {
            on ? StatusPollTime.start() : StatusPollTime.stop();
            StatusPollLabel->clear();
        });
        connect(&StatusPollTime, &QTimer::timeout, this, [this] {
            StatusPollLabel->setText(QString::number(PIO_In32(boardIndex.load(), kRegStatus), 16));
        });
        // Emitting each valueChanged once fills the labels and the shared atomics from the
        // sliders' initial values.
        AmplitudeTrack->valueChanged(AmplitudeTrack->value());
        SampleRateTrack->valueChanged(SampleRateTrack->value());
        WaveSamplesTrack->valueChanged(WaveSamplesTrack->value());
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_F1) DebugGroup->setVisible(!DebugGroup->isVisible());
        QMainWindow::keyPressEvent(event);
    }

    void SendRate(std::uint32_t rate) {
        sampleRate = rate;
        // The base clock is reread from the board on every send, so this also works before Go.
        baseClock = PIO_In32(boardIndex.load(), kRegBaseClock);
        SetRate();
    }

    void Go() {
        if (DeviceCombo->currentIndex() < 0) return;
        DeviceCombo->setEnabled(false);
        const std::int64_t board = DeviceCombo->currentIndex();
        boardIndex = board;
        baseClock = PIO_In32(board, kRegBaseClock);
        // The clock is stopped (divisor 0) before the FIFO is measured, so no words drain during
        // the count.
        PIO_Out32(board, kRegDivisor, 0);
        PIO_Out32(board, kRegControl, 8);
        // The FIFO's capacity: blocks of zeros after one odd word, until the count turns even.
        std::vector<std::uint32_t> block(1024, 0);
        // Starting with one word makes the fill odd while blocks still fit whole. For a FIFO of
        // 8192 that stops at full, the fill after seven blocks reads 7169, which is odd; the
        // eighth block can only bring it to 8192, which is even, so size ends at 8192.
        PIO_Out32(board, kRegFifo, 0);
        std::int32_t size = 0;
        do {
            PIO_OUTS32(board, kRegFifo, 1024, block.data());
            size += 1024;
        } while ((PIO_In32(board, kRegFifo) & 1) != 0);
        fifoSize = size;
        PIO_Out32(board, kRegControl, 8);
        thread = new DACThread;
        // thread stays non-null until Stop, which is the only call that clears it.
        thread->start(QThread::TimeCriticalPriority);
        GoStopButton->setText(QStringLiteral("Stop"));
    }

    void Stop() {
        const std::int64_t board = boardIndex.load();
        thread->stop = true;
        // stop is set before the wait is aborted, so the worker's check after the wait sees it.
        PIO_AbortIRQWait(board, 0);
        thread->wait();
        delete thread;
        thread = nullptr;
        // Waits up to one second for the empty bit, so words already in the FIFO play out before
        // the clock stops.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while ((PIO_In32(board, kRegStatus) & kEmpty) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Re-enabling the combo lets the next Go pick another board.
        PIO_Out32(board, kRegDivisor, 0);
        DeviceCombo->setEnabled(true);
        GoStopButton->setText(QStringLiteral("Go"));
    }

    void ShowOutCount() {
        OutCountLabel->setText(QString::number(outCount.load()));
        OutCountLabel->adjustSize();
    }
    void ShowWriteError(std::int32_t n, std::int32_t result) {
        statusBar()->showMessage(QStringLiteral("Writing %1 DWords, error %2.").arg(n).arg(result));
    }
};

// Queued into the GUI thread's event loop, so the worker never touches widgets. outCount is read
// when the call runs, not when it is posted.
void PostOutCount() {
    QMetaObject::invokeMethod(
        form, [] { form->ShowOutCount(); }, Qt::QueuedConnection);
}
// n and result are captured by value, so the message shows this write's figures.
void PostWriteError(std::int32_t n, std::int32_t result) {
    QMetaObject::invokeMethod(
        form, [n, result] { form->ShowWriteError(n, result); }, Qt::QueuedConnection);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    PlainForm window;
    form = &window;
    window.show();
    const int status = QApplication::exec();
    // A stream still running when the event loop ends is stopped before the window and its thread
    // are destroyed.
    if (window.thread != nullptr) window.Stop();
    return status;
}
