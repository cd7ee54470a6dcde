/*
 * Answers --help and --version from argv before any Qt object exists, writing the answer to the
 * given streams and returning an exit status, or returning nothing so that main goes on to start
 * Qt. The help text ends by pointing at the command-line program, which is looked for as a regular
 * file in the same folder as the file this code was loaded from.
 */
#include "ui/program_options.h"

#include <filesystem>
#include <string_view>

#include "platform/module_path.h"
#include "stream/driver_library.h"

namespace {

constexpr std::string_view kProgramName = "dacstream";

// dacstream-cli is installed, and built, beside the window's program.
std::string CliBesideThisProgram() {
    // The address of an object defined in this module is what ModulePathOf gets to find the file
    // this code was loaded from; an empty path means it was not found, and the help text then
    // names dacstream-cli without a path.
    static const int here = 0;
    const std::filesystem::path program = platform::ModulePathOf(&here);
    if (program.empty()) return {};
    const std::filesystem::path cli = program.parent_path() / "dacstream-cli";
    std::error_code error;
    // The error_code overload keeps an unreadable folder from throwing: any failure counts as no
    // file and gives the empty string.
    return std::filesystem::is_regular_file(cli, error) ? cli.string() : std::string();
}

}  // namespace

std::string UsageText(const std::string& cliPath) {
    std::string text =
        "Usage: dacstream [--help | --version] [Qt's options]\n"
        "\n"
        "Opens the window that streams a four-channel cosine waveform into the output FIFO of a DAC board,\n"
        "through the driver library libkorvex.so.1: pick a board, set the sliders, press Go.\n"
        "\n"
        "Options:\n"
        "  -h, --help   print this text and exit\n"
        "  --version    print the version and exit (the driver library's path goes to stderr)\n"
        "  Other arguments are Qt's (-platform, -style, ...).\n"
        "\n"
        "Keys:\n"
        "  F1           show or hide the debug panel: raw access to the board\n"
        "  F2           show or hide the scope: the words written to the FIFO, channel by channel\n"
        "\n"
        "Environment:\n"
        "  DISPLAY, WAYLAND_DISPLAY\n"
        "               the display to open the window on; with neither (and no QT_QPA_PLATFORM) the\n"
        "               program says so and exits 1\n"
        "  QT_QPA_PLATFORM\n"
        "               the Qt platform (offscreen needs no display)\n"
        "  LD_LIBRARY_PATH\n"
        "               a folder whose libkorvex.so.1 (a vendor's) is used in place of the virtual board\n"
        "  The virtual board reads, when it is loaded:\n"
        "  KORVEX_VIRTUAL_BOARDS         number of boards, 0 to 16 (default 2)\n"
        "  KORVEX_VIRTUAL_FIFO_WORDS     FIFO capacity, a multiple of 1024 from 1024 to 1048576 (8192)\n"
        "  KORVEX_VIRTUAL_ALMOST_EMPTY   almost-empty level in words (a quarter of the capacity)\n"
        "  KORVEX_VIRTUAL_BASE_CLOCK     base clock in counts per second (40000000)\n"
        "  KORVEX_VIRTUAL_LOG            a file for a text copy of the access log\n"
        "  KORVEX_VIRTUAL_CAPTURE        a path: the captured board's outputs go into WAV files there\n"
        "  KORVEX_VIRTUAL_CAPTURE_BOARD  the board that KORVEX_VIRTUAL_CAPTURE records (default 0)\n"
        "  KORVEX_VIRTUAL_CAPTURE_REPLACE\n"
        "               1: a capture replaces an earlier run's files instead of refusing them\n"
        "\n"
        "Without a window: dacstream-cli streams the same waveform from a shell";
    // Example: with cliPath "bin/dacstream-cli" the text ends " (bin/dacstream-cli;
    // bin/dacstream-cli --help).\n".
    text += cliPath.empty() ? std::string(" (dacstream-cli --help).\n")
                            : " (" + cliPath + "; " + cliPath + " --help).\n";
    return text;
}

std::optional<int> AnswerWithoutWindow(int argc, char* argv[], std::ostream& out, std::ostream& err) {
    // argv[0] is skipped and every other argument is passed over untouched, so "-platform
    // offscreen --version" still answers; whichever of the two options comes first decides the
    // answer.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            out << UsageText(CliBesideThisProgram());
            return 0;
        }
        if (argument == "--version") {
            out << kProgramName << ' ' << DACSTREAM_VERSION << '\n';
            // The version goes to out and the library path to err, so standard output carries only
            // the version line.
            err << kProgramName << ": driver library " << DriverLibraryPath() << '\n';
            return 0;
        }
    }
    // No option of ours: main opens the window with every argument handed to Qt.
    return std::nullopt;
}
