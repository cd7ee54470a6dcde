#include "virtual_board/exact_timeout.h"

namespace kvx {

// No slack to take away here: the timed wait ends at the system's timer resolution.
ExactTimeouts::ExactTimeouts() noexcept : kept_(0) {}

ExactTimeouts::~ExactTimeouts() = default;

}  // namespace kvx
