#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "scpi/huge_pages.h"

namespace scpi {

void AdviseHugePages(void* data, std::size_t bytes) noexcept {
    // Below two huge pages it cannot help.
    if (bytes < (std::size_t{4} << 20)) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t aligned = (start + page - 1) / page * page;
    // Refused where transparent huge pages are off: a hint only.
    ::madvise(reinterpret_cast<void*>(aligned), start + bytes - aligned, MADV_HUGEPAGE);
}

}  // namespace scpi
