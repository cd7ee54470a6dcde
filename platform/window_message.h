// Posting notifications to the main window, without Qt types, from any thread. Each front end installs
// the sink that delivers them: the window its event queue, the command-line tool its own record.
#pragma once

#include <cstdint>

namespace platform {

// Window message numbers of the application start here (the platform's user range).
inline constexpr std::uint32_t kUserMessageBase = 0x400;

struct TMessage {
    std::uint32_t Msg;
    std::uintptr_t WParam;
    std::intptr_t LParam;
};

// Where posted messages go. Post is called on the posting thread (the streaming thread among them), one
// call at a time: it must return at once, without waiting for the front end.
class MessageSink {
  public:
    virtual void Post(const TMessage& message) noexcept = 0;

  protected:
    ~MessageSink() = default;
};

// Makes sink the receiver of every post (nullptr: none). Returns once no post is in progress, so a sink
// that is removed before it is destroyed never receives a post afterwards.
void SetMessageSink(MessageSink* sink);

// Hands the message to the installed sink and returns at once; the window handles it on the UI thread in
// the order posted. Safe from any thread; a message posted while no sink is installed is dropped.
void PostToMainWindow(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) noexcept;

}  // namespace platform
