// The two notifications that the engine posts to the main window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window_message.h"

// A FIFO write failed: wParam is the number of words, lParam the driver library's error code.
inline constexpr std::uint32_t WM_DACWRITEERROR = platform::kUserMessageBase + 0x98;
// OutCount changed: both parameters are 0; the window reads OutCount when it handles the message.
inline constexpr std::uint32_t WM_DACOUTCOUNT = platform::kUserMessageBase + 0x99;

// A WM_DACWRITEERROR as the user reads it. Both numbers travel as 32-bit values and are shown signed.
inline std::string WriteErrorText(const platform::TMessage& message) {
    return "Writing " + std::to_string(static_cast<std::int32_t>(message.WParam)) + " DWords, error " +
           std::to_string(static_cast<std::int32_t>(message.LParam)) + ".";
}
