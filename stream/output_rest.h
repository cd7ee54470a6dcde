// Outputs rest at a known level when a stream ends: after the stream's last frame, one word per channel 0
// to 3, in that order, each at the channel's rest code (mid-scale unless given), which plays out before the
// clock stops. A stream that ends with hold appends nothing and its outputs keep the last frame. The words
// are not counted in OutCount.
#pragma once

#include <chrono>
#include <cstdint>

#include "stream/rest_codes.h"
#include "stream/stream_report.h"

struct TOutputRest {
    TOutputEnd End = TOutputEnd::Rest;
    TRestCodes Codes = kMidScaleRest;
};

// How long the rest words wait for room in a FIFO that the stopped stream left full.
inline constexpr std::chrono::seconds kRestRoomTimeout{1};

class TStream;

// After the stream's thread has ended and before the drain, on the stream's board (as every refill): with
// Rest, waits (on the stream's drain timer, at most kRestRoomTimeout) until the FIFO has room for the four
// words, then appends them with one write, under the refill lock; a refused write is told in the Rest
// (its WriteResult), not among the stream's failed writes. The outcome goes into the stream's last report
// (its Rest) and is returned.
TStreamReport::TRest RestOutputs(TStream& stream, const TOutputRest& rest);
