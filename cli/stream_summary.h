// What the tool reports at the end of a stream, as text or as one JSON object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct StreamSummary {
    std::int32_t board = 0;
    std::int64_t wordsWritten = 0;  // OutCount, the window's count
    std::int64_t wordsTotal = 0;    // the same in 64 bits
    double seconds = 0;             // from the stream start to the stop request
    std::uint32_t baseClock = 0;
    std::uint32_t divisor = 0;
    std::int32_t fifoWords = 0;
    std::string scheduling;
    std::uint32_t dryWakeups = 0;
    std::uint64_t writeErrorCount = 0;
    std::vector<std::string> writeErrors;  // the first few texts
    std::int32_t workerResult = 0;
    std::string driverLibrary;  // the path the loader bound libkorvex to

    // Base clock ÷ divisor in words per second; none for a divisor of 0 (clock stopped).
    std::optional<double> RateHz() const;
};

std::string SummaryJson(const StreamSummary& summary);
std::string SummaryText(const StreamSummary& summary);

// The status line while streaming on a terminal, without its line end.
std::string ProgressText(double seconds, std::int64_t words, std::optional<double> rateHz,
                         std::uint32_t dryWakeups);

}  // namespace cli
