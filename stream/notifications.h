// The two notifications that the engine posts to the main window.
#pragma once

#include <cstdint>

#include "window_message.h"

// A FIFO write failed: wParam is the number of words, lParam the driver library's error code.
inline constexpr std::uint32_t WM_DACWRITEERROR = platform::kUserMessageBase + 0x98;
// OutCount changed: both parameters are 0; the window reads OutCount when it handles the message.
inline constexpr std::uint32_t WM_DACOUTCOUNT = platform::kUserMessageBase + 0x99;
