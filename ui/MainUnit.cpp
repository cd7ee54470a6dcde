#include "ui/MainUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "platform/str_to_int.h"
#include "platform/window_message_qt.h"
#include "stream/amplitude_percent.h"
#include "stream/board_list.h"
#include "stream/dac_irq.h"
#include "stream/notifications.h"
#include "stream/rounding.h"
#include "stream/settings_ranges.h"
#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "stream/write_n.h"
#include "ui/design_group_box_style.h"
#include "ui/error_report.h"
#include "ui/scope_window.h"
#include "ui/status_text.h"
#include "ui/tooltip_wrap.h"
#include "ui_MainUnit.h"

TMainForm* MainForm = nullptr;

namespace {

// The keys that move a slider; releasing one ends the slider's move.
bool IsSliderKey(int key) {
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            return false;
    }
}

// Panel1's design size and GoStopButton's centre in it: the button keeps that relative place.
constexpr QSizeF kPanel1DesignSize(256, 71);
constexpr QPointF kGoStopDesignCentre(88 + 40, 24 + 12);

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    Ui::TMainForm form;
    form.setupUi(this);
    // The design places the window's frame; the form sets its client area.
    move(304, 80);
    // The icon theme's dacstream icon, as installed with the desktop entry.
    setWindowIcon(QIcon::fromTheme(QStringLiteral("dacstream"), QIcon(QStringLiteral(":/dacstream.svg"))));
    GroupBox1 = form.GroupBox1;
    DeviceCombo = form.DeviceCombo;
    AmplitudeTrack = form.AmplitudeTrack;
    AmplitudeLabel = form.AmplitudeLabel;
    SampleRateLabel = form.SampleRateLabel;
    SampleRateTrack = form.SampleRateTrack;
    WaveSamplesLabel = form.WaveSamplesLabel;
    WaveSamplesTrack = form.WaveSamplesTrack;
    Panel1 = form.Panel1;
    GoStopButton = form.GoStopButton;
    MainStatus = form.MainStatus;
    OutCountLabel = form.OutCountLabel;
    DebugGroup = form.DebugGroup;
    WriteNButton = form.WriteNButton;
    WriteNEdit = form.WriteNEdit;
    Button1 = form.Button1;
    Panel2 = form.Panel2;
    StatusPollCheck = form.StatusPollCheck;
    StatusPollLabel = form.StatusPollLabel;
    // A timer is no widget, so the form cannot hold it.
    StatusPollTime = new QTimer(this);
    StatusPollTime->setObjectName(QStringLiteral("StatusPollTime"));
    StatusPollTime->setInterval(15);
    connect(StatusPollTime, &QTimer::timeout, this, &TMainForm::StatusPollTimeTimer);
    Button2 = form.Button2;
    Label1 = form.Label1;
    DACIRQEnButton = form.DACIRQEnButton;
    DACIRQDisButton = form.DACIRQDisButton;

    // The debug panel floats over the controls, which the form creates after it.
    DebugGroup->raise();
    UseDesignGroupBoxes(this);
    // The status bar speaks in the system's status-bar font, not the window's.
    QFont statusFont = QApplication::font("QStatusBar");
    statusFont.setResolveMask(QFont::AllPropertiesResolved);
    MainStatus->setFont(statusFont);
    Panel1->installEventFilter(this);
    DeviceCombo->installEventFilter(this);
    OutCountLabel->installEventFilter(this);
    DebugGroup->installEventFilter(this);
    winId();  // the native window exists from here on, so its keys can be previewed
    windowHandle()->installEventFilter(this);
    // A slider's handler also runs when a key press or a drag ends, moved or not.
    for (QSlider* track : {AmplitudeTrack, SampleRateTrack, WaveSamplesTrack})
        track->installEventFilter(this);

    WrapToolTips(this);
    MainForm = this;
    platform::SetMainWindow(this);
    Guarded([this] { FormCreate(); });
}

TMainForm::~TMainForm() {
    // A stream still running ends before the window goes; the board is left as it is.
    Guarded([] { EndStreamThread(); });
    platform::SetMainWindow(nullptr);
    MainForm = nullptr;
}

void TMainForm::FormCreate() {
    // Top-align: each spans its parent's width, the rest of the parent below it.
    auto* panel2Layout = new QVBoxLayout(Panel2);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    panel2Layout->setSpacing(0);
    panel2Layout->addWidget(StatusPollCheck);
    panel2Layout->addWidget(StatusPollLabel, 1);
    auto* groupBox1Layout = new QVBoxLayout(GroupBox1);
    groupBox1Layout->setContentsMargins(2, 0, 2, 2);
    groupBox1Layout->setSpacing(0);
    groupBox1Layout->addWidget(DeviceCombo);
    groupBox1Layout->addStretch(1);

    DeviceCombo->clear();
    for (const std::string& item : ListBoards()) DeviceCombo->addItem(QString::fromLocal8Bit(item));
    if (DeviceCombo->count() > 0) DeviceCombo->setCurrentIndex(0);
    UpdateDeviceToolTip();

    AmplitudeTrackChange();
    SampleRateTrackChange();
    WaveSamplesTrackChange();
}

void TMainForm::customEvent(QEvent* event) {
    if (event->type() == platform::MessageEventType(WM_DACWRITEERROR)) {
        Guarded([&] { WMDACWriteError(static_cast<platform::MessageEvent*>(event)->Message); });
    } else if (event->type() == platform::MessageEventType(WM_DACOUTCOUNT)) {
        Guarded([&] { WMDACOutCount(static_cast<platform::MessageEvent*>(event)->Message); });
    } else {
        QMainWindow::customEvent(event);
    }
}

void TMainForm::WMDACWriteError(const platform::TMessage& message) {
    MainStatus->showMessage(QString::fromStdString(WriteErrorText(message)));
}

void TMainForm::WMDACOutCount(const platform::TMessage&) {
    OutCountLabel->setText(QString::number(StreamState.OutCount.load(std::memory_order_relaxed)));
    OutCountLabel->adjustSize();
    UpdateToolTips();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::KeyPress) {
        // Key preview: the window sees each key before the focused control, which then gets it too.
        FormKeyDown(*static_cast<QKeyEvent*>(event));
    } else if (watched == DebugGroup) {
        Guarded([&] { DebugGroupMouse(event); });
    } else if (watched == DeviceCombo && event->type() == QEvent::ToolTip) {
        Guarded([this] { UpdateDeviceToolTip(); });
    } else if (watched == OutCountLabel && event->type() == QEvent::ToolTip) {
        Guarded([this] { UpdateToolTips(); });
    } else if (watched == Panel1 && event->type() == QEvent::Resize) {
        Guarded([this] { PlaceGoStopButton(); });
    } else if (watched == AmplitudeTrack || watched == SampleRateTrack || watched == WaveSamplesTrack) {
        const bool moveEnds =
            (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat() &&
             IsSliderKey(static_cast<QKeyEvent*>(event)->key())) ||
            (event->type() == QEvent::MouseButtonRelease &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton);
        if (moveEnds) SliderMoveEnded(static_cast<QSlider*>(watched));
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::DebugGroupMouse(QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return;
    const auto& mouse = *static_cast<QMouseEvent*>(event);
    const QPoint cursor = mouse.globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress && mouse.button() == Qt::LeftButton) {
        debugPress_ = cursor;
    } else if (type == QEvent::MouseMove && debugPress_ && !DebugGroup->isWindow() &&
               (cursor - *debugPress_).manhattanLength() >= QApplication::startDragDistance()) {
        FloatDebugGroup(cursor);
    } else if (type == QEvent::MouseButtonRelease) {
        debugPress_.reset();
    }
}

void TMainForm::FloatDebugGroup(QPoint cursor) {
    // A small tool window owned by the main window: it closes with it and never keeps the program alive.
    const QPoint topLeft = DebugGroup->mapToGlobal(QPoint(0, 0)) + (cursor - *debugPress_);
    debugPress_.reset();
    DebugGroup->setAttribute(Qt::WA_WindowPropagation);  // it keeps the window's font
    DebugGroup->setParent(this, Qt::Tool);
    DebugGroup->setWindowTitle(DebugGroup->title());
    DebugGroup->move(topLeft);
    DebugGroup->show();
    // Where the window manager can, it takes over the drag that began on the panel.
    if (QWindow* floating = DebugGroup->windowHandle()) floating->startSystemMove();
}

void TMainForm::SliderMoveEnded(QSlider* track) {
    if (track == AmplitudeTrack) AmplitudeTrackChange();
    if (track == SampleRateTrack) SampleRateTrackChange();
    if (track == WaveSamplesTrack) WaveSamplesTrackChange();
}

void TMainForm::PlaceGoStopButton() {
    const QSizeF panel = Panel1->size();
    const QPointF centre(kGoStopDesignCentre.x() * panel.width() / kPanel1DesignSize.width(),
                         kGoStopDesignCentre.y() * panel.height() / kPanel1DesignSize.height());
    const QSize button = GoStopButton->size();
    GoStopButton->move(qRound(centre.x() - button.width() / 2.0), qRound(centre.y() - button.height() / 2.0));
}

void TMainForm::AmplitudeTrackChange() {
    Guarded([this] {
        const int position = AmplitudeTrack->value();
        StreamState.Amplitude.store(static_cast<std::uint32_t>(position), std::memory_order_relaxed);
        AmplitudeLabel->setText(QStringLiteral("Amplitude: %1% pk-pk").arg(AmplitudePercent(position)));
    });
}

void TMainForm::SampleRateTrackChange() {
    Guarded([this] {
        const int position = SampleRateTrack->value();
        SampleRateLabel->setText(QStringLiteral("Samples/Sec: %1k").arg(position));
        StreamState.SampleRate.store(static_cast<std::uint32_t>(position) * settings::kSampleRatePerPosition,
                                     std::memory_order_relaxed);
        // While streaming the board's rate follows at once; otherwise it applies at the next start.
        if (StreamState.DACThread != nullptr) StreamState.SetRate();
        UpdateToolTips();
    });
}

void TMainForm::WaveSamplesTrackChange() {
    Guarded([this] {
        const int position = WaveSamplesTrack->value();
        StreamState.WaveSamples.store(static_cast<std::uint32_t>(position), std::memory_order_relaxed);
        WaveSamplesLabel->setText(QStringLiteral("Samples/Wave: %1").arg(position));
        UpdateToolTips();
    });
}

void TMainForm::GoButtonClick() {
    Guarded([this] {
        const int position = DeviceCombo->currentIndex();
        if (position < 0) return;
        // The board cannot change while streaming.
        DeviceCombo->setEnabled(false);
        try {
            StartStream(position);
        } catch (...) {
            DeviceCombo->setEnabled(true);
            throw;
        }
        GoStopButton->setText(QStringLiteral("Stop"));
        disconnect(GoStopButton, &QPushButton::clicked, this, &TMainForm::GoButtonClick);
        connect(GoStopButton, &QPushButton::clicked, this, &TMainForm::StopButtonClick);
        UpdateToolTips();
    });
}

void TMainForm::StopButtonClick() {
    Guarded([this] {
        // Blocks until the thread has ended and the FIFO has drained (at most DrainTimeout); the thread's
        // last count stays queued and shows once this returns.
        StopStream();
        DeviceCombo->setEnabled(true);
        GoStopButton->setText(QStringLiteral("Go"));
        disconnect(GoStopButton, &QPushButton::clicked, this, &TMainForm::StopButtonClick);
        connect(GoStopButton, &QPushButton::clicked, this, &TMainForm::GoButtonClick);
        UpdateToolTips();
    });
}
void TMainForm::FormKeyDown(const QKeyEvent& key) {
    Guarded([&] {
        const auto held = key.modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
        if (key.key() == Qt::Key_F1 && held == Qt::NoModifier)
            DebugGroup->setVisible(!DebugGroup->isVisible());
        // The scope is a window of its own, made at the first F2.
        if (key.key() == Qt::Key_F2 && held == Qt::NoModifier) ToggleScopeWindow(this);
    });
}

void TMainForm::WriteNButtonClick() {
    Guarded([this] { WriteN(platform::StrToInt(WriteNEdit->text().toLocal8Bit().toStdString())); });
}

void TMainForm::Button1Click() {
    Guarded([this] {
        SendRate(static_cast<std::uint32_t>(SampleRateTrack->value()) * settings::kSampleRatePerPosition);
    });
}

void TMainForm::Button2Click() {
    // A thousandth of the slider's rate, kept (also for the next stream) until the slider moves.
    Guarded([this] { SendRate(static_cast<std::uint32_t>(SampleRateTrack->value())); });
}

void TMainForm::SendRate(std::uint32_t sampleRate) {
    StreamState.SampleRate.store(sampleRate, std::memory_order_relaxed);
    StreamState.BaseClock.store(
        PIO_In32(StreamState.BoardIndex.load(std::memory_order_relaxed), dac::RegBaseClock),
        std::memory_order_relaxed);
    StreamState.SetRate();
    UpdateToolTips();
}

void TMainForm::DACIRQEnButtonClick() {
    Guarded([] { EnableDACIrq(StreamState.BoardIndex.load(std::memory_order_relaxed)); });
}

void TMainForm::DACIRQDisButtonClick() {
    Guarded([] { DisableDACIrq(StreamState.BoardIndex.load(std::memory_order_relaxed)); });
}

void TMainForm::StatusPollCheckClick() {
    Guarded([this] {
        if (StatusPollCheck->isChecked()) {
            StatusPollTime->start();
        } else {
            StatusPollTime->stop();
        }
        StatusPollLabel->clear();
    });
}

void TMainForm::StatusPollTimeTimer() {
    Guarded([this] {
        const std::uint32_t status =
            PIO_In32(StreamState.BoardIndex.load(std::memory_order_relaxed), dac::RegStatus);
        StatusPollLabel->setText(QString::fromLatin1(StatusText(status)));
    });
}
