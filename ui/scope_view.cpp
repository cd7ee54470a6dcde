/*
 * Draws the scope's plot from the words and settings the window gives it before each update.
 * paintEvent picks the shown words, from the trigger's crossing or the newest span, reduces them
 * with DecimateMinMax into columns_, then draws the grid and each shown channel's trace. The wheel
 * only asks the window for a different span through SpanStepRequested.
 */
#include "ui/scope_view.h"

#include <QPainter>
#include <QWheelEvent>
#include <cstdlib>

#include "stream/fifo_word.h"
#include "ui/scope_trigger.h"

namespace {

// Pixel margins around the plot, leaving room for the per-cent labels at the left and the time
// labels below.
constexpr int kLeft = 52, kRight = 14, kTop = 10, kBottom = 22;
constexpr int kDivisions = 10;
const QColor kBackground(18, 20, 28), kGrid(62, 66, 80), kAxis(110, 116, 134), kText(200, 204, 214);

// The row of a code: 65536 (one above the top code) on the top row, 0 on the bottom row.
int Row(const QRect& plot, std::uint16_t code) {
    const std::int64_t span = plot.height() - 1;
    // The +32768 rounds to the nearest row. Example with a plot 101 rows high (span 100): code
    // 65535 gives row 0, code 32768 gives (3276800 + 32768) / 65536 = 50, code 0 gives row 100.
    return plot.top() + static_cast<int>(((65536 - std::int64_t{code}) * span + 32768) / 65536);
}

QString Number(double value) { return QString::number(value, 'g', 4); }

}  // namespace

TScopeView::TScopeView(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole rect first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(240, 120);
}

QRect TScopeView::PlotRect() const {
    // The floors of 1 and 2 keep at least one column and a Row span of at least 1, however small
    // the widget.
    return QRect(kLeft, kTop, std::max(width() - kLeft - kRight, 1), std::max(height() - kTop - kBottom, 2));
}

QColor TScopeView::ChannelColour(int channel) {
    static const QColor colours[kScopeChannels] = {QColor(255, 208, 0), QColor(0, 190, 255),
                                                   QColor(255, 86, 200), QColor(96, 224, 96)};
    // channel must lie in 0 to 3; it is not checked.
    return colours[channel];
}

void TScopeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    const QRect plot = PlotRect();
    // A span of at least 1 word; pre is a tenth of it, e.g. 100 of 1000.
    const std::size_t span = std::max<std::size_t>(settings_.SpanWords, 1);
    const std::size_t pre = span * kPreTriggerTenths / kDivisions;

    // The view: from the trigger's crossing, else the newest words (a rolling view).
    std::span<const std::uint32_t> shown = words_;
    const std::optional<std::size_t> start =
        settings_.Trigger ? TriggeredStart(words_, span, pre) : std::nullopt;
    triggered_ = start.has_value();
    if (start) {
        // TriggeredStart only returns a start with start + span within the words, so this subspan
        // stays in range.
        shown = words_.subspan(*start, span);
    } else if (words_.size() > span) {
        shown = words_.last(span);
    }
    // Triggered, the axis starts a tenth of the span before 0 ms, the crossing; rolling, it ends
    // at 0 ms with the newest word.
    const double leftMs = triggered_ ? -settings_.SpanMs * kPreTriggerTenths / kDivisions : -settings_.SpanMs;
    DrawGrid(painter, plot, leftMs);

    if (words_.empty()) {
        painter.setPen(kText);
        painter.drawText(plot, Qt::AlignCenter, settings_.Note);
        return;
    }
    // A rolling view of fewer words than the span ends at its right edge, with the newest.
    const std::size_t firstSlot = triggered_ || shown.size() >= span ? 0 : span - shown.size();
    DecimateMinMax(shown, span, plot.width(), columns_, firstSlot);
    painter.setClipRect(plot);
    // Channel 0 last, on top: the trigger follows it.
    for (int channel = kScopeChannels - 1; channel >= 0; --channel)
        if (settings_.Shown[static_cast<std::size_t>(channel)]) DrawTrace(painter, plot, channel);
    painter.setClipping(false);

    QString state;
    if (settings_.Trigger && !triggered_) state = tr("no rising crossing of channel 0: rolling");
    if (settings_.Paused) state = state.isEmpty() ? tr("paused") : tr("paused; ") + state;
    if (!state.isEmpty()) {
        painter.setPen(kText);
        painter.drawText(plot.adjusted(4, 2, -4, 0), Qt::AlignRight | Qt::AlignTop, state);
    }
}

void TScopeView::DrawGrid(QPainter& painter, const QRect& plot, double leftMs) const {
    painter.setPen(kGrid);
    for (int division = 0; division <= kDivisions; ++division) {
        // Spreading over width - 1 puts division 10 on the plot's last column.
        const int x = plot.left() + (plot.width() - 1) * division / kDivisions;
        painter.drawLine(x, plot.top(), x, plot.bottom());
    }
    const QFontMetrics metrics = painter.fontMetrics();
    for (const int percent : {100, 50, 0, -50, -100}) {
        const int y =
            Row(plot, static_cast<std::uint16_t>(std::clamp(32768 + percent * 32768 / 100, 0, 65535)));
        painter.setPen(percent == 0 ? kAxis : kGrid);
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(kText);
        const QString label = QString::number(percent) + " %";
        painter.drawText(QRect(0, y - metrics.height() / 2, kLeft - 6, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, label);
    }
    // Time labels every second division, with the unit at the right.
    for (int division = 0; division <= kDivisions; division += 2) {
        const int x = plot.left() + (plot.width() - 1) * division / kDivisions;
        const double ms = leftMs + settings_.SpanMs * division / kDivisions;
        // A time within a billionth of the span of zero prints as 0, so rounding error in the sum
        // cannot show as a tiny nonzero number.
        QString label = Number(std::abs(ms) < settings_.SpanMs * 1e-9 ? 0.0 : ms);
        if (division == kDivisions) label += " ms";
        const int textWidth = metrics.horizontalAdvance(label);
        // Labels at the two ends are pushed inward so they stay inside the widget.
        const int left = std::clamp(x - textWidth / 2, 0, width() - textWidth);
        painter.drawText(QPoint(left, plot.bottom() + 4 + metrics.ascent()), label);
    }
}

void TScopeView::DrawTrace(QPainter& painter, const QRect& plot, int channel) {
    painter.setPen(QPen(ChannelColour(channel), 1));
    trace_.clear();
    int lastRow = 0;
    const auto& columns = columns_[static_cast<std::size_t>(channel)];
    for (std::size_t column = 0; column < columns.size(); ++column) {
        const TMinMax range = columns[column];
        if (range.Empty()) continue;
        const int x = plot.left() + static_cast<int>(column);
        const int high = Row(plot, range.Max), low = Row(plot, range.Min);
        // Enter the column at the end nearer to where the trace left the last one.
        const bool downward = trace_.isEmpty() || std::abs(lastRow - high) <= std::abs(lastRow - low);
        trace_.append(QPoint(x, downward ? high : low));
        if (high != low) trace_.append(QPoint(x, downward ? low : high));
        lastRow = downward ? low : high;
    }
    // A single vertex is a polyline without a segment, so it is drawn as a point.
    if (trace_.size() == 1) {
        painter.drawPoint(trace_.first());
    } else if (!trace_.isEmpty()) {
        painter.drawPolyline(trace_);
    }
}

void TScopeView::wheelEvent(QWheelEvent* event) {
    // One step per notch (120); finer wheels add up to a notch first.
    wheelAngle_ += event->angleDelta().y();
    // Example: three high-resolution wheel events of 40 each add up to 120 and one step; the
    // remainder carries to the next event. Rolling away (positive) asks for a shorter span.
    const int steps = wheelAngle_ / 120;
    wheelAngle_ -= steps * 120;
    if (steps != 0) emit SpanStepRequested(-steps);
    event->accept();
}
