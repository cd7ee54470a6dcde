// The generator tests' waves: a function at a frequency and an amplitude on one channel, every other
// setting its default.
#pragma once

#include "stream/generator/wave_settings.h"

namespace test_waves {

inline generator::TWave Wave(int channel, generator::TFunction function, double frequency,
                             double amplitude = 16384) {
    generator::TWave wave;
    wave.channel = channel;
    wave.function = function;
    wave.frequency = frequency;
    wave.amplitude = amplitude;
    return wave;
}

}  // namespace test_waves
