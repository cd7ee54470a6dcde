/*
 * Reads the virtual board's settings from text. readSetting parses each variable with parseDecimal
 * and checks it against a Rule of range, step and fallback. It adds one complaint for each
 * rejected value and returns the fallback. readConfig resolves fifo_words before almost_empty,
 * whose maximum and fallback are taken from it. isValidConfig and almostEmptyLevel serve configs
 * passed in directly.
 */
#include "virtual_board/board_config.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace kvx {

namespace {

// Longest stretch of bad text repeated in a complaint.
constexpr std::size_t kQuotedTextLimit = 64;

// Digits only, at least one, and no value beyond max (checked digit by digit, so long text cannot wrap).
std::optional<std::uint64_t> parseDecimal(const char* text, std::uint64_t max) {
    // Signs, spaces and the empty string are all rejected, since only digits pass.
    if (*text == '\0') return std::nullopt;
    std::uint64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(*c - '0');
        // Rejects before multiplying. With max 100, value 10 and digit 1 give (100 - 1) / 10 = 9,
        // and 10 > 9 rejects "101". Digit 0 gives 10, not above 10, and accepts 100.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The bad text as it goes in the complaint: control characters escaped so the complaint stays one line,
// and cut short so it stays readable.
std::string quoted(const char* text) {
    std::string out = "\"";
    std::size_t length = 0;
    for (const char* c = text; *c != '\0'; ++c, ++length) {
        // "..." is added only when text remains after the first 64 characters.
        if (length == kQuotedTextLimit) {
            out += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(*c);
        // Control bytes and DEL become \xNN, for example a tab as "\x09".
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += *c;
        }
    }
    return out + "\"";
}

// Not std::to_string: its digit table would be exported from the shared library.
std::string decimal(std::uint64_t value) {
    char text[24];
    // 24 bytes hold the 20 digits of the largest uint64 and the NUL.
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    return text;
}

struct Rule {
    const char* variable;
    std::uint64_t min;
    std::uint64_t max;
    std::uint64_t step;  // the value must be a multiple of it
    std::uint64_t fallback;
};

std::uint64_t readSetting(const char* text, const Rule& rule, std::vector<std::string>& complaints) {
    // An unset variable takes the fallback silently; only malformed text complains.
    if (text == nullptr) return rule.fallback;
    const std::optional<std::uint64_t> value = parseDecimal(text, rule.max);
    if (value && *value >= rule.min && *value % rule.step == 0) return *value;
    // The message names the step only for rules whose step is not 1, here the FIFO size's 1024.
    const std::string what = rule.step == 1 ? "a number" : "a multiple of " + decimal(rule.step);
    complaints.push_back("korvex virtual board: " + std::string(rule.variable) + "=" + quoted(text) +
                         " is not " + what + " from " + decimal(rule.min) + " to " + decimal(rule.max) +
                         "; using " + decimal(rule.fallback));
    return rule.fallback;
}

}  // namespace

ConfigReading readConfig(const ConfigText& text) {
    ConfigReading reading;
    KVX_Config& config = reading.config;
    auto& complaints = reading.complaints;
    config.boards = static_cast<std::int32_t>(readSetting(
        text.boards, {"KORVEX_VIRTUAL_BOARDS", 0, KVX_MAX_BOARDS, 1, KVX_DEFAULT_BOARDS}, complaints));
    config.fifo_words = static_cast<std::uint32_t>(readSetting(
        text.fifo_words,
        {"KORVEX_VIRTUAL_FIFO_WORDS", kFifoWordsStep, kMaxFifoWords, kFifoWordsStep, KVX_DEFAULT_FIFO_WORDS},
        complaints));
    // The maximum and fallback use the fifo_words just resolved: 4096 words allow 1 to 4096, with
    // 1024 by default. A minimum of 1 means "0" is a complaint here, although isValidConfig
    // accepts 0.
    config.almost_empty = static_cast<std::uint32_t>(readSetting(
        text.almost_empty, {"KORVEX_VIRTUAL_ALMOST_EMPTY", 1, config.fifo_words, 1, config.fifo_words / 4},
        complaints));
    // The upper bound is the largest uint32, so the cast keeps the value.
    config.base_clock = static_cast<std::uint32_t>(
        readSetting(text.base_clock, {"KORVEX_VIRTUAL_BASE_CLOCK", 1, 4294967295u, 1, KVX_DEFAULT_BASE_CLOCK},
                    complaints));
    return reading;
}

ConfigText environmentText() {
    return {std::getenv("KORVEX_VIRTUAL_BOARDS"), std::getenv("KORVEX_VIRTUAL_FIFO_WORDS"),
            std::getenv("KORVEX_VIRTUAL_ALMOST_EMPTY"), std::getenv("KORVEX_VIRTUAL_BASE_CLOCK")};
}

KVX_Config configFromEnvironment() {
    const ConfigReading reading = readConfig(environmentText());
    // Each complaint goes to stderr as one line.
    for (const std::string& complaint : reading.complaints) std::fprintf(stderr, "%s\n", complaint.c_str());
    return reading.config;
}

std::int32_t readCaptureBoard(const char* text, std::vector<std::string>& complaints) {
    return static_cast<std::int32_t>(
        readSetting(text, {"KORVEX_VIRTUAL_CAPTURE_BOARD", 0, KVX_MAX_BOARDS - 1, 1, 0}, complaints));
}

bool captureReplaceFromEnvironment() {
    const char* replace = std::getenv("KORVEX_VIRTUAL_CAPTURE_REPLACE");
    // Only exactly "1" turns replacing on; "true" or "yes" do not.
    return replace != nullptr && std::string(replace) == "1";
}

bool isValidConfig(const KVX_Config& config) {
    // almost_empty may be 0 here, meaning a quarter of the FIFO, as almostEmptyLevel resolves it.
    return config.boards >= 0 && config.boards <= KVX_MAX_BOARDS && config.fifo_words >= kFifoWordsStep &&
           config.fifo_words <= kMaxFifoWords && config.fifo_words % kFifoWordsStep == 0 &&
           config.almost_empty <= config.fifo_words && config.base_clock >= 1;
}

std::uint32_t almostEmptyLevel(const KVX_Config& config) {
    return config.almost_empty != 0 ? config.almost_empty : config.fifo_words / 4;
}

}  // namespace kvx
