/*
 * A test double for the instrument interface that keeps each batch it accepts and hands back
 * whatever refusal, figures, summary and failure events a test has set. Every member takes one
 * mutex. That lets the server thread call Apply, Figures and TakeEvents while a test thread sets
 * values or reads Batches.
 */
#include "tests/scpi/fake_instrument.h"

#include <cmath>
#include <utility>

namespace scpi_test {

std::optional<double> FakeInstrument::FitWordRate(double requested) const {
    // Rounds to the nearest whole divisor of the base clock. For example, 40,000,000 / 33333 is
    // 1200.012, which rounds to 1200 and gives back 33333.333.
    const double divisor = std::nearbyint(identity.baseClockHz / requested);
    // A rate above twice the base clock rounds to divisor 0 and fails here. So does a negative
    // rate, and so does 0, whose infinite quotient is above the 32-bit bound.
    if (divisor < 1 || divisor > 4294967295.0) return std::nullopt;
    return identity.baseClockHz / divisor;
}

std::optional<std::string> FakeInstrument::Apply(const scpi::InstrumentBatch& batch) {
    std::lock_guard lock(mutex_);
    // A refused batch is neither recorded nor allowed to mark figures_ as streamed.
    if (refusal_) return refusal_;
    batches_.push_back(batch);
    // A stream has run once an output went on.
    for (const auto& output : batch.outputs)
        if (output == true) figures_.streamed = true;
    return std::nullopt;
}

scpi::StreamFigures FakeInstrument::Figures() const {
    std::lock_guard lock(mutex_);
    return figures_;
}

std::optional<std::string> FakeInstrument::SummaryJson() const {
    std::lock_guard lock(mutex_);
    return summary_;
}

void FakeInstrument::Refuse(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(text);
}

void FakeInstrument::SetFigures(const scpi::StreamFigures& figures) {
    std::lock_guard lock(mutex_);
    figures_ = figures;
}

void FakeInstrument::SetSummary(std::optional<std::string> json) {
    std::lock_guard lock(mutex_);
    summary_ = std::move(json);
}

std::vector<scpi::DeviceEvent> FakeInstrument::TakeEvents() {
    std::lock_guard lock(mutex_);
    // Hands over every event queued so far and leaves the queue empty, so each event is taken
    // once.
    return std::exchange(events_, {});
}

void FakeInstrument::Fail(scpi::DeviceEvent event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

std::vector<scpi::InstrumentBatch> FakeInstrument::Batches() const {
    std::lock_guard lock(mutex_);
    return batches_;
}

void FakeInstrument::ClearBatches() {
    std::lock_guard lock(mutex_);
    batches_.clear();
}

std::size_t FakeInstrument::BatchCount() const {
    std::lock_guard lock(mutex_);
    return batches_.size();
}

}  // namespace scpi_test
