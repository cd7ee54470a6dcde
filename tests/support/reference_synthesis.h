// The synthesis formula written out plainly, independent of the code under test.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Extended arithmetic, 64-bit stored steps and phases, round half to even, the low 16 bits of the code; the
// cosine of a phase of magnitude 2^63 or more, which the x87 cannot reduce, counts as 0.
class ReferenceSynthesis {
  public:
    // nextAmplitude() gives the amplitude of each word in turn.
    template <class NextAmplitude>
    void Fill(std::uint32_t* words, int n, unsigned waveSamples, NextAmplitude&& nextAmplitude) {
        const long double twoPi = 6.283185307179586477L;
        double step[4];
        for (int c = 0; c < 4; ++c)
            step[c] = (double)(twoPi / (long double)waveSamples / (long double)(c + 1));
        for (int j = 0; j < n; ++j) {
            const int c = j % 4;
            const long double p = phase[c];
            const long double cosine = fabsl(p) >= 0x1p63L ? 0.0L : cosl(p);
            const long long code = llrintl(cosine * (long double)nextAmplitude() + 32768.0L);
            words[j] = ((std::uint32_t)c << 16) | ((std::uint32_t)code & 0xFFFF);
            phase[c] = (double)((long double)phase[c] + (long double)step[c]);
            if ((long double)phase[c] >= twoPi) phase[c] = (double)((long double)phase[c] - twoPi);
        }
    }

    std::vector<std::uint32_t> Words(int n, unsigned waveSamples, unsigned amplitude) {
        std::vector<std::uint32_t> words(n > 0 ? static_cast<std::size_t>(n) : 0);
        Fill(words.data(), n, waveSamples, [amplitude] { return amplitude; });
        return words;
    }

    double phase[4] = {0, 0, 0, 0};
};
