// The main window's tooltips, refreshed whenever the settings or the stream change, and once more just
// before OutCountLabel's shows (a worker that ends by itself tells the window nothing).
#include <QLabel>

#include "platform/scheduling_text.h"
#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "ui/MainUnit.h"
#include "ui/tooltip_text.h"

void TMainForm::UpdateToolTips() {
    const std::uint32_t baseClock = StreamState.BaseClock.load(std::memory_order_relaxed);
    const std::uint32_t sampleRate = StreamState.SampleRate.load(std::memory_order_relaxed);
    SampleRateLabel->setToolTip(QString::fromStdString(SampleRateToolTip(baseClock, sampleRate)));
    WaveSamplesLabel->setToolTip(QString::fromStdString(
        WaveSamplesToolTip(baseClock, sampleRate, StreamState.WaveSamples.load(std::memory_order_relaxed))));

    const TStreamReport report = CurrentStreamReport();
    if (!report.Started) return;
    TStreamFacts facts;
    facts.FIFOSize = StreamState.FIFOSize.load(std::memory_order_relaxed);
    facts.BaseClock = baseClock;
    facts.SampleRate = sampleRate;
    facts.Scheduling = platform::SchedulingText(report.Grant);
    facts.DryWakeups = StreamState.DryWakeups.load(std::memory_order_relaxed);
    if (report.EndedByItself) facts.EndedByItself = report.Result;
    OutCountLabel->setToolTip(QString::fromStdString(OutCountToolTip(facts)));
}
