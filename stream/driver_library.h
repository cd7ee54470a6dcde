// Which driver library the program is bound to: the one the loader found, perhaps through
// LD_LIBRARY_PATH, perhaps the virtual board. The front ends show it so that no one streams into the
// virtual board believing it is the hardware.
#pragma once

#include <string>

// The driver library's path, from the loader, or "unknown" if the loader names no file.
std::string DriverLibraryPath();
