// Where the scope's view begins: at a rising crossing of channel 0 through mid-scale, so a periodic wave
// stands still, or at the newest words. No Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The start of the newest span of spanWords words that has a rising crossing of channel 0 preWords words
// after its start: a word of channel 0 at mid-scale or above whose channel-0 predecessor is below it.
// Nothing when the words hold no such span.
std::optional<std::size_t> TriggeredStart(std::span<const std::uint32_t> words, std::size_t spanWords,
                                          std::size_t preWords);
