// The board has codes, not volts: a range VMIN:VMAX maps code c to VMIN + c × (VMAX − VMIN) ÷ 65536.
// Amplitudes are peak to peak in volts, offsets in volts from the range's middle.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scpi {

struct VoltRange {
    double vmin = -1;
    double vmax = 1;

    double Span() const { return vmax - vmin; }
    // Peak amplitude in codes of a peak-to-peak voltage: Vpp ÷ 2 × 65536 ÷ span.
    double AmplitudeCode(double vpp) const { return vpp / 2 * 65536 / Span(); }
    // Offset in codes from mid-scale of a voltage from the range's middle.
    double OffsetCode(double volts) const { return volts * 65536 / Span(); }
    double MaxVpp() const { return Span(); }                     // peak 32768 codes
    double MinOffset() const { return -Span() / 2; }             // -32768 codes
    double MaxOffset() const { return Span() * 32767 / 65536; }  // 32767 codes
};

// "VMIN:VMAX" as --range takes it; on failure the reason, in error.
std::optional<VoltRange> ParseVoltRange(std::string_view text, std::string& error);

}  // namespace scpi
