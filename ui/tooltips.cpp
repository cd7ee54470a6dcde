// The main window's tooltips, refreshed whenever the settings or the stream change, and once more just
// before OutCountLabel's shows (a worker that ends by itself tells the window nothing).
#include <QComboBox>
#include <QLabel>
#include <array>
#include <utility>

#include "stream/driver_library.h"
#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "ui/MainUnit.h"
#include "ui/driver_capture.h"
#include "ui/tooltip_text.h"

void TMainForm::UpdateToolTips() {
    const std::uint32_t baseClock = StreamState.BaseClock.load(std::memory_order_relaxed);
    const std::uint32_t sampleRate = StreamState.SampleRate.load(std::memory_order_relaxed);
    const std::uint32_t waveSamples = StreamState.WaveSamples.load(std::memory_order_relaxed);
    // The rate's and the frequencies' tooltips follow these settings alone: made only when they change.
    const std::array<std::uint32_t, 3> settings{baseClock, sampleRate, waveSamples};
    if (settings != tipSettings_) {
        SetToolTipText(SampleRateLabel, sampleRateTip_, SampleRateToolTip(baseClock, sampleRate));
        SetToolTipText(WaveSamplesLabel, waveSamplesTip_,
                       WaveSamplesToolTip(baseClock, sampleRate, waveSamples));
        tipSettings_ = settings;
    }

    const TStreamReport report = CurrentStreamReport();
    if (!report.Started) return;
    SetToolTipText(OutCountLabel, outCountTip_, OutCountToolTip(report, baseClock, sampleRate));
}

void TMainForm::SetToolTipText(QWidget* label, std::string& shown, std::string text) {
    if (text == shown && !label->toolTip().isEmpty()) return;
    label->setToolTip(QString::fromStdString(text));
    shown = std::move(text);
}

void TMainForm::UpdateDeviceToolTip() {
    // A capture can go off while streaming (a file that cannot be written): read at each showing.
    DeviceCombo->setToolTip(
        QString::fromLocal8Bit(DeviceToolTip(DriverLibraryPath(), DriverCaptures(DeviceCombo->count() - 1))));
}
