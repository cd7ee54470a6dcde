#include "stream/driver_library.h"

#include "board/korvex.h"
#include "platform/module_path.h"

std::string DriverLibraryPath() {
    // Any of the driver's functions will do: the loader binds them all from the one library.
    const std::string path = platform::ModulePathOf(reinterpret_cast<const void*>(&BRD_GetHighestBoardIndex));
    return path.empty() ? "unknown" : path;
}
