/*
 * The scope window: Open allocates and enables the word tap, restarts the history and starts a
 * timer, and each tick's Refresh takes new words (unless paused), updates the legend and the
 * explanation from the shared StreamState, and hands the words and fresh settings to the view. A
 * hide that is not spontaneous disables the tap, stops the timer and saves the geometry that the
 * next Open restores. ToggleScopeWindow makes at most one scope per owner and flips it between
 * Open and hide. Event filters on its own window handle and on the owner give F2 to hide it and
 * close it with the owner.
 */
#include "ui/scope_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "board/board_clock.h"
#include "stream/stream_state.h"
#include "stream/word_tap.h"
#include "ui/channel_frequencies.h"
#include "ui/elided_check_box.h"
#include "ui/error_report.h"
#include "ui/scope_placement.h"
#include "ui/tooltip_text.h"

namespace {

// A square of the channel's colour, for its legend entry.
QIcon Swatch(int channel) {
    QPixmap pixmap(12, 12);
    pixmap.fill(TScopeView::ChannelColour(channel));
    return QIcon(pixmap);
}

// Each channel's legend: its frequency where the clock runs, else its plain name.
std::array<QString, kScopeChannels> ChannelLegends(const std::optional<TChannelFrequencies>& frequencies) {
    std::array<QString, kScopeChannels> legends;
    for (int channel = 0; channel < kScopeChannels; ++channel) {
        const auto ch = static_cast<std::size_t>(channel);
        // Without frequencies (no running clock) the legend is "channel N".
        legends[ch] = frequencies
                          ? QString::fromStdString(ChannelFrequencyText(channel, frequencies->Hertz[ch]))
                          : QStringLiteral("channel %1").arg(channel);
    }
    return legends;
}

// The frame the window manager gives a window of the owner's kind: the owner's own, while this one has
// none yet.
QMargins FrameMargins(const QWidget& window) {
    // Each margin is the gap between the frame and client rectangles on that side.
    const QRect frame = window.frameGeometry(), client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

}  // namespace

// Qt::Window makes a separate top-level window that the owner still owns and deletes.
TScopeWindow::TScopeWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("ScopeWindow"));
    setWindowTitle(QStringLiteral("dacstream scope"));

    WhatLabel = new QLabel(this);
    WhatLabel->setObjectName(QStringLiteral("WhatLabel"));
    WhatLabel->setWordWrap(true);
    View = new TScopeView(this);
    View->setObjectName(QStringLiteral("ScopeView"));

    auto* legend = new QHBoxLayout;
    for (int channel = 0; channel < kScopeChannels; ++channel) {
        auto* check = new TElidedCheckBox(this);
        check->setObjectName(QStringLiteral("Channel%1Check").arg(channel));
        check->setIcon(Swatch(channel));
        check->setChecked(true);
        check->setToolTip(tr("Show or hide this channel"));
        connect(check, &QCheckBox::toggled, View, qOverload<>(&QWidget::update));
        // Each takes its share of the width it is given; a long frequency is cut short, not the window
        // widened.
        legend->addWidget(check, 1);
        ChannelChecks[static_cast<std::size_t>(channel)] = check;
    }
    auto* controls = new QHBoxLayout;
    TriggerCheck = new QCheckBox(tr("Trigger"), this);
    TriggerCheck->setObjectName(QStringLiteral("TriggerCheck"));
    TriggerCheck->setToolTip(
        tr("Start the view where channel 0 rises through mid-scale, so a periodic "
           "wave stands still; off, the newest words roll in at the right"));
    TriggerCheck->setChecked(true);
    connect(TriggerCheck, &QCheckBox::toggled, View, qOverload<>(&QWidget::update));
    controls->addWidget(TriggerCheck);
    SpanCombo = new QComboBox(this);
    SpanCombo->setObjectName(QStringLiteral("SpanCombo"));
    SpanCombo->setToolTip(tr("Time across the view; the mouse wheel over the view changes it too"));
    for (const int ms : kSpansMs) SpanCombo->addItem(QStringLiteral("%1 ms").arg(ms));
    SpanCombo->setCurrentIndex(kDefaultSpanIndex);
    connect(SpanCombo, &QComboBox::currentIndexChanged, View, qOverload<>(&QWidget::update));
    auto* spanLabel = new QLabel(tr("Span"), this);
    spanLabel->setBuddy(SpanCombo);
    controls->addWidget(spanLabel);
    controls->addWidget(SpanCombo);
    PauseButton = new QPushButton(tr("Pause"), this);
    PauseButton->setObjectName(QStringLiteral("PauseButton"));
    PauseButton->setCheckable(true);
    // Unpausing marks the next Take so the words the tap overwrote during the pause are not
    // counted as dropped.
    connect(PauseButton, &QPushButton::toggled, this, [this](bool paused) {
        if (!paused) resumed_ = true;
    });
    controls->addWidget(PauseButton);
    controls->addStretch(1);
    DroppedLabel = new QLabel(this);
    DroppedLabel->setObjectName(QStringLiteral("DroppedLabel"));
    DroppedLabel->setToolTip(tr("Words the scope lost because it fell behind the stream"));
    controls->addWidget(DroppedLabel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(WhatLabel);
    layout->addWidget(View, 1);
    layout->addLayout(legend);
    layout->addLayout(controls);

    connect(View, &TScopeView::SpanStepRequested, this, &TScopeWindow::StepSpan);
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, [this] { Guarded([this] { Refresh(); }); });

    // Beside the main window at first, where the screen has room; later where the user left it.
    resize(std::max(720, minimumSizeHint().width()), 420);
    if (owner) PlaceBeside(*owner);
    // F2 reaches the scope before its focused control, as F1 reaches the main window.
    winId();
    windowHandle()->installEventFilter(this);
    // The owner's filter lets the scope see the main window's Close event.
    if (owner) owner->installEventFilter(this);
}

// Disabling the tap stops words being copied for a scope that no longer exists.
TScopeWindow::~TScopeWindow() { WordTap.Disable(); }

void TScopeWindow::PlaceBeside(const QWidget& owner) {
    const QScreen* screen = owner.screen();
    if (screen == nullptr) return;
    const QMargins frame = FrameMargins(owner);
    const QRect placed =
        FirstScopeFrame(owner.frameGeometry(), size().grownBy(frame), screen->availableGeometry());
    resize(placed.size().shrunkBy(frame).expandedTo(minimumSizeHint()));
    move(placed.topLeft());
}

void TScopeWindow::Open() {
    // Restart comes before Enable, so the history starts at the tap's current end and words from
    // before this Open never show.
    WordTap.Allocate();
    history_.Restart(WordTap);
    WordTap.Enable();
    // Losses count again from the start of each opening.
    resumed_ = false;
    if (!geometry_.isEmpty()) restoreGeometry(geometry_);
    show();
    raise();
    activateWindow();
    // An immediate refresh, so the view is not blank until the first tick.
    Refresh();
    refresh_.start();
}

void TScopeWindow::hideEvent(QHideEvent* event) {
    // A spontaneous hide, such as a minimise by the window manager, keeps the tap and timer
    // running; only hide and close stop them.
    if (!event->spontaneous()) {
        WordTap.Disable();
        refresh_.stop();
        geometry_ = saveGeometry();
    }
    QWidget::hideEvent(event);
}

bool TScopeWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        // Only a bare F2 hides the scope; with Shift, Alt or Control held the key goes on as
        // usual.
        const auto held = key.modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
        if (key.key() == Qt::Key_F2 && held == Qt::NoModifier) hide();
    } else if (watched == parent() && event->type() == QEvent::Close) {
        // Closing the main window closes the scope with it.
        close();
    }
    // The event goes on to its target either way.
    return QWidget::eventFilter(watched, event);
}

double TScopeWindow::WordsPerSecond() const {
    // The achieved rate comes from the divisor the clock would pick for the requested rate; with
    // no base clock, or no rate from it, the requested sample rate is used.
    const std::uint32_t baseClock = StreamState.BaseClock.load(std::memory_order_relaxed);
    const std::uint32_t sampleRate = StreamState.SampleRate.load(std::memory_order_relaxed);
    const board::TBoardClock clock(baseClock);
    if (baseClock != 0) {
        if (const auto rate = clock.RateHz(clock.DivisorFor(sampleRate))) return *rate;
    }
    return sampleRate;
}

void TScopeWindow::StepSpan(int steps) {
    SpanCombo->setCurrentIndex(std::clamp(SpanCombo->currentIndex() + steps, 0, SpanCombo->count() - 1));
}

void TScopeWindow::UpdateTexts() {
    const std::uint32_t baseClock = StreamState.BaseClock.load(std::memory_order_relaxed);
    const std::uint32_t sampleRate = StreamState.SampleRate.load(std::memory_order_relaxed);
    const std::optional<TChannelFrequencies> frequencies =
        ChannelFrequencies(baseClock, sampleRate, StreamState.WaveSamples.load(std::memory_order_relaxed));
    const auto legends = ChannelLegends(frequencies);
    for (int channel = 0; channel < kScopeChannels; ++channel) {
        QCheckBox* check = ChannelChecks[static_cast<std::size_t>(channel)];
        // The text is set only when it changes, sparing a relayout on every tick.
        if (check->text() != legends[static_cast<std::size_t>(channel)])
            check->setText(legends[static_cast<std::size_t>(channel)]);
    }
    const std::int32_t fifo = StreamState.FIFOSize.load(std::memory_order_relaxed);
    const double rate = WordsPerSecond();
    std::string what = "Words written to the FIFO, which the board puts out up to ";
    if (fifo > 0 && rate > 0) {
        // Example: 8192 FIFO words at 125000 words/s is 65.536 ms before PlainReal formats it.
        what += PlainReal(fifo * 1000.0L / rate, 3) + " ms later (" + std::to_string(fifo) +
                " FIFO words at " + PlainReal(rate, 3) + " words/s)";
    } else {
        what += "one FIFO's depth later (FIFO words / rate)";
    }
    // whatSource_ holds the last text set, so the label is rewritten only on a change.
    if (what != whatSource_) {
        whatSource_ = what;
        WhatLabel->setText(QString::fromStdString(what));
    }
    DroppedLabel->setText(
        history_.Dropped() == 0 ? QString() : QStringLiteral("words dropped: %1").arg(history_.Dropped()));
}

void TScopeWindow::Refresh() {
    const bool paused = PauseButton->isChecked();
    if (!paused) {
        // While paused, nothing is taken, and the tap overwrites the words it holds; the first
        // Take after resuming discards them uncounted.
        history_.Take(WordTap, !resumed_);
        resumed_ = false;
    }
    UpdateTexts();
    TScopeSettings settings;
    const int spanMs = kSpansMs[static_cast<std::size_t>(SpanCombo->currentIndex())];
    settings.SpanMs = spanMs;
    // At least a word per channel; at most what the history holds beside the trigger's search.
    settings.SpanWords = static_cast<std::size_t>(std::clamp<double>(
        std::round(WordsPerSecond() * spanMs / 1000.0), kScopeChannels, TScopeHistory::kCapacity / 2));
    settings.Trigger = TriggerCheck->isChecked();
    settings.Paused = paused;
    for (int channel = 0; channel < kScopeChannels; ++channel)
        settings.Shown[static_cast<std::size_t>(channel)] =
            ChannelChecks[static_cast<std::size_t>(channel)]->isChecked();
    settings.Note = tr("Nothing written to the FIFO since this window opened: Go starts a stream");
    // The span into the history stays valid until the next Take, which only the next Refresh makes
    // before it calls SetWords again.
    View->SetWords(history_.Words());
    View->SetSettings(settings);
    View->update();
}

void ToggleScopeWindow(QWidget* owner) {
    // Only direct children are searched, so each owner has its own single scope, made on first
    // use.
    auto* scope = owner->findChild<TScopeWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (scope == nullptr) scope = new TScopeWindow(owner);
    if (scope->isVisible()) {
        scope->hide();
    } else {
        scope->Open();
    }
}
