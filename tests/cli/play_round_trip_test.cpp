// dacstream-cli --play as a user runs it, on the virtual board in real time with its capture on: what the
// board put out is what the file held, bit for bit. Low rates, so that a busy machine cannot starve it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "tests/support/sound_files.h"
#include "tests/support/wav_reading.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct ToolResult {
    int status = -1;
    Json summary;
};

class PlayRoundTripTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("dacstream-round-trip-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Runs the tool with the capture into capture, and its summary as JSON.
    static ToolResult Tool(const std::string& args, const std::string& capture) {
        const std::string command = "KORVEX_VIRTUAL_CAPTURE='" + capture + "' '" +
                                    std::getenv("DACSTREAM_CLI") + "' " + args + " --json";
        ToolResult run;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return run;
        std::string out;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        run.status = pclose(pipe);
        run.summary = Json::parse(out, nullptr, false);
        return run;
    }

    // Every n-th capture frame's channels 0 to n-1 are the file's frame: the frame is complete after its
    // last channel's word. After the last frame (played with --end hold) only underrun ticks, holding it,
    // before the clock stops.
    static void ExpectPlayedBack(const std::vector<std::int16_t>& file, int n, const WavContents& capture) {
        ASSERT_TRUE(capture.opened);
        ASSERT_EQ(capture.channels, 4);
        const std::size_t frames = file.size() / static_cast<std::size_t>(n);
        ASSERT_GE(capture.Frames(), frames * static_cast<std::size_t>(n));
        std::size_t differing = 0;
        for (std::size_t f = 0; f < frames; ++f) {
            const std::size_t at = (f * static_cast<std::size_t>(n) + static_cast<std::size_t>(n) - 1) * 4;
            for (int ch = 0; ch < n; ++ch)
                differing += capture.samples[at + static_cast<std::size_t>(ch)] !=
                             file[f * static_cast<std::size_t>(n) + static_cast<std::size_t>(ch)];
        }
        EXPECT_EQ(differing, 0u);
        const std::size_t last = (frames * static_cast<std::size_t>(n) - 1) * 4;
        for (std::size_t at = last; at < capture.samples.size(); at += 4)
            for (int ch = 0; ch < n; ++ch)
                ASSERT_EQ(capture.samples[at + static_cast<std::size_t>(ch)],
                          capture.samples[last + static_cast<std::size_t>(ch)]);
        EXPECT_LT(capture.Frames() - frames * static_cast<std::size_t>(n), 200u)
            << "the clock stopped soon after";
    }

    fs::path dir_;
};

TEST_F(PlayRoundTripTest, AFilesFramesComeOutBitForBit) {
    std::mt19937 random(17);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(std::to_string(n) + " channels");
        // 0.4 s at 8000 frames/s; the extremes and mid-scale among them.
        std::vector<std::int16_t> file(3200 * static_cast<std::size_t>(n));
        for (auto& s : file) s = static_cast<std::int16_t>(sample(random));
        file[0] = -32768;
        file[1] = 32767;
        file[2] = 0;
        const std::string path = Path(std::to_string(n) + ".wav"),
                          capture = Path(std::to_string(n) + "-out.wav");
        ASSERT_TRUE(WriteSoundFile(path, n, 8000, file));
        const ToolResult run = Tool("--play '" + path + "' --end hold", capture);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.summary["ended"], "end of input");
        EXPECT_EQ(run.summary["words_written"], file.size());
        EXPECT_EQ(run.summary["source"]["frames"], 3200);
        EXPECT_EQ(run.summary["source"]["channels"], n);
        EXPECT_EQ(run.summary["source"]["input_underruns"], 0);
        const WavContents out = ReadWav(capture);
        EXPECT_EQ(out.rate, std::lround(run.summary["rate_hz"].get<double>())) << "the board's own rate";
        ExpectPlayedBack(file, n, out);
    }
}

TEST_F(PlayRoundTripTest, ACaptureOfTheCosineStreamPlaysBackAsItself) {
    const std::string first = Path("cosine.wav"), second = Path("again.wav");
    const ToolResult cosine = Tool("--rate 4000 --seconds 0.3", first);
    ASSERT_EQ(cosine.status, 0);
    const WavContents captured = ReadWav(first);
    ASSERT_TRUE(captured.opened);
    ASSERT_GT(captured.Frames(), 1000u);
    // 4 channels at 4000 frames/s: 16000 words/s.
    const ToolResult played = Tool("--play '" + first + "' --end hold", second);
    ASSERT_EQ(played.status, 0);
    EXPECT_EQ(played.summary["source"]["frame_rate_achieved"], 4000.0);
    ExpectPlayedBack(captured.samples, 4, ReadWav(second));
}

}  // namespace
