// A hint for a large buffer not yet touched: back it with huge pages where the system has them, so that
// filling 32 MiB costs a few page faults and few TLB misses rather than eight thousand of each. The
// buffer works the same without.
#pragma once

#include <cstddef>

namespace scpi {

void AdviseHugePages(void* data, std::size_t bytes) noexcept;

}  // namespace scpi
