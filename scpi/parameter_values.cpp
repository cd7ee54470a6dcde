/*
 * Turns parsed parameters into the values commands take, and refuses each mismatch with an Error
 * whose code matches the fault and whose text is built from the parameter as sent. ToNumber scales
 * a numeric parameter by the multiplier SuffixMultiplier finds against BaseUnit's letters, or
 * hands character data to ToLimitName, then checks the limits. ToBoolean, ToUnsigned and ToChoice
 * follow the same order: check the kind, then the suffix, then the value. WrongType gives each of
 * them the same data type error text, and FormatNumber renders numbers both for error texts and
 * for answers. A default Error means success, and ToLimitName, ToNumber, ToBoolean and ToUnsigned
 * write their output only then.
 */
#include "scpi/parameter_values.h"

#include <charconv>
#include <cmath>

namespace scpi {
namespace {

// Both forms must match the whole text, which is already in capitals, so a partial spelling such
// as MINI matches neither.
bool IsNamed(std::string_view capitals, std::string_view shortForm, std::string_view longForm) {
    return capitals == shortForm || capitals == longForm;
}

// The suffix letters of each unit's base. For kNone the result is empty, which makes
// SuffixMultiplier refuse any suffix and makes ToNumber's error say the quantity takes none.
std::string_view BaseUnit(Unit unit) {
    switch (unit) {
        case Unit::kHertz:
            return "HZ";
        case Unit::kVolt:
            return "V";
        case Unit::kPercent:
            return "PCT";
        case Unit::kDegree:
            return "DEG";
        case Unit::kSecond:
            return "S";
        case Unit::kNone:
            break;
    }
    return "";
}

// The multiplier of a suffix for the unit, 0 if the suffix is not one of it. The prefix M is milli,
// except in MHZ, which is mega as MAHZ is.
double SuffixMultiplier(std::string_view suffix, Unit unit) {
    // A number without a suffix is already in the base unit, whatever the unit, kNone included.
    if (suffix.empty()) return 1;
    const std::string_view base = BaseUnit(unit);
    // The suffix must end with the base letters, and what comes before them is the prefix: KHZ
    // against HZ leaves K, while KV against HZ is refused.
    if (base.empty() || suffix.size() < base.size() || suffix.substr(suffix.size() - base.size()) != base)
        return 0;
    const std::string_view prefix = suffix.substr(0, suffix.size() - base.size());
    if (prefix.empty()) return 1;
    // Percent and degree take no SI prefix, so KDEG or MPCT is refused here.
    if (unit == Unit::kPercent || unit == Unit::kDegree) return 0;
    if (unit == Unit::kHertz && prefix == "M") return 1e6;
    struct Prefix {
        std::string_view name;
        double multiplier;
    };
    // Exa, peta and mega are spelled with two letters so that they stay apart from the one-letter
    // M (milli) and P (pico): MAV gives 1e6 and MV gives 1e-3.
    static constexpr Prefix kPrefixes[] = {{"EX", 1e18}, {"PE", 1e15}, {"T", 1e12}, {"G", 1e9},
                                           {"MA", 1e6},  {"K", 1e3},   {"M", 1e-3}, {"U", 1e-6},
                                           {"N", 1e-9},  {"P", 1e-12}};
    for (const Prefix& known : kPrefixes)
        if (prefix == known.name) return known.multiplier;
    // An unknown prefix such as X in XHZ gives 0, which ToNumber reports as an invalid suffix.
    return 0;
}

// Builds the data type error text from what was expected and the parameter's kind, for example "a
// number expected, a string sent".
Error WrongType(const Parameter& parameter, std::string_view expected) {
    std::string_view sent = "a number";
    switch (parameter.kind) {
        case ParameterKind::kCharacter:
            sent = "character data";
            break;
        case ParameterKind::kString:
            sent = "a string";
            break;
        case ParameterKind::kBlock:
            sent = "a block";
            break;
        case ParameterKind::kExpression:
            sent = "an expression";
            break;
        case ParameterKind::kNumeric:
            break;
    }
    return Error{ErrorCode::kDataTypeError,
                 std::string(expected) + " expected, " + std::string(sent) + " sent"};
}

}  // namespace

// Both bounds are inclusive, so least 1 and most 1 accept exactly one parameter. The header's text
// as typed is the detail of either error.
Error CountParameters(const ProgramUnit& unit, std::size_t least, std::size_t most) {
    const std::size_t sent = unit.parameters.size();
    if (sent < least) return Error{ErrorCode::kMissingParameter, unit.header.Text()};
    if (sent > most) return Error{ErrorCode::kParameterNotAllowed, unit.header.Text()};
    return Error{};
}

// Only character data can name a limit. On any error value is left as it was.
Error ToLimitName(const Parameter& parameter, const Limits& limits, double& value) {
    if (parameter.kind != ParameterKind::kCharacter)
        return WrongType(parameter, "MINimum, MAXimum or DEFault");
    if (IsNamed(parameter.text, "MIN", "MINIMUM")) {
        value = limits.min;
    } else if (IsNamed(parameter.text, "MAX", "MAXIMUM")) {
        value = limits.max;
    } else if (IsNamed(parameter.text, "DEF", "DEFAULT")) {
        value = limits.def;
    } else {
        return Error{ErrorCode::kInvalidCharacterData,
                     "'" + parameter.text + "' is not MINimum, MAXimum or DEFault"};
    }
    return Error{};
}

Error ToNumber(const Parameter& parameter, Unit unit, const Limits& limits, std::string_view what,
               double& value) {
    // Character data never reaches the suffix or range checks below. A named limit is returned as
    // it is stored in limits.
    if (parameter.kind == ParameterKind::kCharacter) return ToLimitName(parameter, limits, value);
    if (parameter.kind != ParameterKind::kNumeric) return WrongType(parameter, "a number");
    // For example, 100 with suffix KHZ and Unit::kHertz gives multiplier 1e3, so the value checked
    // and returned is 100000.
    const double multiplier = SuffixMultiplier(parameter.unit, unit);
    if (multiplier == 0) {
        const std::string_view base = BaseUnit(unit);
        // For example, suffix KV on a frequency gives "'KV' for frequency, in HZ".
        return Error{ErrorCode::kInvalidSuffix,
                     "'" + parameter.unit + "' for " + std::string(what) +
                         (base.empty() ? ", which takes none" : ", in " + std::string(base))};
    }
    const double number = parameter.number * multiplier;
    // The check is written as a negated conjunction so that a NaN, which fails every comparison,
    // is refused too. The infinity the parser gives for numbers too large for a double falls
    // outside any finite limits.
    if (!(number >= limits.min && number <= limits.max)) {
        return Error{ErrorCode::kDataOutOfRange, std::string(what) + " " + FormatNumber(number) +
                                                     " outside " + FormatNumber(limits.min) + " to " +
                                                     FormatNumber(limits.max)};
    }
    value = number;
    return Error{};
}

// Character data must be exactly ON or OFF. A number must carry no suffix and be exactly 0 or 1,
// so 0.5 or 2 give an illegal value error.
Error ToBoolean(const Parameter& parameter, bool& value) {
    if (parameter.kind == ParameterKind::kCharacter) {
        if (parameter.text == "ON" || parameter.text == "OFF") {
            value = parameter.text == "ON";
            return Error{};
        }
        return Error{ErrorCode::kInvalidCharacterData, "'" + parameter.text + "' is not ON or OFF"};
    }
    if (parameter.kind != ParameterKind::kNumeric) return WrongType(parameter, "ON, OFF, 1 or 0");
    if (!parameter.unit.empty())
        return Error{ErrorCode::kInvalidSuffix, "'" + parameter.unit + "' on a boolean"};
    if (parameter.number != 0 && parameter.number != 1)
        return Error{ErrorCode::kIllegalParameterValue, FormatNumber(parameter.number) + " is not 1 or 0"};
    value = parameter.number == 1;
    return Error{};
}

Error ToUnsigned(const Parameter& parameter, std::uint64_t min, std::uint64_t max, std::string_view what,
                 std::uint64_t& value) {
    if (parameter.kind == ParameterKind::kCharacter) {
        double named = 0;
        // These limits exist only to reuse ToLimitName's name check, with DEFault mapped to min.
        // The double it yields is thrown away.
        const Limits limits{static_cast<double>(min), static_cast<double>(max), static_cast<double>(min)};
        if (Error error = ToLimitName(parameter, limits, named); error.code != ErrorCode::kNoError)
            return error;
        // The result is taken from the exact integer bounds rather than from the double, which
        // would round bounds too large for a double to hold exactly. DEFault therefore gives min.
        value = IsNamed(parameter.text, "MAX", "MAXIMUM") ? max : min;
        return Error{};
    }
    if (parameter.kind != ParameterKind::kNumeric) return WrongType(parameter, "an integer");
    if (!parameter.unit.empty())
        return Error{ErrorCode::kInvalidSuffix,
                     "'" + parameter.unit + "' for " + std::string(what) + ", which takes none"};
    const std::string range = std::to_string(min) + " to " + std::to_string(max);
    // Without a magnitude the number had a fraction or an exponent, or did not fit 64 bits.
    if (!parameter.magnitude) {
        // An integer in another form (1E3, 10.0) is taken when it is exactly one in range.
        // Compared in extended precision, where every 64-bit integer is exact.
        const long double number = parameter.number;
        if (!(number >= static_cast<long double>(min) && number <= static_cast<long double>(max)))
            return Error{ErrorCode::kDataOutOfRange, std::string(what) + " outside " + range};
        // A value with a fraction left, such as 2.5, is refused. The range check comes first, so
        // 1E30 is reported as out of range rather than as not an integer.
        if (std::floor(number) != number || number >= 9007199254740992.0)
            return Error{ErrorCode::kIllegalParameterValue, std::string(what) + " must be an integer"};
        value = static_cast<std::uint64_t>(number);
        return Error{};
    }
    // An exact integer with a minus sign is out of range unless it is zero, so -0 gives 0 and -5
    // is refused. The bounds are compared against the exact 64-bit value, with no rounding.
    if ((parameter.negative && *parameter.magnitude != 0) || *parameter.magnitude < min ||
        *parameter.magnitude > max)
        return Error{ErrorCode::kDataOutOfRange, std::string(what) + " outside " + range};
    value = *parameter.magnitude;
    return Error{};
}

// The capitals of declared are the long form. The text must equal either that or the short form,
// so SINusoid matches SIN and SINUSOID but not SINU. The text is expected in capitals, as the
// parser gives character data.
bool Choice::Matches(std::string_view capitals) const {
    std::string longForm;
    for (const char c : declared)
        longForm.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    return capitals == longForm || capitals == ShortForm();
}

// Keeps every character that is not a lowercase letter, digits included: SINusoid gives SIN, and
// CH1ab gives CH1.
std::string Choice::ShortForm() const {
    std::string shortForm;
    for (const char c : declared)
        if (!(c >= 'a' && c <= 'z')) shortForm.push_back(c);
    return shortForm;
}

Error ToChoice(const Parameter& parameter, std::span<const Choice> choices, std::size_t& index) {
    std::string names;
    // The declared names joined with '|' serve as the text of both errors, for example
    // "SINusoid|SQUare".
    for (const Choice& choice : choices) names += (names.empty() ? "" : "|") + std::string(choice.declared);
    if (parameter.kind != ParameterKind::kCharacter) return WrongType(parameter, names);
    // On a match, index is the position of the first matching choice, so an earlier choice wins
    // over a later one matching the same text. On failure it is left at choices.size().
    index = 0;
    for (const Choice& choice : choices) {
        if (choice.Matches(parameter.text)) return Error{};
        ++index;
    }
    return Error{ErrorCode::kInvalidCharacterData, "'" + parameter.text + "' is not " + names};
}

std::string FormatNumber(double value) {
    // The standard's stand-ins for what a number cannot say.
    if (std::isnan(value)) return "9.91E37";
    if (std::isinf(value)) return value > 0 ? "9.9E37" : "-9.9E37";
    // Plain decimals where they stay short, else NR3 with a capital E; always the shortest digits that
    // read back as the same double.
    const double magnitude = std::fabs(value);
    // Zero and magnitudes from 1e-6 up to below 1e16 print in fixed notation: 1000, 0.25. Others
    // print in scientific notation, so 1e-7 becomes 1E-07 once the capital is applied.
    const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e16);
    char text[64];
    const auto [end, result] = std::to_chars(
        text, text + sizeof text, value, plain ? std::chars_format::fixed : std::chars_format::scientific);
    if (result != std::errc()) return "9.91E37";
    std::string formatted(text, end);
    for (char& c : formatted)
        if (c == 'e') c = 'E';
    return formatted;
}

}  // namespace scpi
