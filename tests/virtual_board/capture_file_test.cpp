// Capture of the outputs into WAV files: names, when a file begins and ends, what it holds.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "board/korvex_capture_state.h"
#include "tests/support/wav_reading.h"
#include "tests/virtual_board/board_fixture.h"
#include "virtual_board/wav_capture.h"

namespace vbtest {
namespace {

namespace fs = std::filesystem;

TEST(CaptureFileName, NumbersBeforeTheExtension) {
    struct Case {
        const char* path;
        std::uint32_t index;
        const char* expected;
    };
    const Case cases[] = {
        {"out.wav", 0, "out.wav"},
        {"out.wav", 1, "out-1.wav"},
        {"/tmp/a.b/out.wav", 12, "/tmp/a.b/out-12.wav"},
        {"/tmp/a.b/out", 2, "/tmp/a.b/out-2"},
        {"out", 1, "out-1"},
        {"/tmp/.hidden", 1, "/tmp/.hidden-1"},
        {"x.tar.wav", 3, "x.tar-3.wav"},
    };
    for (const Case& c : cases) EXPECT_EQ(kvx::captureFileName(c.path, c.index), c.expected) << c.path;
}

TEST(CaptureFileName, SiblingsAreKnownByTheirNumberAlone) {
    struct Case {
        const char* candidate;
        std::uint32_t index;  // 0: not a numbered sibling of /d/out.wav
    };
    const Case cases[] = {
        {"/d/out-1.wav", 1},  {"/d/out-27.wav", 27}, {"/d/out.wav", 0},    {"/d/out-.wav", 0},
        {"/d/out-01.wav", 0}, {"/d/out-1x.wav", 0},  {"/d/out-1.flac", 0}, {"/d/other-1.wav", 0},
        {"/e/out-1.wav", 0},  {"/d/out-1-1.wav", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvx::captureIndexOf("/d/out.wav", c.candidate), c.index) << c.candidate;
    EXPECT_EQ(kvx::captureIndexOf("/d/out", "/d/out-3"), 3u);
}

TEST(CaptureFileName, RateIsRoundedToWholeHertz) {
    EXPECT_EQ(kvx::captureRate(40000000, 320), 125000u);
    EXPECT_EQ(kvx::captureRate(40000000, 3), 13333333u);
    EXPECT_EQ(kvx::captureRate(40000000, 6), 6666667u);
    EXPECT_EQ(kvx::captureRate(40000000, 4000000000u), 1u);  // 0.01 Hz: a WAV header needs at least 1
}

class CaptureFileTest : public VirtualBoardTest {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        dir_ = fs::temp_directory_path() / ("kvx-capture-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "out.wav").string();
    }
    void TearDown() override {
        KVX_SetCaptureFile(kBoard, nullptr);
        fs::remove_all(dir_);
    }

    // count words that rotate over channels 0 to 3 with codes from first_code up.
    static std::vector<std::uint32_t> rotating(std::uint32_t count, std::uint32_t first_code) {
        std::vector<std::uint32_t> words;
        for (std::uint32_t i = 0; i < count; ++i) words.push_back(word(i % 4, first_code + i));
        return words;
    }
    static void append(const std::vector<std::uint32_t>& words) {
        ASSERT_EQ(PIO_OUTS32(kBoard, dac::RegFifo, static_cast<std::uint32_t>(words.size()), words.data()),
                  0);
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(CaptureFileTest, EachRateGetsAFileHoldingEveryTickIncludingUnderruns) {
    ASSERT_EQ(KVX_SetCaptureFile(kBoard, path_.c_str()), 0);
    const std::vector<std::uint32_t> first = rotating(10, 1000);
    const std::vector<std::uint32_t> second = rotating(6, 2000);
    append(first);
    startClock(400);
    advanceTicks(4);
    startClock(400);                             // the same divisor again: no new file
    KVX_AdvanceTime(kBoard, 6 * 400 + 3 * 400);  // the rest of the words, then 3 underruns
    startClock(200);
    append(second);
    KVX_AdvanceTime(kBoard, 6 * 200);
    write(dac::RegRateDivisor, 0);
    KVX_AdvanceTime(kBoard, 100 * 400);  // a stopped clock adds nothing

    const WavContents a = ReadWav(path_);
    ASSERT_TRUE(a.opened);
    EXPECT_EQ(a.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(a.channels, 4);
    EXPECT_EQ(a.rate, 100000);
    EXPECT_EQ(a.samples, ExpectedFrames(first, 3));

    const WavContents b = ReadWav(dir_ / "out-1.wav");
    ASSERT_TRUE(b.opened);
    EXPECT_EQ(b.rate, 200000);
    // The outputs go on from where the first rate left them.
    EXPECT_EQ(b.samples, ExpectedFrames(second, 0, {1008, 1009, 1006, 1007}));
    EXPECT_FALSE(fs::exists(dir_ / "out-2.wav"));
}

// Outputs power on at mid-scale, the sample 0, as a bipolar DAC's reset puts them.
TEST_F(CaptureFileTest, UnwrittenChannelsHoldMidScale) {
    ASSERT_EQ(KVX_SetCaptureFile(kBoard, path_.c_str()), 0);
    append({word(1, 40000)});
    startClock(400);
    advanceTicks(2);
    write(dac::RegRateDivisor, 0);
    const WavContents capture = ReadWav(path_);
    const std::vector<std::int16_t> expected{0, 40000 - 32768, 0, 0, 0, 40000 - 32768, 0, 0};
    EXPECT_EQ(capture.samples, expected);
}

TEST_F(CaptureFileTest, HeaderIsValidWhileTheFileGrows) {
    ASSERT_EQ(KVX_SetCaptureFile(kBoard, path_.c_str()), 0);
    startClock(400);
    advanceTicks(3 * kvx::kCaptureBlockFrames);  // underruns only: three whole blocks
    const WavContents growing = ReadWav(path_);
    ASSERT_TRUE(growing.opened);
    EXPECT_EQ(growing.rate, 100000);
    EXPECT_EQ(growing.Frames(), 3 * kvx::kCaptureBlockFrames);
    advanceTicks(5);
    write(dac::RegRateDivisor, 0);
    EXPECT_EQ(ReadWav(path_).Frames(), 3 * kvx::kCaptureBlockFrames + 5);
}

TEST_F(CaptureFileTest, CaptureAskedForWhileTheClockRunsBeginsAtOnce) {
    startClock(400);
    advanceTicks(7);
    ASSERT_EQ(KVX_SetCaptureFile(kBoard, path_.c_str()), 0);
    advanceTicks(2);
    ASSERT_EQ(KVX_SetCaptureFile(kBoard, ""), 0);  // off: the file is finished
    EXPECT_EQ(ReadWav(path_).Frames(), 2u);
}

TEST_F(CaptureFileTest, PathThatCannotBeOpenedSaysSoOnceInTheSystemsWordsAndTheBoardGoesOn) {
    const std::string bad = (dir_ / "missing" / "out.wav").string();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(KVX_SetCaptureFile(kBoard, bad.c_str()), 0);
    append({word(0, 5), word(1, 6)});
    startClock(400);
    advanceTicks(2);
    startClock(200);  // a new rate: capture stays off, no second line
    advanceTicks(1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "korvex virtual board: cannot write the capture \"" + bad +
                  "\": No such file or directory; capture is off\n");
    EXPECT_EQ(counters().words_clocked_out, 2u);
    EXPECT_TRUE(fs::is_empty(dir_));
}

// Files of an earlier run at the path: a new capture never mixes with them, and replaces them only when
// asked to.
TEST_F(CaptureFileTest, EarlierRunsFilesAreKeptAndRefusedOrReplacedWhenAsked) {
    struct Case {
        const char* name;
        std::vector<std::string> earlier;  // files in the folder before the capture
        std::vector<std::string> mixing;   // those that belong to the path
    };
    const Case cases[] = {
        {"the path", {"out.wav"}, {"out.wav"}},
        {"a numbered file only", {"out-2.wav"}, {"out-2.wav"}},
        {"three", {"out.wav", "out-1.wav", "out-2.wav"}, {"out.wav", "out-1.wav", "out-2.wav"}},
        {"others' files", {"out-01.wav", "outer.wav", "out-1.flac"}, {}},
    };
    for (const Case& c : cases) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (replace ? ", replacing" : ""));
            fs::remove_all(dir_);
            fs::create_directories(dir_);
            for (const std::string& name : c.earlier) std::ofstream(dir_ / name) << "earlier run";
            if (replace) setenv("KORVEX_VIRTUAL_CAPTURE_REPLACE", "1", 1);
            ::testing::internal::CaptureStderr();
            ASSERT_EQ(KVX_SetCaptureFile(kBoard, path_.c_str()), 0);
            startClock(400);
            advanceTicks(3);
            write(dac::RegRateDivisor, 0);
            KVX_SetCaptureFile(kBoard, nullptr);
            const std::string said = ::testing::internal::GetCapturedStderr();
            unsetenv("KORVEX_VIRTUAL_CAPTURE_REPLACE");

            const bool refused = !c.mixing.empty() && !replace;
            if (refused) {
                EXPECT_EQ(said.rfind("korvex virtual board: the capture \"" + path_ +
                                         "\" would mix with an earlier run's files (\"" +
                                         (dir_ / c.mixing.front()).string() + "\"",
                                     0),
                          0u)
                    << said;
                EXPECT_NE(said.find("KORVEX_VIRTUAL_CAPTURE_REPLACE=1"), std::string::npos) << said;
                EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            } else {
                EXPECT_EQ(said, "");
                EXPECT_EQ(ReadWav(path_).Frames(), 3u);
            }
            for (const std::string& name : c.earlier) {
                const bool mixing = std::find(c.mixing.begin(), c.mixing.end(), name) != c.mixing.end();
                // Refused, every earlier file is as it was; replaced, only others' files are left.
                if (refused || !mixing) {
                    std::ifstream file(dir_ / name);
                    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "earlier run") << name;
                } else if (name != "out.wav") {
                    EXPECT_FALSE(fs::exists(dir_ / name)) << name;
                }
            }
        }
    }
}

// The lock goes with the claimed file: a second capture to a path that one is writing is refused, and
// the first goes on.
TEST_F(CaptureFileTest, OneCaptureAtATimePerPath) {
    const std::int64_t other = kBoard + 1;
    ASSERT_EQ(KVX_SetCaptureFile(kBoard, path_.c_str()), 0);
    setenv("KORVEX_VIRTUAL_CAPTURE_REPLACE", "1", 1);  // not even replacing takes it
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(KVX_SetCaptureFile(other, path_.c_str()), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    unsetenv("KORVEX_VIRTUAL_CAPTURE_REPLACE");
    EXPECT_EQ(said,
              "korvex virtual board: another capture is writing to \"" + path_ + "\"; capture is off\n");
    startClock(400);
    advanceTicks(4);
    write(dac::RegRateDivisor, 0);
    EXPECT_EQ(ReadWav(path_).Frames(), 4u);
}

// What the capture does, as the program's optional query reads it: on with its path, refused with the
// reason said on stderr, off again once switched off or given a path it takes.
TEST_F(CaptureFileTest, StateTellsOnRefusedAndOff) {
    const auto state = [](std::int64_t board) {
        KVX_CaptureState s{};
        EXPECT_EQ(KVX_GetCaptureState(board, &s), 0);
        return std::pair{s.state, std::string(s.text)};
    };
    const std::string bad = (dir_ / "missing" / "out.wav").string();
    std::ofstream(dir_ / "earlier.wav") << "earlier run";
    const std::string earlier = (dir_ / "earlier.wav").string();
    struct Case {
        const char* name;
        std::string path;  // given to KVX_SetCaptureFile, or "-" for no call
        bool clock;        // the clock starts afterwards (a file that cannot be written fails then)
        std::int32_t expected;
        std::string text;  // the start of the expected text
    };
    const Case cases[] = {
        {"never asked for", "-", false, KVX_CAPTURE_OFF, ""},
        {"a fresh path", path_, false, KVX_CAPTURE_ON, path_},
        {"switched off", "", false, KVX_CAPTURE_OFF, ""},
        {"an earlier run's file", earlier, false, KVX_CAPTURE_REFUSED,
         "the capture \"" + earlier + "\" would mix with an earlier run's files"},
        {"a path it takes clears the refusal", path_, false, KVX_CAPTURE_ON, path_},
        {"a folder that is not there", bad, true, KVX_CAPTURE_REFUSED,
         "cannot write the capture \"" + bad + "\": No such file or directory"},
        {"off again", "", false, KVX_CAPTURE_OFF, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        if (c.path != "-") {
            ASSERT_EQ(KVX_SetCaptureFile(kBoard, c.path.c_str()), 0);
        }
        if (c.clock) startClock(400);
        const std::string said = ::testing::internal::GetCapturedStderr();
        const auto [got, text] = state(kBoard);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        if (c.expected == KVX_CAPTURE_REFUSED) {
            EXPECT_EQ(said, "korvex virtual board: " + text + "; capture is off\n");
        } else {
            EXPECT_EQ(text, c.text);
        }
        write(dac::RegRateDivisor, 0);
    }
    EXPECT_EQ(state(kBoard + 1).first, KVX_CAPTURE_OFF);  // each board has its own
    KVX_CaptureState untouched{};
    EXPECT_NE(KVX_GetCaptureState(KVX_MAX_BOARDS, &untouched), 0);
    EXPECT_NE(KVX_GetCaptureState(kBoard, nullptr), 0);
}

// A capture whose clock never started leaves no empty file to block the next run.
TEST_F(CaptureFileTest, UnusedCaptureLeavesNoFile) {
    ASSERT_EQ(KVX_SetCaptureFile(kBoard, path_.c_str()), 0);
    EXPECT_TRUE(fs::exists(path_)) << "claimed while the capture is on";
    ASSERT_EQ(KVX_SetCaptureFile(kBoard, nullptr), 0);
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(CaptureFileTest, ConfigureFinishesTheFileAndEndsTheCapture) {
    ASSERT_EQ(KVX_SetCaptureFile(kBoard, path_.c_str()), 0);
    startClock(400);
    advanceTicks(3);
    VirtualBoardTest::SetUp();  // KVX_Configure
    EXPECT_EQ(ReadWav(path_).Frames(), 3u);
    startClock(400);
    advanceTicks(3);
    write(dac::RegRateDivisor, 0);
    EXPECT_FALSE(fs::exists(dir_ / "out-1.wav"));
}

}  // namespace
}  // namespace vbtest
