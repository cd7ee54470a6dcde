// The amplitude as the window's label shows it, in per cent peak to peak: one formula for every front end.
#pragma once

#include <algorithm>
#include <cstdint>

#include "stream/rounding.h"
#include "stream/settings_ranges.h"

// The shown percentage of an amplitude position: extended-precision factor, round half to even, and no
// 0 % or 100 % unless the position is at an end of the range.
inline int AmplitudePercent(std::int64_t position) {
    constexpr long double kFactor = 100.0L / settings::kAmplitude.max;
    const long double percent = position * kFactor;
    if (percent <= 0) return 0;
    if (percent >= 100) return 100;
    return static_cast<int>(std::clamp<std::int64_t>(stream::RoundHalfEven(percent), 1, 99));
}
