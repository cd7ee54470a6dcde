// The scope's plot: the four channels' words as traces, y in per cent of full scale, time in ms, drawn
// with QPainter from a min/max pair per pixel column.
#pragma once

#include <QColor>
#include <QPolygon>
#include <QWidget>
#include <array>
#include <span>

#include "ui/scope_decimation.h"

// What the plot shows, set by the scope window before each repaint.
struct TScopeSettings {
    std::size_t SpanWords = 1000;
    double SpanMs = 100;
    bool Trigger = true;
    bool Paused = false;
    std::array<bool, kScopeChannels> Shown{true, true, true, true};
    QString Note;  // shown instead of the traces while there is nothing to draw
};

class TScopeView : public QWidget {
    Q_OBJECT

  public:
    // The trigger's place: a tenth of the span from the left, so the rise before it shows too.
    static constexpr int kPreTriggerTenths = 1;

    explicit TScopeView(QWidget* parent = nullptr);

    // The words to draw, oldest first; the span must stay valid until the next call.
    void SetWords(std::span<const std::uint32_t> words) { words_ = words; }
    void SetSettings(const TScopeSettings& settings) { settings_ = settings; }
    const TScopeSettings& Settings() const { return settings_; }

    // Where the traces go: +100 % of full scale on its top row, -100 % on its bottom row.
    QRect PlotRect() const;
    static QColor ChannelColour(int channel);
    // Whether the last repaint found a rising crossing of channel 0 to stand on.
    bool Triggered() const { return triggered_; }

  signals:
    // The wheel asks for a shorter (negative) or longer (positive) span by that many steps.
    void SpanStepRequested(int steps);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void DrawGrid(QPainter& painter, const QRect& plot, double leftMs) const;
    void DrawTrace(QPainter& painter, const QRect& plot, int channel);

    std::span<const std::uint32_t> words_;
    TScopeSettings settings_;
    TScopeColumns columns_;
    QPolygon trace_;
    bool triggered_ = false;
    int wheelAngle_ = 0;
};
