// The framer on its own: where messages end whatever the bytes' chunking, blocks that hold LF, and the
// limits of a message and of a block.
#include "scpi/message_framer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace scpi_test {
namespace {

using namespace std::string_literals;
using scpi::MessageFramer;

// "M:<message>" or "E:<code>" per framed item.
std::vector<std::string> Frame(MessageFramer& framer, const std::string& bytes, std::size_t chunk,
                               bool finish) {
    std::vector<std::string> framed;
    const auto sink = [&](MessageFramer::Framed item) {
        framed.push_back(item.error.code == scpi::ErrorCode::kNoError
                             ? "M:" + std::string(item.message)
                             : "E:" + std::to_string(static_cast<int>(item.error.code)));
    };
    for (std::size_t i = 0; i < bytes.size(); i += chunk)
        framer.Feed(std::string_view(bytes).substr(i, chunk), sink);
    if (finish) framer.Finish(sink);
    return framed;
}

std::vector<std::string> Frame(const std::string& bytes, std::size_t chunk = 1 << 20, bool finish = false) {
    MessageFramer framer;
    return Frame(framer, bytes, chunk, finish);
}

TEST(ScpiMessageFramer, MessagesEndAtLfOutsideStringsAndBlocks) {
    struct Case {
        std::string bytes;
        std::vector<std::string> framed;
    };
    const Case cases[] = {
        {"*IDN?\n", {"M:*IDN?"}},
        {"*IDN?\r\n*TST?\n", {"M:*IDN?", "M:*TST?"}},
        {"\n\n", {"M:", "M:"}},
        {"A 'x;#1\n", {"M:A 'x;#1"}},                // LF ends a message even inside a string
        {"A \"#14\"\nB\n", {"M:A \"#14\"", "M:B"}},  // '#' in a string starts no block
        {"A 'it''s #3'\nB\n", {"M:A 'it''s #3'", "M:B"}},
        {"D #14\n\n\n\n\nE\n", {"M:D #14\n\n\n\n", "M:E"}},
        {"D #212ab\ncd\nef\nghi\n", {"M:D #212ab\ncd\nef\nghi"}},
        {"D #10\nE\n", {"M:D #10", "M:E"}},
        {"D #3a\nE\n", {"M:D #3a", "M:E"}},  // a malformed length: left to the parser
        {"X #H1F\n", {"M:X #H1F"}},
        {"D #0\n\n\nE\n", {}},  // an indefinite block runs to the end of input
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.bytes);
        EXPECT_EQ(Frame(test.bytes), test.framed);
        // Chunks of any size frame the same.
        for (const std::size_t chunk : {1, 2, 3, 7})
            EXPECT_EQ(Frame(test.bytes, chunk), test.framed) << chunk;
    }
}

TEST(ScpiMessageFramer, EndOfInputDropsAnUnterminatedMessage) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"*IDN?", {}},
        {"*IDN?\n*TST?", {"M:*IDN?"}},
        {"D #15ab\n", {}},  // inside a definite block
        {"D #0\x01\x02", {}},
        {"D #0\x01\n\x02\n", {"M:D #0\x01\n\x02"}},  // the LF before the end is the terminator
        {"D #0\n", {"M:D #0"}},
    };
    for (const auto& [bytes, framed] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(Frame(bytes, 1 << 20, true), framed);
        EXPECT_EQ(Frame(bytes, 1, true), framed);
    }
}

TEST(ScpiMessageFramer, RandomChunkingFramesTheSame) {
    std::string stream;
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        std::string block(random() % 300, '\0');
        for (char& c : block) c = static_cast<char>(random() % 256);
        const std::string length = std::to_string(block.size());
        stream += "SOUR" + std::to_string(i % 4 + 1) + ":DATA:ARB #" + std::to_string(length.size()) +
                  length + block + ";:FREQ 'a;b''#'\r\n";
    }
    const auto whole = Frame(stream);
    ASSERT_EQ(whole.size(), 200u);
    MessageFramer framer;
    std::vector<std::string> pieces;
    const auto sink = [&](MessageFramer::Framed item) { pieces.push_back("M:" + std::string(item.message)); };
    for (std::size_t i = 0; i < stream.size();) {
        const std::size_t chunk = 1 + random() % 500;
        framer.Feed(std::string_view(stream).substr(i, chunk), sink);
        i += chunk;
    }
    EXPECT_EQ(pieces, whole);
}

TEST(ScpiMessageFramer, TextLimit) {
    const std::string atLimit(MessageFramer::kTextLimit, 'A');
    EXPECT_EQ(Frame(atLimit + "\n").size(), 1u);
    // One byte over: -363 once, the rest of the message discarded to its LF, the next one taken.
    MessageFramer framer;
    const auto framed = Frame(framer, atLimit + "AAAA #14\n\n\n\nBBB\n*IDN?\n", 4096, false);
    EXPECT_EQ(framed, (std::vector<std::string>{"E:-363", "M:*IDN?"}));
    // Block bytes do not count toward it.
    const std::string block(MessageFramer::kTextLimit * 2, '\n');
    const auto withBlock = Frame("D #7" + std::to_string(block.size()) + block + "\n");
    ASSERT_EQ(withBlock.size(), 1u);
    EXPECT_EQ(withBlock[0].size(), 2 + 4 + 7 + block.size());
}

TEST(ScpiMessageFramer, BlockLimit) {
    const std::size_t limit = MessageFramer::kBlockLimit;
    // At the limit: taken.
    MessageFramer framer;
    std::vector<std::string> framed;
    const auto sink = [&](MessageFramer::Framed item) {
        framed.push_back(item.error.code == scpi::ErrorCode::kNoError
                             ? "M:" + std::to_string(item.message.size())
                             : "E:" + std::to_string(static_cast<int>(item.error.code)));
    };
    const std::string data(limit, '\n');
    framer.Feed("D #8" + std::to_string(limit), sink);
    framer.Feed(data, sink);
    framer.Feed("\n", sink);
    EXPECT_EQ(framed, (std::vector<std::string>{"M:" + std::to_string(4 + 8 + limit)}));
    // One byte over: -160 at once, the declared bytes skipped without being kept, then the message's rest.
    framed.clear();
    framer.Feed("D #8" + std::to_string(limit + 1), sink);
    EXPECT_EQ(framed, (std::vector<std::string>{"E:-160"}));
    framer.Feed(data, sink);
    EXPECT_EQ(framer.Buffered(), 0u);
    framer.Feed("\n;rest of it\n*IDN?\n", sink);
    EXPECT_EQ(framed, (std::vector<std::string>{"E:-160", "M:5"}));
    // An indefinite block over the limit: -160, and nothing more until the end of input.
    framed.clear();
    framer.Feed("D #0", sink);
    framer.Feed(data, sink);
    framer.Feed("\n\n", sink);
    EXPECT_EQ(framed, (std::vector<std::string>{"E:-160"}));
    EXPECT_EQ(framer.Buffered(), 0u);
    framer.Finish(sink);
    EXPECT_EQ(framed, (std::vector<std::string>{"E:-160"}));
    framer.Feed("*IDN?\n", sink);
    EXPECT_EQ(framed, (std::vector<std::string>{"E:-160", "M:5"}));
}

}  // namespace
}  // namespace scpi_test
