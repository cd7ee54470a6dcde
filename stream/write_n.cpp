/*
 * Checks a hand-made write's count against kWriteNLimit before refilling the FIFO with that many
 * words.
 */
#include "stream/write_n.h"

#include <new>
#include <stdexcept>
#include <string>

#include "stream/fifo_refill.h"

void CheckWriteNBound(std::int32_t n) {
    if (n > kWriteNLimit) {
        throw std::length_error(std::to_string(n) + " words are more than the " +
                                std::to_string(kWriteNLimit) + " that one write takes");
    }
}

void WriteN(std::int32_t n) {
    CheckWriteNBound(n);
    try {
        RefillFIFO(n);
    } catch (const std::bad_alloc&) {
        // An allocation failure becomes a runtime_error naming the count, the message the user
        // sees.
        throw std::runtime_error("Not enough memory for " + std::to_string(n) + " words");
    }
}
