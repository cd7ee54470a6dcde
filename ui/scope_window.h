// The scope: a window of its own that shows the words the refills write to the FIFO, channel by channel,
// as they are written. F2 shows and hides it, from the main window and from the scope itself.
#pragma once

#include <QByteArray>
#include <QTimer>
#include <QWidget>
#include <array>

#include "ui/elided_check_box.h"
#include "ui/scope_history.h"
#include "ui/scope_view.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TScopeWindow : public QWidget {
    Q_OBJECT

  public:
    // The spans the user can choose, in ms.
    static constexpr std::array<int, 10> kSpansMs{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    static constexpr int kDefaultSpanIndex = 8;  // 500 ms: five periods of channel 0 at the design values
    static constexpr int kRefreshMs = 40;        // about 25 frames per second

    // A window owned by `owner` (the main window): it closes with it and never keeps the program alive.
    explicit TScopeWindow(QWidget* owner);
    ~TScopeWindow() override;

    // Shows the window where it was last, with the tap on and an empty history.
    void Open();
    // Takes what the tap got and repaints; the refresh timer's work, callable by tests.
    void Refresh();

    TScopeView* View;
    QLabel* WhatLabel;
    std::array<TElidedCheckBox*, kScopeChannels> ChannelChecks{};
    QCheckBox* TriggerCheck;
    QComboBox* SpanCombo;
    QPushButton* PauseButton;
    QLabel* DroppedLabel;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // The first placement and size, from the owner's frame and screen (ui/scope_placement.h).
    void PlaceBeside(const QWidget& owner);
    void StepSpan(int steps);
    void UpdateTexts();
    double WordsPerSecond() const;

    TScopeHistory history_;
    QTimer refresh_;
    QByteArray geometry_;
    bool resumed_ = false;  // the pause just ended: words the tap overwrote meanwhile were not wanted
    std::string whatSource_;
};

// F2: shows the owner's scope (made at the first press) or hides it.
void ToggleScopeWindow(QWidget* owner);
