// Standard input as raw bytes, read without waiting for ever: the reader thread must see a stop request
// even while a pipe's writer pauses.
#pragma once

#include <chrono>
#include <cstddef>

namespace cli {

// Puts stdin in binary mode where the system distinguishes (Windows); nothing elsewhere.
void SetStdinBinary();

// Reads up to n bytes: the number read, 0 at the end of the input, or -1 if nothing came within wait.
// Throws std::system_error on a read error.
std::ptrdiff_t ReadStdin(void* bytes, std::size_t n, std::chrono::milliseconds wait);

}  // namespace cli
