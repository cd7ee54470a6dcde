// Posting notifications to the main window, without Qt types, from any thread.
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

// Queues the message for the main window and returns at once; it is handled on the UI thread in the order
// posted. Safe from any thread; a message posted while no window is registered is dropped.
void PostToMainWindow(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) noexcept;

}  // namespace platform
