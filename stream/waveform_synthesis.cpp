/*
 * Passes the cosine synthesis straight to the path chooser with a plain atomic amplitude, dropping
 * its tally of extended-path words.
 */
#include "stream/waveform_synthesis.h"

#include "stream/waveform_synthesis_paths.h"

void SynthesizeWords(std::uint32_t* words, std::int32_t n, std::array<double, 4>& phases,
                     const std::atomic<std::uint32_t>& waveSamples,
                     const std::atomic<std::uint32_t>& amplitude) {
    synthesis::Synthesize(words, n, phases, waveSamples, amplitude);
}
