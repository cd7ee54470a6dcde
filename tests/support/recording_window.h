// A recording double of the main window: a sink, installed from program start, whose posts land in a list
// that tests read.
#pragma once

#include <vector>

#include "platform/window_message.h"

namespace recording_window {

std::vector<platform::TMessage> Posted();
// How many were posted since the last Clear, after delivering what was posted so far.
std::size_t Count();
void Clear();

}  // namespace recording_window
