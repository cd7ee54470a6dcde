// The names and the frame rate of capture files (see wav_capture.h).
#include <algorithm>
#include <cstdio>

#include "virtual_board/wav_capture.h"

namespace kvx {

namespace {

// Where the number goes: before the extension of the last component, or at the end.
std::size_t numberPosition(const std::string& path) {
    // A dot that is not in the last component, or that starts it, is no extension: "a.b/cap"
    // numbers as "a.b/cap-1" and "out/.wav" as "out/.wav-1".
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const bool has_extension = dot != std::string::npos && dot > name_start;
    return has_extension ? dot : path.size();
}

}  // namespace

// For "cap.wav", head is "cap-" and tail ".wav": "cap-12.wav" gives 12, while "cap-.wav",
// "cap-012.wav" and "cap-1x.wav" give 0.
std::uint32_t captureIndexOf(const std::string& path, const std::string& candidate) {
    const std::size_t at = numberPosition(path);
    const std::string head = path.substr(0, at) + "-";
    const std::string tail = path.substr(at);
    if (candidate.size() <= head.size() + tail.size() || candidate.compare(0, head.size(), head) != 0 ||
        candidate.compare(candidate.size() - tail.size(), tail.size(), tail) != 0)
        return 0;
    const std::string digits = candidate.substr(head.size(), candidate.size() - head.size() - tail.size());
    // At most nine digits keeps the index below 10^9, within 32 bits; a leading zero is refused so
    // each index has only one name.
    if (digits.size() > 9 || digits.front() == '0') return 0;
    std::uint32_t index = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        index = index * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return index;
}

std::string captureFileName(const std::string& path, std::uint32_t index) {
    // Index 0 names the first file, which is the path unchanged.
    if (index == 0) return path;
    const std::size_t at = numberPosition(path);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%u", static_cast<unsigned>(index));
    return path.substr(0, at) + suffix + path.substr(at);
}

std::uint32_t captureRate(std::uint32_t base_clock, std::uint32_t divisor) {
    if (divisor == 0) return 1;
    // Rounded to the nearest count in 64 bits, so the sum cannot overflow: base 1000000, divisor 3
    // gives 1000001 / 3 = 333333.
    const std::uint64_t rate = (std::uint64_t{base_clock} + divisor / 2) / divisor;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(rate, 1));
}

}  // namespace kvx
