// Generators prepared at a known clock, rendered in refills of uneven sizes, beside the plain reference.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stream/generator/wave_generator.h"
#include "tests/support/reference_generator.h"

namespace generator_tests {

inline constexpr std::uint32_t kBaseClock = 40000000;

// Frames per refill, in turn: single frames, sizes that split the fast path's passes, a whole FIFO.
inline const std::vector<std::size_t> kRefillFrames = {1, 2, 3, 7, 255, 256, 257, 1000, 4096, 5};

// Renders frames from the generator in refills of kRefillFrames' sizes, starting at the given turn.
inline std::vector<std::uint32_t> RenderInRefills(generator::TWaveGenerator& waves, std::size_t frames,
                                                  std::size_t turn = 0) {
    std::vector<std::uint32_t> words(frames * static_cast<std::size_t>(waves.Channels()));
    for (std::size_t done = 0; done < frames; ++turn) {
        const std::size_t n = std::min(kRefillFrames[turn % kRefillFrames.size()], frames - done);
        waves.Render(words.data() + done * static_cast<std::size_t>(waves.Channels()), n);
        done += n;
    }
    return words;
}

// Returns false, with a failure recorded, at the first word that differs.
inline bool SameWords(const std::vector<std::uint32_t>& got, const std::vector<std::uint32_t>& expected,
                      std::size_t firstWord = 0) {
    EXPECT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
        if (got[i] != expected[i]) {
            ADD_FAILURE() << "word " << firstWord + i << ": " << std::hex << got[i] << " instead of "
                          << expected[i];
            return false;
        }
    }
    return true;
}

}  // namespace generator_tests
