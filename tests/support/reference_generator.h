// The wave generator's definition written out plainly, word by word, independent of the code under test:
// 64-bit phase accumulators, extended arithmetic, round half to even, codes clamped to 0..65535.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "stream/generator/wave_settings.h"

// Keeps one 64-bit phase accumulator and one clip count per wave, in the sorted order of waves_.
// Each Fill call goes on from the frame where the last one stopped.
class ReferenceGenerator {
  public:
    // waves in any order; the frame runs in ascending channel order.
    ReferenceGenerator(std::vector<generator::TWave> waves, std::uint32_t baseClock, std::uint32_t divisor)
        : waves_(std::move(waves)) {
        // Sorting fixes the word order within a frame; Slot then maps a channel number to its
        // index.
        std::sort(waves_.begin(), waves_.end(),
                  [](const auto& a, const auto& b) { return a.channel < b.channel; });
        // Frames per second, since every frame holds one word per wave: a baseClock of 40000000
        // with divisor 4000 and 2 waves gives 5000.
        F = (long double)baseClock / (long double)divisor / (long double)waves_.size();
        for (const auto& w : waves_) {
            p_.push_back(P0(w.phase));
            clipped_.push_back(0);
        }
    }

    // The change takes effect at the start of that frame (several on one frame apply in the order given).
    void ChangeAt(std::uint64_t frame, int channel, const generator::TWaveChange& change) {
        // Applied only when frame_ equals this frame, so a change for a frame already filled never
        // takes effect.
        changes_[frame].push_back({channel, change});
    }

    // The words of the next frames, into words[0 .. frames x channels).
    void Fill(std::uint32_t* words, std::uint64_t frames) {
        for (std::uint64_t f = 0; f < frames; ++f, ++frame_) {
            if (const auto due = changes_.find(frame_); due != changes_.end())
                for (const auto& [channel, change] : due->second) Apply(channel, change);
            for (std::size_t c = 0; c < waves_.size(); ++c) *words++ = Word(c);
        }
    }
    std::vector<std::uint32_t> Words(std::uint64_t frames) {
        // One word per wave per frame.
        std::vector<std::uint32_t> words(frames * waves_.size());
        Fill(words.data(), frames);
        return words;
    }

    long double F;  // frames per second

    std::uint64_t Phase(int channel) const { return p_[Slot(channel)]; }
    std::uint64_t Clipped(int channel) const { return clipped_[Slot(channel)]; }

    // Rounds to the nearest integer under the default rounding mode, so ties go to even. The
    // result is clamped to 0 .. 2^64 - 1.
    static std::uint64_t Round64(long double x) {
        const long double r = nearbyintl(x);
        if (r >= 0x1p64L) return ~0ull;
        return r < 0 ? 0 : (std::uint64_t)r;
    }
    // Maps degrees to a fraction of 2^64, wrapped into [0, 2^64): 90 gives 2^62 and -90 gives 3 x
    // 2^62.
    static std::uint64_t P0(double degrees) {
        long double r = fmodl(nearbyintl((long double)degrees / 360.0L * 0x1p64L), 0x1p64L);
        if (r < 0) r += 0x1p64L;
        return (std::uint64_t)r;
    }
    // The phase step per frame, f / F of a turn: with F 5000 and f 1250 it is 2^62.
    std::uint64_t Delta(long double f) const { return Round64(f * 0x1p64L / F); }
    // floor(a x b / 2^64) by long multiplication in 16-bit digits.
    static std::uint64_t High(std::uint64_t a, std::uint64_t b) {
        // The 128-bit product as eight base-65536 digits, least significant first; the top four
        // digits form the result. For example, High(2^32, 3 x 2^32) is 3.
        std::uint32_t digits[8] = {0};
        for (int i = 0; i < 4; ++i) {
            std::uint64_t carry = 0;
            for (int k = 0; k < 4; ++k) {
                const std::uint64_t t =
                    ((a >> (16 * i)) & 0xFFFF) * ((b >> (16 * k)) & 0xFFFF) + digits[i + k] + carry;
                digits[i + k] = (std::uint32_t)(t & 0xFFFF);
                carry = t >> 16;
            }
            // Carries what is left from this row into the higher digits.
            for (int k = i + 4; carry != 0 && k < 8; ++k) {
                const std::uint64_t t = digits[k] + carry;
                digits[k] = (std::uint32_t)(t & 0xFFFF);
                carry = t >> 16;
            }
        }
        std::uint64_t high = 0;
        for (int k = 7; k >= 4; --k) high = (high << 16) | digits[k];
        return high;
    }

  private:
    // A channel that no wave has maps to slot 0.
    std::size_t Slot(int channel) const {
        for (std::size_t c = 0; c < waves_.size(); ++c)
            if (waves_[c].channel == channel) return c;
        return 0;
    }

    void Apply(int channel, const generator::TWaveChange& change) {
        const std::size_t c = Slot(channel);
        generator::TWave& w = waves_[c];
        const std::uint64_t before = P0(w.phase);
        if (change.function) w.function = *change.function;
        if (change.frequency) w.frequency = *change.frequency;
        if (change.amplitude) w.amplitude = *change.amplitude;
        if (change.offset) w.offset = *change.offset;
        if (change.phase) w.phase = *change.phase;
        if (change.duty) w.duty = *change.duty;
        if (change.symmetry) w.symmetry = *change.symmetry;
        // Shifts the accumulator by the change in the starting phase and keeps the progress made
        // so far. Going from 0 to 90 degrees adds 2^62; going back adds 2^64 - 2^62, which wraps
        // around to a subtraction.
        p_[c] += P0(w.phase) - before;
    }

    std::uint32_t Word(std::size_t c) {
        using generator::TFunction;
        const generator::TWave& w = waves_[c];
        const std::uint64_t j = frame_;
        std::uint64_t delta = Delta(w.frequency);
        std::uint64_t P = p_[c];
        bool active = true;
        if (w.burst) {
            // M frames per burst period and k the frame within it. The wave sounds while fewer
            // than cycles whole turns are done. With delta 2^62 and 2 cycles, frames 0..7 of each
            // period are active.
            const std::uint64_t M = Round64((long double)w.burst->periodS * F);
            const std::uint64_t k = j % M;
            active = High(k, delta) < w.burst->cycles;
            // The phase restarts from the wave's set phase in every period, so the accumulator is
            // not used here.
            P = P0(w.phase) + k * delta;
        } else if (w.sweep) {
            const std::uint64_t N = Round64((long double)w.sweep->seconds * F);
            const long double k = (long double)(j % N), f0 = w.frequency, f1 = w.sweep->toHz;
            // The frequency for this frame. Each run of N frames sweeps again from f0; a linear
            // sweep from 100 to 200 Hz with N 100 gives 150 Hz at k 50.
            const long double f =
                w.sweep->log ? f0 * powl(f1 / f0, k / (long double)N) : f0 + (f1 - f0) * k / N;
            delta = Delta(f);
        }
        // The fraction of a turn, in [0, 1).
        const long double theta = (long double)P / 0x1p64L;
        const std::uint64_t D = Round64((long double)w.duty * 0x1p64L);
        const bool high = w.duty == 1.0 || P < D;  // D is at most 2^64 - 1; a duty of 1 is high throughout
        // Ramp defaults to a symmetry of 1, so it rises over the whole turn. With s 1, theta is
        // always below s, so the falling branch and its division by 1 - s are never reached.
        long double s = w.symmetry ? *w.symmetry : (w.function == TFunction::Ramp ? 1.0L : 0.5L);
        long double v = 0;
        if (active) {
            switch (w.function) {
                case TFunction::Sine:
                    v = sinl(6.283185307179586477L * theta);
                    break;
                case TFunction::Square:
                    v = high ? 1 : -1;
                    break;
                case TFunction::Triangle:
                case TFunction::Ramp:
                    v = theta < s ? -1.0L + (2.0L * theta) / s : 1.0L - (2.0L * (theta - s)) / (1.0L - s);
                    break;
                case TFunction::Pulse:
                    v = high ? 1 : 0;
                    break;
                case TFunction::Dc:
                    v = 0;
                    break;
                case TFunction::Noise: {
                    // Depends only on seed, frame and channel, not on phase or frequency. The top
                    // 53 bits are scaled to [0, 2) and then moved to [-1, 1).
                    std::uint64_t z = w.seed + (j + 1) * 0x9E3779B97F4A7C15ull +
                                      (std::uint64_t)w.channel * 0xD1B54A32D192ED03ull;
                    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
                    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
                    z = z ^ (z >> 31);
                    v = (long double)(z >> 11) * 0x1p-52L - 1;
                    break;
                }
                case TFunction::Arbitrary:
                    // The table index is floor(P x size / 2^64): with 4 entries and P 2^63 it is
                    // 2.
                    v = (long double)w.arbitrary[High(P, w.arbitrary.size())] / 32768.0L;
                    break;
            }
        }
        // Uses llrintl, so under the default mode halves round to even, as Round64 does.
        long long code = llrintl((32768.0L + (long double)w.offset) + (long double)w.amplitude * v);
        if (code < 0 || code > 65535) {
            ++clipped_[c];
            code = code < 0 ? 0 : 65535;
        }
        // A burst wave rebuilds its phase from k each frame, so only the other waves advance the
        // accumulator.
        if (!w.burst) p_[c] += delta;
        // The channel goes in the high half and the code in the low half: channel 2 with code
        // 40000 gives 0x00029C40.
        return ((std::uint32_t)w.channel << 16) | (std::uint32_t)code;
    }

    std::vector<generator::TWave> waves_;
    std::vector<std::uint64_t> p_;
    std::vector<std::uint64_t> clipped_;
    // Counts frames across every Fill call; it is never reset.
    std::uint64_t frame_ = 0;
    std::map<std::uint64_t, std::vector<std::pair<int, generator::TWaveChange>>> changes_;
};
