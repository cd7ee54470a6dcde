// The virtual board's configuration: reading it from the KORVEX_VIRTUAL_ environment variables, and the
// ranges KVX_Configure accepts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "virtual_board/korvex_virtual.h"

namespace kvx {

inline constexpr std::uint32_t kFifoWordsStep = 1024;
inline constexpr std::uint32_t kMaxFifoWords = 1048576;

// The text of each variable; nullptr where it is unset.
struct ConfigText {
    const char* boards = nullptr;        // KORVEX_VIRTUAL_BOARDS
    const char* fifo_words = nullptr;    // KORVEX_VIRTUAL_FIFO_WORDS
    const char* almost_empty = nullptr;  // KORVEX_VIRTUAL_ALMOST_EMPTY
    const char* base_clock = nullptr;    // KORVEX_VIRTUAL_BASE_CLOCK
};

// A config with every field resolved (almost_empty is never 0), and one line for each malformed value,
// which was replaced by its default.
struct ConfigReading {
    KVX_Config config{};
    std::vector<std::string> complaints;
};

ConfigReading readConfig(const ConfigText& text);

// The variables of this process.
ConfigText environmentText();

// readConfig of the environment, with its complaints printed on stderr.
KVX_Config configFromEnvironment();

bool isValidConfig(const KVX_Config& config);

// KORVEX_VIRTUAL_CAPTURE_BOARD: the board that KORVEX_VIRTUAL_CAPTURE records, 0 to KVX_MAX_BOARDS - 1
// (default 0); a malformed value adds a complaint and gives the default.
std::int32_t readCaptureBoard(const char* text, std::vector<std::string>& complaints);

// KORVEX_VIRTUAL_CAPTURE_REPLACE=1: a capture replaces the files an earlier run left at its path.
bool captureReplaceFromEnvironment();

// The almost-empty level a valid config gives, with 0 meaning a quarter of the FIFO.
std::uint32_t almostEmptyLevel(const KVX_Config& config);

}  // namespace kvx
