#include "virtual_board/count_time.h"

#include <limits>

namespace kvx {

namespace {
constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
}  // namespace

// Whole seconds and the remainder are scaled apart: the remainder is below 2^30 and the clock below 2^32,
// so their product fits; only the whole seconds can overflow, and that is checked.
std::uint64_t countsIn(std::uint64_t ns, std::uint32_t counts_per_second) {
    if (counts_per_second == 0) return 0;
    const std::uint64_t seconds = ns / kNsPerSecond;
    const std::uint64_t rest = ns % kNsPerSecond;
    if (seconds > (kMax - counts_per_second) / counts_per_second) return kMax;
    return seconds * counts_per_second + rest * counts_per_second / kNsPerSecond;
}

std::uint64_t nanosecondsFor(std::uint64_t counts, std::uint32_t counts_per_second) {
    if (counts_per_second == 0) return kMax;
    const std::uint64_t seconds = counts / counts_per_second;
    const std::uint64_t rest = counts % counts_per_second;
    const std::uint64_t rest_ns = (rest * kNsPerSecond + counts_per_second - 1) / counts_per_second;
    if (seconds > (kMax - kNsPerSecond) / kNsPerSecond) return kMax;
    return seconds * kNsPerSecond + rest_ns;
}

}  // namespace kvx
