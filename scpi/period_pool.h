// Arbitrary periods whose memory comes back when their last owner lets them go, whichever thread that is:
// upload after upload then writes into pages already in place rather than fresh ones, which the kernel
// must fault in and clear. A period given back waits in one of two slots (an atomic exchange, no lock);
// with both taken it is freed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace scpi {

class PeriodPool : public std::enable_shared_from_this<PeriodPool> {
  public:
    static std::shared_ptr<PeriodPool> Make() { return std::shared_ptr<PeriodPool>(new PeriodPool); }
    ~PeriodPool();

    // A period of this many samples, their values left to the caller.
    std::shared_ptr<std::vector<std::int16_t>> Take(std::size_t samples);

  private:
    PeriodPool() = default;
    void GiveBack(std::vector<std::int16_t>* period) noexcept;

    std::array<std::atomic<std::vector<std::int16_t>*>, 2> returned_{};
};

}  // namespace scpi
