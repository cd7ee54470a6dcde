// A pipe is asked how much it holds before it is read, so that a read never blocks while the writer
// pauses (where the pipe cannot be asked, as under wine, it is read as it comes); a file or a console is
// read as it is.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <system_error>

#include "cli/standard_input.h"

namespace cli {

void SetStdinBinary() { _setmode(_fileno(stdin), _O_BINARY); }

std::ptrdiff_t ReadStdin(void* bytes, std::size_t n, std::chrono::milliseconds wait) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (GetFileType(in) == FILE_TYPE_PIPE) {
        DWORD available = 0;
        if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) {
            // The writer closed its end: the end of the input.
            if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
            // A pipe that cannot be asked (wine's view of a POSIX pipe) is read as it comes, waiting
            // for its writer.
            available = static_cast<DWORD>(n);
        } else if (available == 0) {
            Sleep(static_cast<DWORD>(wait.count()));
            return -1;
        }
        if (n > available) n = available;
    }
    DWORD got = 0;
    if (!ReadFile(in, bytes, static_cast<DWORD>(n), &got, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "cannot read stdin");
    }
    return static_cast<std::ptrdiff_t>(got);
}

}  // namespace cli
