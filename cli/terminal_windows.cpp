// A console, not merely a character device: _isatty also says yes for NUL.
#include <windows.h>

#include "cli/terminal.h"

namespace cli {

bool StderrIsTerminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace cli
