#include "ui/display_check.h"

#include <cstdlib>

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<std::string> NoDisplayMessage() {
    // A chosen platform (offscreen, for one) needs no display of ours to check.
    if (IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return std::nullopt;
    return "dacstream: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); dacstream-cli streams "
           "without one";
}
