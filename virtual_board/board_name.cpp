// BRD_GetNameA on one board. The name is copied without a terminating NUL, as the length says.
#include <algorithm>
#include <cstring>
#include <limits>

#include "virtual_board/virtual_board.h"

namespace kvx {

std::uint32_t VirtualBoard::getName(std::uint32_t capacity, char* name, std::uint32_t* length) {
    Lock lock(mutex_);
    catchUp();
    std::uint32_t result = 0;
    if (faults_.name_error != 0) {
        result = faults_.name_error;
    } else if (length == nullptr || (name == nullptr && capacity > 0)) {
        result = KVX_ERROR_INVALID_PARAMETER;
    } else if (faults_.name_length >= 0) {
        // A length the name does not have, to exercise the caller; the copy still stops at capacity.
        if (name != nullptr) std::memcpy(name, name_.data(), std::min(name_length_, capacity));
        *length = static_cast<std::uint32_t>(
            std::min<std::int64_t>(faults_.name_length, std::numeric_limits<std::uint32_t>::max()));
    } else if (name_length_ > capacity) {
        *length = name_length_;
        result = KVX_ERROR_MORE_DATA;
    } else {
        std::memcpy(name, name_.data(), name_length_);
        *length = name_length_;
    }
    log(KVX_OP_GET_NAME, 0, capacity, static_cast<std::int32_t>(result), 0);
    return result;
}

}  // namespace kvx
