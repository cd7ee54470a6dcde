// A recording double of the main window: a sink, installed from program start, whose posts land in a list
// that tests read.
#pragma once

#include <vector>

#include "platform/window_message.h"

namespace recording_window {

std::vector<platform::TMessage> Posted();
void Clear();

}  // namespace recording_window
