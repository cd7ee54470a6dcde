#include <sys/prctl.h>

#include "virtual_board/exact_timeout.h"

namespace kvx {

// The least slack is 1 ns (0 would mean the thread's default); a refused change leaves the slack as it was.
ExactTimeouts::ExactTimeouts() noexcept : kept_(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
    if (kept_ > 1) prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}

ExactTimeouts::~ExactTimeouts() {
    if (kept_ > 1) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(kept_), 0, 0, 0);
}

}  // namespace kvx
