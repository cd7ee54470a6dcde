// A sample source that plays a table held in memory, with a gate that holds frames back as a slow pipe
// would: the player's tests and benchmarks read it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "stream/sample_source.h"

class TableSource final : public TSampleSource {
  public:
    template <class Sample>
    TableSource(samples::TSampleKind kind, int channels, const std::vector<Sample>& table)
        : kind_(kind), channels_(channels), frameBytes_(sizeof(Sample) * static_cast<std::size_t>(channels)) {
        bytes_.resize(table.size() * sizeof(Sample));
        std::memcpy(bytes_.data(), table.data(), bytes_.size());
    }

    samples::TSampleKind Kind() const override { return kind_; }
    int Channels() const override { return channels_; }

    TRead Read(void* samples, std::size_t frames) override {
        const std::size_t total = bytes_.size() / frameBytes_;
        const std::size_t allowed = gate.load() > delivered_ ? gate.load() - delivered_ : 0;
        const std::size_t n = std::min({frames, total - position_, allowed});
        if (n == 0 && position_ < total) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return {};
        }
        std::memcpy(samples, bytes_.data() + position_ * frameBytes_, n * frameBytes_);
        position_ += n;
        delivered_ += n;
        return {n, position_ == total};
    }

    bool Rewind() override {
        position_ = 0;
        return true;
    }

    // The frames it may hand out in all, every pass together; the test moves it while the reader reads.
    std::atomic<std::size_t> gate{std::numeric_limits<std::size_t>::max()};

  private:
    samples::TSampleKind kind_;
    int channels_;
    std::size_t frameBytes_;
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;   // reader thread only
    std::size_t delivered_ = 0;  // reader thread only
};
