// A parameter as a command takes it: a number in its unit (with the SI prefixes), MINimum, MAXimum or
// DEFault, a boolean, one of a list of character data, an unsigned integer. Each refuses what it cannot
// take with the error the standard gives for it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "scpi/program_message.h"
#include "scpi/scpi_error.h"

namespace scpi {

enum class Unit { kNone, kHertz, kVolt, kPercent, kDegree, kSecond };

struct Limits {
    double min = 0;
    double max = 0;
    double def = 0;
};

// -109 for fewer parameters than least, -108 for more than most.
Error CountParameters(const ProgramUnit& unit, std::size_t least, std::size_t most);

// The number in the unit's base (100 KHZ → 100000), or the limit named; -222 outside the limits.
Error ToNumber(const Parameter& parameter, Unit unit, const Limits& limits, std::string_view what,
               double& value);
// MINimum, MAXimum or DEFault as a query's parameter: FREQuency? MAX.
Error ToLimitName(const Parameter& parameter, const Limits& limits, double& value);
Error ToBoolean(const Parameter& parameter, bool& value);
Error ToUnsigned(const Parameter& parameter, std::uint64_t min, std::uint64_t max, std::string_view what,
                 std::uint64_t& value);

// A choice of character data: the long form with its short form in capitals ("SINusoid").
struct Choice {
    std::string_view declared;
    bool Matches(std::string_view capitals) const;
    std::string ShortForm() const;
};
Error ToChoice(const Parameter& parameter, std::span<const Choice> choices, std::size_t& index);

// Numbers as answers: the shortest text that reads back as the same double (1000, 0.25, 1e-05).
std::string FormatNumber(double value);

}  // namespace scpi
