/*
 * Parses a "VMIN:VMAX" argument into a VoltRange. ParseVolts takes each half as one finite number,
 * with one leading '+' allowed, and the range must rise strictly.
 */
#include "scpi/volt_range.h"

#include <charconv>
#include <cmath>

namespace scpi {
namespace {

std::optional<double> ParseVolts(std::string_view text) {
    // std::from_chars takes no leading '+', so one is dropped here; "++1" still fails.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "1V" or "1.0 " fail, and inf or nan are refused.
    if (text.empty() || result != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<VoltRange> ParseVoltRange(std::string_view text, std::string& error) {
    // The colon between the two: the first one after the first character, which may be a sign.
    const std::size_t colon = text.find(':', 1);
    if (colon == std::string_view::npos) {
        error = "'" + std::string(text) + "' is not VMIN:VMAX";
        return std::nullopt;
    }
    const auto vmin = ParseVolts(text.substr(0, colon));
    const auto vmax = ParseVolts(text.substr(colon + 1));
    if (!vmin || !vmax) {
        error = "'" + std::string(text) + "' is not VMIN:VMAX in volts";
        return std::nullopt;
    }
    // Written as a negation, equal bounds such as "1:1" fail as well as falling ones.
    if (!(*vmax > *vmin)) {
        error = "VMAX must be above VMIN in '" + std::string(text) + "'";
        return std::nullopt;
    }
    return VoltRange{*vmin, *vmax};
}

}  // namespace scpi
