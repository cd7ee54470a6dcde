// A duration as a person reads it: "819.2 ms", "12.5 s", "7 min 11 s", "2 h 5 min".
#pragma once

#include <string>

std::string DurationText(long double milliseconds);
