// Whether the window can open: started without a display, the program says so in one line and points to
// dacstream-cli, instead of Qt's abort.
#pragma once

#include <optional>
#include <string>

// The line to print and exit 1 with, when no platform is chosen (QT_QPA_PLATFORM unset) and neither
// DISPLAY nor WAYLAND_DISPLAY names a display; nothing otherwise.
std::optional<std::string> NoDisplayMessage();
