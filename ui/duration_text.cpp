#include "ui/duration_text.h"

#include <cmath>

#include "ui/tooltip_text.h"

std::string DurationText(long double milliseconds) {
    if (milliseconds < 1000) return PlainReal(milliseconds, 3) + " ms";
    if (milliseconds < 60000) return PlainReal(milliseconds / 1000, 1) + " s";
    // Whole seconds from here on: minutes and seconds, or hours and minutes.
    const auto seconds = static_cast<long long>(std::llround(milliseconds / 1000));
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about a chain of concatenations.
    std::string text;
    if (seconds < 3600) {
        text.append(std::to_string(seconds / 60)).append(" min");
        if (seconds % 60 != 0) text.append(" ").append(std::to_string(seconds % 60)).append(" s");
        return text;
    }
    const long long minutes = (seconds + 30) / 60;
    text.append(std::to_string(minutes / 60)).append(" h");
    if (minutes % 60 != 0) text.append(" ").append(std::to_string(minutes % 60)).append(" min");
    return text;
}
