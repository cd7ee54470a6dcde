// One client's protocol session, whatever carries its bytes: its framer, its status and error queue, its
// byte order for blocks, and the answers waiting to be sent. Each message is parsed whole, then its units
// run in order against a staged copy of the instrument's settings, which is committed to the backend as
// one batch at the message's end (or before a query that reads the running stream); its answers follow,
// joined by ';' on one line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "scpi/instrument_service.h"
#include "scpi/message_framer.h"
#include "scpi/status_registers.h"

namespace scpi {

enum class ByteOrder { kNormal, kSwapped };  // NORMal: most significant byte first

class Connection {
  public:
    explicit Connection(InstrumentService& service);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Bytes from the client; every message they complete runs before this returns.
    void Receive(std::string_view bytes);
    // The room to receive a block's next bytes in place (empty where they go through Receive), and how
    // many came into it.
    std::span<char> ReceiveSpace(std::size_t max) { return framer_.BlockSpace(max); }
    void Received(std::size_t count) { framer_.BlockReceived(count); }
    // The client ended its sending: a message cut off is dropped.
    void EndOfInput();

    // The answers not yet sent; the transport takes from the front.
    std::string& Output() { return output_; }
    std::size_t Buffered() const { return framer_.Buffered(); }

    StatusRegisters& Status() { return status_; }
    InstrumentService& Service() { return service_; }
    ByteOrder byteOrder = ByteOrder::kSwapped;  // the PC's order, little-endian, by default

    // Sets the questionable underrun bit if the stream ran dry since the last look.
    void RefreshQuestionable();

  private:
    void Run(std::string_view message);

    InstrumentService& service_;
    StatusRegisters status_;
    MessageFramer framer_;
    std::string output_;
    std::uint64_t underrunsSeen_ = 0;
};

}  // namespace scpi
