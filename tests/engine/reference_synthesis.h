// The synthesis formula written out plainly, independent of the code under test.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Extended arithmetic, 64-bit stored steps and phases, round half to even, the low 16 bits of the code.
class ReferenceSynthesis {
  public:
    std::vector<std::uint32_t> Words(int n, unsigned waveSamples, unsigned amplitude) {
        const long double twoPi = 6.283185307179586477L;
        double step[4];
        for (int c = 0; c < 4; ++c)
            step[c] = (double)(twoPi / (long double)waveSamples / (long double)(c + 1));
        std::vector<std::uint32_t> words;
        for (int j = 0; j < n; ++j) {
            const int c = j % 4;
            const long long code = llrintl(cosl((long double)phase[c]) * (long double)amplitude + 32768.0L);
            words.push_back(((std::uint32_t)c << 16) | ((std::uint32_t)code & 0xFFFF));
            phase[c] = (double)((long double)phase[c] + (long double)step[c]);
            if ((long double)phase[c] >= twoPi) phase[c] = (double)((long double)phase[c] - twoPi);
        }
        return words;
    }
    double phase[4] = {0, 0, 0, 0};
};
