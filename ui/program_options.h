// What the window's program answers without opening a window: --help and --version, read before Qt is
// started, so that they work without a display. Every other argument is Qt's.
#pragma once

#include <optional>
#include <ostream>
#include <string>

// The usage: the keys, the environment the program and the virtual board read, and where dacstream-cli
// is (cliPath, the file beside this program, or empty where there is none).
std::string UsageText(const std::string& cliPath);

// For --help (or -h) and --version anywhere among the arguments: prints the answer to out (and the driver
// library's line to err, for --version) and gives the exit status; nothing otherwise.
std::optional<int> AnswerWithoutWindow(int argc, char* argv[], std::ostream& out, std::ostream& err);
