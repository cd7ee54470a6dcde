// Reading a capture file back through libsndfile in tests.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "virtual_board/korvex_virtual.h"

struct WavContents {
    bool opened = false;
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<std::int16_t> samples;  // interleaved frames

    std::size_t Frames() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
};

inline WavContents ReadWav(const std::string& path) {
    WavContents contents;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return contents;
    contents.opened = true;
    contents.rate = info.samplerate;
    contents.channels = info.channels;
    contents.format = info.format;
    contents.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    contents.samples.resize(
        static_cast<std::size_t>(sf_readf_short(file, contents.samples.data(), info.frames)) *
        static_cast<std::size_t>(info.channels));
    sf_close(file);
    return contents;
}

// The frame that the held codes of outputs 0 to 3 give.
inline std::vector<std::int16_t> HeldFrame(const std::uint16_t* codes) {
    std::vector<std::int16_t> frame;
    for (int ch = 0; ch < 4; ++ch)
        frame.push_back(static_cast<std::int16_t>(std::int32_t{codes[ch]} - 32768));
    return frame;
}

// The frames a capture of these clocked words holds: after each word, the outputs it leaves held, starting
// from held (the power-on codes unless given); then underruns frames of the last outputs.
inline std::vector<std::int16_t> ExpectedFrames(
    const std::vector<std::uint32_t>& words, std::uint64_t underruns,
    std::vector<std::uint16_t> held = std::vector<std::uint16_t>(4, KVX_RESET_CODE)) {
    std::vector<std::int16_t> samples;
    auto add = [&] {
        const std::vector<std::int16_t> frame = HeldFrame(held.data());
        samples.insert(samples.end(), frame.begin(), frame.end());
    };
    for (const std::uint32_t word : words) {
        const std::uint32_t channel = (word >> 16) & 0xf;
        if (channel < 4) held[channel] = static_cast<std::uint16_t>(word & 0xffff);
        add();
    }
    for (std::uint64_t i = 0; i < underruns; ++i) add();
    return samples;
}
