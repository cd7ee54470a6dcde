/*
 * Reduces a stretch of FIFO words to one min/max pair per channel per pixel column for the scope's
 * traces. out is resized and reset on each call, so a column that receives no word of a channel
 * stays Empty.
 */
#include "ui/scope_decimation.h"

#include <algorithm>

#include "stream/fifo_word.h"

void DecimateMinMax(std::span<const std::uint32_t> words, std::size_t spanWords, int columns,
                    TScopeColumns& out, std::size_t firstSlot) {
    const auto count = static_cast<std::size_t>(std::max(columns, 0));
    for (auto& channel : out) channel.assign(count, TMinMax{});
    if (count == 0 || firstSlot >= spanWords) return;
    const std::size_t endSlot = firstSlot + std::min(words.size(), spanWords - firstSlot);
    std::size_t slot = firstSlot;
    // Slot s goes to column floor(s * columns / spanWords); 64-bit products keep a span of millions of
    // words exact.
    auto column = static_cast<std::size_t>(std::uint64_t{firstSlot} * count / spanWords);
    for (; column < count && slot < endSlot; ++column) {
        // columnEnd is the first slot of the next column, ceil((column + 1) * spanWords /
        // columns). Example: spanWords 10, columns 4 gives ends 3, 5, 8, 10, which matches floor(s
        // * 4 / 10) for each slot s.
        const auto columnEnd = std::min<std::size_t>(
            static_cast<std::size_t>(((std::uint64_t{column} + 1) * spanWords + count - 1) / count), endSlot);
        for (; slot < columnEnd; ++slot) {
            const std::uint32_t word = words[slot - firstSlot];
            const std::uint32_t channel = FIFOWordChannel(word);
            // Only channels 0 to 3 have columns.
            if (channel >= kScopeChannels) continue;
            TMinMax& range = out[channel][column];
            const std::uint16_t code = FIFOWordCode(word);
            range.Min = std::min(range.Min, code);
            range.Max = std::max(range.Max, code);
        }
    }
}
