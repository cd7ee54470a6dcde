#include "ui/scope_trigger.h"

#include "stream/fifo_word.h"

std::optional<std::size_t> TriggeredStart(std::span<const std::uint32_t> words, std::size_t spanWords,
                                          std::size_t preWords) {
    if (spanWords > words.size() || preWords >= spanWords) return std::nullopt;
    // The crossing t needs t >= preWords and t - preWords + spanWords <= size: search back from the
    // newest such t, so the search takes about one period of channel 0, not the whole history.
    const std::size_t newest = words.size() - spanWords + preWords;
    std::optional<std::size_t> later;  // the channel-0 word after index, if it lies at or below newest
    bool laterAbove = false;
    for (std::size_t index = newest + 1; index-- > 0;) {
        const std::uint32_t word = words[index];
        if (FIFOWordChannel(word) != 0) continue;
        const bool above = FIFOWordCode(word) >= kMidScaleCode;
        if (later && laterAbove && !above) {
            if (*later < preWords) return std::nullopt;
            return *later - preWords;
        }
        if (later && *later < preWords) return std::nullopt;
        later = index;
        laterAbove = above;
    }
    return std::nullopt;
}
