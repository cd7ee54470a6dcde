// The scope's reduction of many FIFO words to what one pixel column can show: per channel, the lowest and
// the highest code among its words that fall in the column. Pure, no Qt.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr int kScopeChannels = 4;

// The codes of one channel's words in one column; a column without any of its words is empty.
struct TMinMax {
    std::uint16_t Min = 0xFFFF;
    std::uint16_t Max = 0;
    bool Empty() const { return Min > Max; }
    bool operator==(const TMinMax&) const = default;
};

using TScopeColumns = std::array<std::vector<TMinMax>, kScopeChannels>;

// Spreads a span of spanWords word slots evenly over `columns` columns (slot s goes to column
// s * columns / spanWords, rounded down) and puts words in the slots from firstSlot on
// (those beyond the span are left out), the other slots staying empty. Each channel's column gets the min and
// max code of that channel's words in it (the channel from bits 16 to 19; words of channels 4 to 15 are left
// out). Reuses out's memory.
void DecimateMinMax(std::span<const std::uint32_t> words, std::size_t spanWords, int columns,
                    TScopeColumns& out, std::size_t firstSlot = 0);
