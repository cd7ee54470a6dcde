#include "scpi/period_pool.h"

#include "scpi/huge_pages.h"

namespace scpi {

PeriodPool::~PeriodPool() {
    for (auto& slot : returned_) delete slot.load(std::memory_order_acquire);
}

std::shared_ptr<std::vector<std::int16_t>> PeriodPool::Take(std::size_t samples) {
    std::unique_ptr<std::vector<std::int16_t>> period;
    for (auto& slot : returned_) {
        std::unique_ptr<std::vector<std::int16_t>> waiting(slot.exchange(nullptr, std::memory_order_acquire));
        if (waiting && waiting->capacity() >= samples && !period) period = std::move(waiting);
    }
    if (!period) {
        period = std::make_unique<std::vector<std::int16_t>>();
        // Advised before its pages are first touched, which the resize does.
        period->reserve(samples);
        AdviseHugePages(period->data(), samples * sizeof(std::int16_t));
    }
    period->resize(samples);
    // Each period holds the pool, so that a period outliving the server still has somewhere to go.
    return {period.release(),
            [pool = shared_from_this()](std::vector<std::int16_t>* done) { pool->GiveBack(done); }};
}

void PeriodPool::GiveBack(std::vector<std::int16_t>* period) noexcept {
    for (auto& slot : returned_) {
        std::vector<std::int16_t>* empty = nullptr;
        if (slot.compare_exchange_strong(empty, period, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
    delete period;
}

}  // namespace scpi
