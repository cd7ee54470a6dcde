/*
 * Opens a sound file through libsndfile for --play and turns it into a sample source.
 * OpenSoundFile rejects a file that has other than 1 to 4 channels, no frames or a non-positive
 * rate; it closes the handle and returns only an error text. Otherwise it fills in the format
 * name, frame count and rate, and hands the handle to SoundFileSource, which owns it from then on
 * and closes it when destroyed. The source reads integer subtypes as 32-bit ints and all others as
 * doubles, and Kind and Read make the same choice.
 */
#include "cli/sound_file.h"

#include <sndfile.h>

#include <stdexcept>

namespace cli {
namespace {

// Integer subtypes are read as left-justified 32-bit integers, so that 16-bit samples come through exact
// and wider ones are rounded by our own rule; everything else as doubles, full scale at ±1.
bool IsInteger(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
            return true;
        default:
            return false;
    }
}

// The null handle asks libsndfile about formats in general; a name it leaves null shows as "?".
std::string FormatName(int format) {
    SF_FORMAT_INFO major{}, subtype{};
    major.format = format & SF_FORMAT_TYPEMASK;
    subtype.format = format & SF_FORMAT_SUBMASK;
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major);
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &subtype, sizeof subtype);
    return std::string(major.name ? major.name : "?") + ", " + (subtype.name ? subtype.name : "?");
}

class SoundFileSource final : public TSampleSource {
  public:
    SoundFileSource(SNDFILE* file, const SF_INFO& info) : file_(file), info_(info) {
        // Floats are clamped by the codes, which count them; libsndfile must not clip them first.
        sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    }
    ~SoundFileSource() override { sf_close(file_); }

    samples::TSampleKind Kind() const override {
        return IsInteger(info_.format) ? samples::TSampleKind::Signed32 : samples::TSampleKind::Float64;
    }
    int Channels() const override { return info_.channels; }

    // The buffer must hold frames times Channels() values of the type Kind() picks. A short read
    // with no error is the file's end: asking for 1024 frames with 300 left returns {300, true}.
    TRead Read(void* samples, std::size_t frames) override {
        const auto wanted = static_cast<sf_count_t>(frames);
        const sf_count_t read = Kind() == samples::TSampleKind::Signed32
                                    ? sf_readf_int(file_, static_cast<int*>(samples), wanted)
                                    : sf_readf_double(file_, static_cast<double*>(samples), wanted);
        if (read < wanted && sf_error(file_) != SF_ERR_NO_ERROR)
            throw std::runtime_error(std::string("cannot decode the file: ") + sf_strerror(file_));
        return {static_cast<std::size_t>(read), read < wanted};
    }

    // True when the seek back to frame 0 succeeded.
    bool Rewind() override { return sf_seek(file_, 0, SEEK_SET) == 0; }

  private:
    SNDFILE* file_;
    SF_INFO info_;
};

}  // namespace

bool ReadsSoundFiles() { return true; }

OpenedInput OpenSoundFile(const std::string& path) {
    OpenedInput opened;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        opened.error = "cannot play '" + path + "': libsndfile says \"" + sf_strerror(nullptr) + "\"";
        return opened;
    }
    // Only the first failing check is reported.
    if (info.channels < 1 || info.channels > 4) {
        opened.error = "cannot play '" + path + "': it has " + std::to_string(info.channels) +
                       " channels; the board plays 1 to 4";
    } else if (info.frames <= 0) {
        opened.error = "cannot play '" + path + "': it holds no frames";
    } else if (info.samplerate <= 0) {
        opened.error = "cannot play '" + path + "': its frame rate is 0";
    }
    if (!opened.error.empty()) {
        sf_close(file);
        return opened;
    }
    opened.format = FormatName(info.format);
    opened.frames = info.frames;
    opened.frameRate = static_cast<std::uint32_t>(info.samplerate);
    // From here the source owns file, so this path does not call sf_close.
    opened.source = std::make_unique<SoundFileSource>(file, info);
    return opened;
}

}  // namespace cli
