// The main window: its controls (laid out by MainUnit.ui) and its handlers, named by control and event.
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/window_message.h"

class QCheckBox;
class QKeyEvent;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStatusBar;
class QTimer;

class TMainForm : public QMainWindow {
    Q_OBJECT

  public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    QGroupBox* GroupBox1;
    QComboBox* DeviceCombo;
    QSlider* AmplitudeTrack;
    QLabel* AmplitudeLabel;
    QLabel* SampleRateLabel;
    QSlider* SampleRateTrack;
    QLabel* WaveSamplesLabel;
    QSlider* WaveSamplesTrack;
    QWidget* Panel1;
    QPushButton* GoStopButton;
    QStatusBar* MainStatus;
    QLabel* OutCountLabel;
    QGroupBox* DebugGroup;
    QPushButton* WriteNButton;
    QLineEdit* WriteNEdit;
    QPushButton* Button1;
    QWidget* Panel2;
    QCheckBox* StatusPollCheck;
    QLabel* StatusPollLabel;
    QTimer* StatusPollTime;
    QPushButton* Button2;
    QLabel* Label1;
    QPushButton* DACIRQEnButton;
    QPushButton* DACIRQDisButton;

  public slots:
    void AmplitudeTrackChange();
    void SampleRateTrackChange();
    void WaveSamplesTrackChange();
    void GoButtonClick();
    void StopButtonClick();
    void WriteNButtonClick();
    void Button1Click();
    void StatusPollCheckClick();
    void StatusPollTimeTimer();
    void DACIRQEnButtonClick();
    void DACIRQDisButtonClick();
    void Button2Click();

  protected:
    // Posted notifications arrive as custom events and go to the message handlers below.
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate();
    void WMDACWriteError(const platform::TMessage& message);
    void WMDACOutCount(const platform::TMessage& message);
    void PlaceGoStopButton();
    void SliderMoveEnded(QSlider* track);
    void FormKeyDown(const QKeyEvent& key);
    void SendRate(std::uint32_t sampleRate);
    void DebugGroupMouse(QEvent* event);
    void FloatDebugGroup(QPoint cursor);
    // The labels' tooltips, from the settings and the stream as they are now (tooltips.cpp).
    void UpdateToolTips();
    // The device list's: the driver library, and the boards' capture where the library tells it.
    void UpdateDeviceToolTip();

    // Sets a label's tooltip only when its text changed: each count refreshes the tooltips, and setting one
    // rewraps it (tooltip_wrap.h).
    static void SetToolTipText(QWidget* label, std::string& shown, std::string text);

    // Where a press on the debug panel began, while the button is held.
    std::optional<QPoint> debugPress_;
    // The tooltip texts last set, before wrapping, and the settings the first two were made from (base
    // clock, sample rate, samples per wave; none before the first).
    std::string sampleRateTip_, waveSamplesTip_, outCountTip_;
    std::optional<std::array<std::uint32_t, 3>> tipSettings_;
};

// The one main window, for as long as it exists.
extern TMainForm* MainForm;
