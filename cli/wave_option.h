// The generator's settings on the command line: --wave CH:FUNCTION[,key=value...] for each generated
// channel and --at SECONDS:CH:key=value[,key=value...] for a change at a chosen time. Each error names the
// option and its text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "stream/generator/wave_settings.h"

namespace cli {

struct TWaveOption {
    generator::TWave wave;
    std::string text;  // as given, for the errors
};

struct TAtOption {
    double seconds = 0;  // since the clock started
    int channel = 0;
    generator::TWaveChange change;
    std::string text;
};

// Keys of --wave: freq (Hz, with a k or M suffix), amp (codes, or % of full scale peak to peak: 50% is
// 16384), offset (codes, or % of 32768), phase (degrees), duty and symmetry (0 to 1, or %), seed,
// sweep=F1:SECONDS[:log] and burst=CYCLES:PERIOD_S. --at takes function and the keys up to symmetry.
// Each returns an empty text and fills out, or returns the error and leaves out as it was.
std::string ParseWaveOption(std::string_view text, TWaveOption& out);
std::string ParseAtOption(std::string_view text, TAtOption& out);

// The checks of the options together: no channel twice, every --at for a generated channel.
std::string CheckWaveOptions(const std::vector<TWaveOption>& waves, const std::vector<TAtOption>& changes);
// The checks that need the frame rate F (base clock / divisor / channels), once the board's clock is known:
// frequencies up to F / 2, sweeps and burst periods of at least one frame.
std::string CheckWaveOptionsAt(const std::vector<TWaveOption>& waves, const std::vector<TAtOption>& changes,
                               long double frameRate);

}  // namespace cli
