// The synthesis inside a thread of the thread class, against the plain formula computed on the main
// thread and against the committed table of the Linux build's codes. A thread that started at 53-bit x87
// precision (as every new thread on Windows does) and kept it would round the extended arithmetic like a
// double; mingw-w64's cosl is the x87 fcos instruction where glibc has a software routine.
#include "tests/engine/code_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <vector>

#include "platform/thread.h"
#include "tests/support/reference_synthesis.h"

namespace {

const std::vector<std::uint16_t> kLinuxCodes[] = {
#include "tests/engine/linux_codes.inc"
};
static_assert(std::size(kLinuxCodes) == std::size(kCodeTableSettings), "one table line a setting");

class SynthesizesTheSettings final : public platform::TThread {
  public:
    std::vector<std::vector<std::uint16_t>> codes;

  protected:
    void Execute() override {
        for (const CodeTableSetting& setting : kCodeTableSettings) codes.push_back(SynthesizeCodes(setting));
    }
};

std::vector<std::vector<std::uint16_t>> CodesFromAThread() {
    auto thread = platform::TThread::Start<SynthesizesTheSettings>();
    thread->WaitFor();
    return thread->codes;
}

// The phase of word index's channel just before that word, from the plain formula.
double PhaseBefore(const CodeTableSetting& setting, std::size_t index) {
    ReferenceSynthesis reference;
    const std::size_t call = index / setting.wordsPerCall;
    for (std::size_t c = 0; c < call; ++c) reference.Words(setting.wordsPerCall, setting.waveSamples, 0);
    const std::size_t inCall = index % setting.wordsPerCall;
    reference.Words(static_cast<int>(inCall), setting.waveSamples, 0);
    return reference.phase[inCall % 4];
}

TEST(CodeTableTest, CodesInAThreadFollowThePlainFormula) {
    const auto codes = CodesFromAThread();
    ASSERT_EQ(codes.size(), std::size(kCodeTableSettings));
    for (std::size_t s = 0; s < codes.size(); ++s) {
        const CodeTableSetting& setting = kCodeTableSettings[s];
        SCOPED_TRACE(testing::Message()
                     << "amplitude " << setting.amplitude << ", samples " << setting.waveSamples);
        ReferenceSynthesis reference;
        std::vector<std::uint16_t> expected;
        for (int call = 0; call < setting.calls; ++call) {
            for (const std::uint32_t word :
                 reference.Words(setting.wordsPerCall, setting.waveSamples, setting.amplitude))
                expected.push_back(word & 0xFFFF);
        }
        EXPECT_EQ(codes[s], expected);
    }
}

TEST(CodeTableTest, CodesInAThreadMatchTheLinuxTable) {
    const auto codes = CodesFromAThread();
    ASSERT_EQ(codes.size(), std::size(kCodeTableSettings));
    std::size_t words = 0, differing = 0;
    for (std::size_t s = 0; s < codes.size(); ++s) {
        const CodeTableSetting& setting = kCodeTableSettings[s];
        ASSERT_EQ(codes[s].size(), kLinuxCodes[s].size()) << "setting " << s;
        for (std::size_t j = 0; j < codes[s].size(); ++j) {
            ++words;
            if (codes[s][j] == kLinuxCodes[s][j]) continue;
            ++differing;
            ADD_FAILURE() << "amplitude " << setting.amplitude << ", samples " << setting.waveSamples
                          << ", word " << j << " (channel " << j % 4 << ", phase " << std::hexfloat
                          << PhaseBefore(setting, j) << std::defaultfloat << "): Linux " << kLinuxCodes[s][j]
                          << ", here " << codes[s][j];
        }
    }
    std::printf("%zu words in %zu settings, %zu differ from the Linux table\n", words, codes.size(),
                differing);
}

}  // namespace
