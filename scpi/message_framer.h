// Cuts a connection's byte stream into program messages. A message ends at LF (a CR before it is dropped)
// outside quoted strings and blocks; a definite block (#<n><length><bytes>) is taken by its length, so it
// may hold any byte, and an indefinite block (#0<bytes>) runs to the end of the message, which on a
// socket, having no END line, is an LF that the client's end of sending follows.
//
// Limits: more than kTextLimit bytes of a message outside its blocks is -363 and the message is
// discarded to its end; a block longer than kBlockLimit is -160 and discarded (a definite one by its
// length, then the rest of its message). Input that ends inside a message drops it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "scpi/message_buffer.h"
#include "scpi/scpi_error.h"

namespace scpi {

class MessageFramer {
  public:
    static constexpr std::size_t kTextLimit = std::size_t{1} << 20;
    // The longest arbitrary period, 16,777,216 samples of two bytes.
    static constexpr std::size_t kBlockLimit = std::size_t{16'777'216} * 2;

    // A whole message, without its terminator, or the error that discarded one. The message is the
    // framer's own buffer, valid while the sink runs: the buffer is kept for the connection's next message,
    // so that block after block reuses the memory the first one took.
    struct Framed {
        std::string_view message;
        Error error;  // kNoError for a message
    };
    using Sink = std::function<void(Framed)>;

    // Takes the next bytes of the stream; calls sink for each message completed by them, in order.
    void Feed(std::string_view bytes, const Sink& sink);
    // The client ended its sending: a message it left unterminated is dropped, except an indefinite
    // block's message that ended with LF.
    void Finish(const Sink& sink);

    // Inside a definite block, the room for up to max of its next bytes at the end of the message, so that
    // a socket can receive them in place; empty elsewhere, where bytes go through Feed. BlockReceived says
    // how many of them came.
    std::span<char> BlockSpace(std::size_t max);
    void BlockReceived(std::size_t count);

    // Bytes held for the message in progress.
    std::size_t Buffered() const { return message_.size(); }

  private:
    enum class State { kText, kHash, kLengthDigits, kBlockData, kIndefiniteBlock };

    void Store(char c);
    void EndMessage(const Sink& sink);
    void Discard(Error error, const Sink& sink);

    State state_ = State::kText;
    char quote_ = 0;  // the open string's quote, or 0
    int digitsLeft_ = 0;
    std::uint64_t blockLeft_ = 0;
    std::size_t textBytes_ = 0;
    std::size_t indefiniteBytes_ = 0;
    bool discarding_ = false;
    std::size_t spaceStart_ = 0;  // where BlockSpace's room began
    MessageBuffer message_;
};

}  // namespace scpi
