#include "scpi/huge_pages.h"

namespace scpi {

// No hint to give where the system has no advice for memory.
void AdviseHugePages(void*, std::size_t) noexcept {}

}  // namespace scpi
