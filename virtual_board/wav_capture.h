// Recording one board's outputs 0 to 3 into WAV files while its sample clock runs: one 4-channel 16-bit
// frame per clock tick, underrun ticks included. Frames are gathered in a block and written a block at a
// time, so that a driver call pays for a file write only once in many ticks. Not thread-safe: the board
// calls it under its own mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvx {

// The outputs recorded, and the frames gathered before each write.
inline constexpr std::uint32_t kCaptureChannels = 4;
inline constexpr std::size_t kCaptureBlockFrames = 16384;

// The file name of the capture numbered index: the path itself for 0, else the path with "-index"
// before its extension (the last '.' of its last component), or at its end if it has none.
std::string captureFileName(const std::string& path, std::uint32_t index);

// The index n >= 1 for which candidate is captureFileName(path, n), or 0 if it is none of them.
std::uint32_t captureIndexOf(const std::string& path, const std::string& candidate);

// The frame rate of a clock: base clock / divisor, rounded to whole hertz (at least 1, which a WAV
// header needs).
std::uint32_t captureRate(std::uint32_t base_clock, std::uint32_t divisor);

// Whether this build can write captures (it needs libsndfile).
bool captureSupported();

class WavCapture {
  public:
    WavCapture();
    ~WavCapture();
    WavCapture(const WavCapture&) = delete;
    WavCapture& operator=(const WavCapture&) = delete;

    // Finishes the file being written and gives its path up, then takes path for itself and records to
    // it from the next start on, numbering from 0 again; an empty path switches capture off. A path that
    // another process holds, or that holds an earlier run's files (unless replace), prints one line on
    // stderr and leaves capture off.
    void setPath(std::string path, bool replace = false);
    bool active() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Why the last capture asked for went off (its line on stderr, without the prefix), until a new path
    // is set; empty while capturing, or when switched off.
    const std::string& refusal() const { return refusal_; }
    // Whether a file is open, so that frames() records them.
    bool recording() const { return file_ != nullptr; }

    // Finishes the file being written, then opens the next one at that frame rate. A file that cannot be
    // opened prints one line on stderr and switches capture off.
    void start(std::uint32_t rate);
    // count frames of the held outputs (a clocked word, or count underrun ticks).
    void frames(const std::uint16_t* outputs, std::uint64_t count);
    // Writes what is gathered and closes the file; nothing if none is open.
    void finish();

  private:
    struct File;
    void flush();
    void fail(const std::string& what);
    void release();

    std::string path_;
    std::string refusal_;
    int claim_fd_ = -1;  // the first file, locked for this process while capture is on
    std::uint32_t next_index_ = 0;
    std::unique_ptr<File> file_;
    std::vector<std::int16_t> block_;  // interleaved frames not yet written
};

}  // namespace kvx
