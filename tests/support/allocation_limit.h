// What the program's operator new (allocation_limit.cpp) gives for a refill too large to allocate: the text
// of the exception a FIFOSize of INT32_MAX words meets, std::bad_alloc where the size fits in size_t and
// std::bad_array_new_length on 32-bit builds, where it does not.
#pragma once

#include <climits>
#include <cstdint>
#include <exception>
#include <string>

inline std::string TooLargeRefillText() {
    // Volatile, so that the compiler cannot leave out an allocation whose block nobody reads.
    static std::uint32_t* volatile kept = nullptr;
    volatile std::size_t words = static_cast<std::size_t>(INT32_MAX);
    try {
        kept = new std::uint32_t[words];
    } catch (const std::exception& error) {
        return error.what();
    }
    delete[] kept;
    kept = nullptr;
    return "no exception";
}
