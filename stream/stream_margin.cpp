/*
 * Keeps a stream's FIFO margin figures in atomics, each written by the streaming thread alone and
 * read by others. Each wake-up adds its fill to a power-of-two histogram, keeps the lowest fill
 * with its divisor, may count a low-margin warning and extends the rate measurement. Each refill
 * adds its duration to microsecond buckets. Warnings pass to TakeWarning through a release count
 * and an exchanged lowest value. The rate's five fields are published under an odd/even sequence
 * count, so Snapshot reads them as one set.
 */
#include "stream/stream_margin.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "board/board_clock.h"

TStreamMargin StreamMargin;

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// One writer: a load and a store, no read-modify-write.
template <class T, class V>
void Add(std::atomic<T>& counter, V amount) noexcept {
    counter.store(counter.load(kRelaxed) + static_cast<T>(amount), kRelaxed);
}

double Microseconds(std::uint64_t words, std::uint32_t divisor, std::uint32_t baseClock) {
    return board::TBoardClock(baseClock).PlayOutSeconds(words, divisor) * 1e6;
}

}  // namespace

// min_ and warnLowest_ go to kNone so that the first value compares lower; PublishRate publishes
// the zeroed rate fields, so no interval is measured.
void TStreamMargin::Reset(std::uint32_t baseClock) noexcept {
    baseClock_.store(baseClock, kRelaxed);
    warnings_.store(0, kRelaxed);
    warnLowest_.store(kNone, kRelaxed);
    warningsTaken_.store(0, kRelaxed);
    wakeups_.store(0, kRelaxed);
    min_.store(kNone, kRelaxed);
    for (auto& bucket : fills_) bucket.store(0, kRelaxed);
    for (auto& bucket : refills_) bucket.store(0, kRelaxed);
    refillCount_.store(0, kRelaxed);
    refillMaxNs_.store(0, kRelaxed);
    measuring_ = false;
    divisor_ = 0;
    startNs_ = startConsumed_ = lastNs_ = lastConsumed_ = 0;
    PublishRate();
}

void TStreamMargin::Wakeup(std::uint32_t fill, std::int64_t written, std::int64_t wokeNs,
                           std::uint32_t divisor) noexcept {
    Add(wakeups_, 1);
    // bit_width picks the bucket: fill 0 goes to bucket 0, 1 to 1, 2 and 3 to 2, 1000 to 10.
    Add(fills_[static_cast<std::size_t>(std::bit_width(fill))], 1);
    // Fill in the high 32 bits and divisor in the low makes one integer comparison order by fill
    // first; fill 5 at divisor 100 is below fill 6 at any divisor.
    if (const std::uint64_t packed = std::uint64_t{fill} << 32 | divisor; packed < min_.load(kRelaxed)) {
        min_.store(packed, kRelaxed);
    }
    Warn(fill, divisor);
    // A divisor write changes the rate: the measurement starts again at this wake-up.
    const std::int64_t consumed = written - fill;
    // measuring_ is false after Reset, so the first wake-up also starts a measurement.
    if (!measuring_ || divisor != divisor_) {
        measuring_ = true;
        divisor_ = divisor;
        startNs_ = wokeNs;
        startConsumed_ = consumed;
    }
    lastNs_ = wokeNs;
    lastConsumed_ = consumed;
    PublishRate();
}

void TStreamMargin::SetWarnMargin(std::chrono::microseconds margin) noexcept {
    warnMarginUs_.store(std::max<std::int64_t>(margin.count(), 0), kRelaxed);
}

void TStreamMargin::Warn(std::uint32_t fill, std::uint32_t divisor) noexcept {
    const std::int64_t marginUs = warnMarginUs_.load(kRelaxed);
    const std::uint32_t baseClock = baseClock_.load(kRelaxed);
    // A zero margin turns warnings off, and without a divisor or base clock there is no play-out
    // time to compare.
    if (marginUs == 0 || divisor == 0 || baseClock == 0) return;
    if (Microseconds(fill, divisor, baseClock) >= static_cast<double>(marginUs)) return;
    // The lowest first, then the count with release: a taker that sees the count sees the lowest too.
    const std::uint64_t packed = std::uint64_t{fill} << 32 | divisor;
    std::uint64_t lowest = warnLowest_.load(kRelaxed);
    // TakeWarning may exchange warnLowest_ to kNone at the same time, so a compare-exchange lowers
    // it only while packed is still below; a failed attempt reloads lowest.
    while (packed < lowest && !warnLowest_.compare_exchange_weak(lowest, packed, kRelaxed)) {
    }
    warnings_.store(warnings_.load(kRelaxed) + 1, std::memory_order_release);
}

std::optional<TStreamMargin::TWarning> TStreamMargin::TakeWarning() noexcept {
    // New counts the warnings since the last take: 7 in all with 4 taken gives 3.
    const std::uint64_t total = warnings_.load(std::memory_order_acquire);
    const std::uint64_t taken = warningsTaken_.load(kRelaxed);
    if (total == taken) return std::nullopt;
    warningsTaken_.store(total, kRelaxed);
    TWarning warning;
    warning.New = total - taken;
    warning.Total = total;
    // Exchanging to kNone hands over the lowest and starts a fresh one; if it was already kNone,
    // the lowest fields stay empty.
    if (const std::uint64_t lowest = warnLowest_.exchange(kNone, std::memory_order_acq_rel);
        lowest != kNone) {
        warning.LowestWords = static_cast<std::uint32_t>(lowest >> 32);
        const auto divisor = static_cast<std::uint32_t>(lowest);
        warning.LowestMicroseconds = Microseconds(*warning.LowestWords, divisor, baseClock_.load(kRelaxed));
    }
    return warning;
}

void TStreamMargin::Refilled(std::int64_t wokeNs, std::int64_t doneNs) noexcept {
    // A negative duration counts as zero, and ns / 1000 picks the microsecond bucket: 2500 ns goes
    // to bucket 2, and anything from kRefillBuckets - 1 microseconds up goes to the last.
    const std::int64_t ns = std::max<std::int64_t>(doneNs - wokeNs, 0);
    Add(refills_[static_cast<std::size_t>(std::min<std::int64_t>(ns / 1000, kRefillBuckets - 1))], 1);
    Add(refillCount_, 1);
    if (ns > refillMaxNs_.load(kRelaxed)) refillMaxNs_.store(ns, kRelaxed);
}

void TStreamMargin::PublishRate() noexcept {
    // The count is odd while the fields change; a reader that sees it odd, or changed after its
    // loads, reads again.
    const std::uint32_t sequence = rateSequence_.load(kRelaxed);
    rateSequence_.store(sequence + 1, kRelaxed);
    // Release stores: a reader whose acquire load takes one of the new values sees the odd count too, and
    // reads again. (In place of fences, which ThreadSanitizer cannot follow; on x86 the same moves.)
    rateDivisor_.store(divisor_, std::memory_order_release);
    firstNs_.store(startNs_, std::memory_order_release);
    firstConsumed_.store(startConsumed_, std::memory_order_release);
    latestNs_.store(lastNs_, std::memory_order_release);
    latestConsumed_.store(lastConsumed_, std::memory_order_release);
    rateSequence_.store(sequence + 2, std::memory_order_release);
}

TStreamReport::TMargin TStreamMargin::Snapshot(std::uint32_t baseClock) const {
    TStreamReport::TMargin margin;
    margin.Wakeups = wakeups_.load(kRelaxed);
    margin.Warnings = warnings_.load(kRelaxed);
    if (const std::uint64_t min = min_.load(kRelaxed); min != kNone) {
        margin.MinWords = static_cast<std::uint32_t>(min >> 32);
        const auto divisor = static_cast<std::uint32_t>(min);
        if (baseClock != 0 && divisor != 0) {
            const board::TBoardClock clock(baseClock);
            margin.MinMicroseconds = clock.PlayOutSeconds(*margin.MinWords, divisor) * 1e6;
            margin.MinRateHz = clock.RateHz(divisor);
        }
    }
    for (int k = 0; k < kFillBuckets; ++k) {
        if (const std::uint64_t count = fills_[static_cast<std::size_t>(k)].load(kRelaxed); count != 0) {
            margin.Histogram.emplace_back(BucketFloor(k), count);
        }
    }

    // A quantile is given to the microsecond below (its bucket's floor); beyond the last bucket, the longest.
    std::array<std::uint32_t, kRefillBuckets> refills;
    std::uint64_t total = 0;
    // The buckets are copied first, so both quantiles rank against the same counts while the
    // writer goes on.
    for (std::size_t k = 0; k < refills.size(); ++k) total += refills[k] = refills_[k].load(kRelaxed);
    if (total != 0) {
        const double maxUs = static_cast<double>(refillMaxNs_.load(kRelaxed)) / 1000;
        const auto quantile = [&](double q) {
            // Rank ceil(q * total), at least 1: with 200 refills, P99 is rank 198, and the first
            // bucket whose running count reaches 198 gives its index in microseconds.
            const auto rank = static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(total)));
            std::uint64_t seen = 0;
            for (std::size_t k = 0; k < refills.size(); ++k) {
                seen += refills[k];
                if (seen >= std::max<std::uint64_t>(rank, 1)) {
                    return k + 1 == refills.size() ? maxUs : static_cast<double>(k);
                }
            }
            return maxUs;
        };
        margin.RefillP50Us = quantile(0.5);
        margin.RefillP99Us = quantile(0.99);
        margin.RefillMaxUs = maxUs;
    }

    std::uint32_t divisor;
    std::int64_t firstNs, firstConsumed, latestNs, latestConsumed;
    // The loop ends only when the count was even before the loads and unchanged after them, so the
    // five values come from one PublishRate.
    for (;;) {
        const std::uint32_t before = rateSequence_.load(std::memory_order_acquire);
        divisor = rateDivisor_.load(std::memory_order_acquire);
        firstNs = firstNs_.load(std::memory_order_acquire);
        firstConsumed = firstConsumed_.load(std::memory_order_acquire);
        latestNs = latestNs_.load(std::memory_order_acquire);
        latestConsumed = latestConsumed_.load(std::memory_order_acquire);
        if ((before & 1) == 0 && rateSequence_.load(kRelaxed) == before) break;
    }
    // The rate needs two wake-ups at different times: 80000 words consumed over 0.5 s measures
    // 160000 Hz.
    if (latestNs > firstNs) {
        margin.MeasuredSeconds = static_cast<double>(latestNs - firstNs) * 1e-9;
        margin.MeasuredRateHz = static_cast<double>(latestConsumed - firstConsumed) * 1e9 /
                                static_cast<double>(latestNs - firstNs);
        if (baseClock != 0 && divisor != 0) {
            const double nominal = *board::TBoardClock(baseClock).RateHz(divisor);
            margin.MeasuredRateErrorPpm = board::TBoardClock::ErrorPpm(*margin.MeasuredRateHz, nominal);
        }
    }
    return margin;
}
