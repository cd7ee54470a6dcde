/*
 * Records a board's held outputs as 4-channel 16-bit WAV files through libsndfile, or does nothing
 * in a build without capture. setPath claims the path and keeps the first file's descriptor. start
 * opens each numbered file, frames gathers interleaved samples in block_, flush writes each full
 * block, and finish closes the file. Any failure goes through fail, which leaves capture off until
 * a new path is set.
 */
#include "virtual_board/wav_capture.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

#if KVX_WITH_CAPTURE
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "virtual_board/capture_claim.h"
#endif

namespace kvx {

namespace {
constexpr std::int32_t kSampleOffset = 32768;  // code 32768 is mid-scale, the sample 0
}  // namespace

#if KVX_WITH_CAPTURE

bool captureSupported() { return true; }

struct WavCapture::File {
    SNDFILE* handle = nullptr;
    std::string name;
};

void WavCapture::start(std::uint32_t rate) {
    finish();
    if (!active()) return;
    // Index 0 reuses the descriptor claimed in setPath; every later start opens a new "-index"
    // file.
    const std::uint32_t index = next_index_++;
    std::string name = captureFileName(path_, index);
    // The file is opened here, so that a failure is told in the system's words; the first one is the
    // claimed file, which stays open for the lock.
    const int fd = index == 0 ? claim_fd_ : open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        fail("cannot write the capture \"" + name + "\": " + std::strerror(errno));
        return;
    }
    SF_INFO info{};
    // SF_INFO holds the rate as an int, so larger rates are clamped to its maximum.
    info.samplerate = static_cast<int>(std::min<std::uint32_t>(rate, 0x7fffffff));
    info.channels = kCaptureChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // For index 0, libsndfile is told not to close the claimed descriptor, so the lock stays held
    // after sf_close. Later files are closed together with their handle.
    SNDFILE* handle = sf_open_fd(fd, SFM_WRITE, &info, index == 0 ? SF_FALSE : SF_TRUE);
    if (handle == nullptr) {
        // The claimed descriptor is left to release, which fail calls.
        if (index != 0) close(fd);
        fail("cannot write the capture \"" + name + "\": " + sf_strerror(nullptr));
        return;
    }
    // The header follows every block, so the file is a valid WAV file while it grows.
    sf_command(handle, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    try {
        block_.reserve(kCaptureBlockFrames * kCaptureChannels);
        file_ = std::make_unique<File>(File{handle, std::move(name)});
    } catch (const std::bad_alloc&) {
        sf_close(handle);
        fail("no memory for the capture \"" + name + "\"");
    }
}

void WavCapture::flush() {
    if (!file_ || block_.empty()) return;
    // frames always appends whole frames, so the size divides evenly.
    const auto frames = static_cast<sf_count_t>(block_.size() / kCaptureChannels);
    const sf_count_t written = sf_writef_short(file_->handle, block_.data(), frames);
    // The block is cleared even after a short write, so those frames are dropped and never
    // retried.
    block_.clear();
    if (written != frames) {
        const std::string reason = sf_strerror(file_->handle);
        fail("cannot write the capture \"" + file_->name + "\": " + reason);
    }
}

void WavCapture::finish() {
    flush();
    if (!file_) return;
    sf_close(file_->handle);
    file_.reset();
}

void WavCapture::setPath(std::string path, bool replace) {
    finish();
    release();
    refusal_.clear();
    path_ = std::move(path);
    next_index_ = 0;
    if (path_.empty()) return;
    CaptureClaim claim = claimCapturePath(path_, replace);
    if (claim.fd < 0) {
        fail(claim.error);
        return;
    }
    claim_fd_ = claim.fd;
}

void WavCapture::release() {
    // next_index_ == 0 tells releaseCapturePath that no file has been started from this claim.
    releaseCapturePath(path_, claim_fd_, next_index_ == 0);
    claim_fd_ = -1;
}

#else

bool captureSupported() { return false; }

struct WavCapture::File {};

void WavCapture::start(std::uint32_t) {}
// Without capture, file_ is never set, so frames returns early and this never has data to write.
void WavCapture::flush() { block_.clear(); }
void WavCapture::finish() {}
void WavCapture::release() {}

void WavCapture::setPath(std::string path, bool) {
    path_ = std::move(path);
    next_index_ = 0;
}

#endif

WavCapture::WavCapture() = default;

WavCapture::~WavCapture() {
    finish();
    release();
}

void WavCapture::frames(const std::uint16_t* outputs, std::uint64_t count) {
    if (!file_) return;
    std::int16_t frame[kCaptureChannels];
    for (std::uint32_t ch = 0; ch < kCaptureChannels; ++ch)
        frame[ch] = static_cast<std::int16_t>(std::int32_t{outputs[ch]} - kSampleOffset);
    // A failing flush resets file_, which stops the loop.
    for (std::uint64_t i = 0; i < count && file_; ++i) {
        block_.insert(block_.end(), frame, frame + kCaptureChannels);
        if (block_.size() >= kCaptureBlockFrames * kCaptureChannels) flush();
    }
}

// A capture that went wrong ends with one line, and the board goes on without it.
void WavCapture::fail(const std::string& what) {
    std::string line = what;
    while (!line.empty() && (line.back() == '.' || line.back() == ' ')) line.pop_back();
    std::fprintf(stderr, "korvex virtual board: %s; capture is off\n", line.c_str());
    refusal_ = line;
#if KVX_WITH_CAPTURE
    // The handle is closed without writing the gathered block, which is then discarded.
    if (file_) sf_close(file_->handle);
#endif
    file_.reset();
    block_.clear();
    release();
    // An empty path_ makes active() false, so start does nothing until setPath is called again.
    path_.clear();
}

}  // namespace kvx
