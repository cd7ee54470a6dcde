// The code each output rests at when no input sets it: the idle policy's fill frame and the words that end
// a stream. Mid-scale (0 V on a bipolar DAC) unless the user gives one per channel.
#pragma once

#include <array>
#include <cstdint>

#include "stream/fifo_word.h"

// Outputs 0 to 3, in channel order.
using TRestCodes = std::array<std::uint16_t, 4>;
inline constexpr TRestCodes kMidScaleRest{kMidScaleCode, kMidScaleCode, kMidScaleCode, kMidScaleCode};

// How a stream leaves its outputs after its last frame.
enum class TOutputEnd {
    Rest,  // one word per channel 0-3 at its rest code, played out before the clock stops
    Hold,  // nothing appended: each output keeps the last word it got
};

// What the player's output does when a refill finds less input than the FIFO has room for.
enum class TUnderrunPolicy {
    Continue,  // write what there is, count the shortfall, wait for the input
    Stop,      // the first short refill or dry wake-up ends the stream with an error naming the frame
    Hold,      // fill the room with the last frame written (the rest codes before the first)
    Idle,      // fill the room with the rest codes
};
