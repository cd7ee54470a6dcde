// The names and the frame rate of capture files (see wav_capture.h).
#include <algorithm>
#include <cstdio>

#include "virtual_board/wav_capture.h"

namespace kvx {

std::string captureFileName(const std::string& path, std::uint32_t index) {
    if (index == 0) return path;
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const bool has_extension = dot != std::string::npos && dot > name_start;
    const std::size_t at = has_extension ? dot : path.size();
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%u", static_cast<unsigned>(index));
    return path.substr(0, at) + suffix + path.substr(at);
}

std::uint32_t captureRate(std::uint32_t base_clock, std::uint32_t divisor) {
    if (divisor == 0) return 1;
    const std::uint64_t rate = (std::uint64_t{base_clock} + divisor / 2) / divisor;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(rate, 1));
}

}  // namespace kvx
