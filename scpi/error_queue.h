// A connection's error queue: first in, first out, bounded; when it is full the newest entry becomes
// -350 "Queue overflow" and later errors are lost until it is read.
#pragma once

#include <cstddef>
#include <deque>

#include "scpi/scpi_error.h"

namespace scpi {

class ErrorQueue {
  public:
    static constexpr std::size_t kCapacity = 32;

    void Push(Error error);
    // The oldest entry, taken; 0,"No error" when empty.
    Error Pop();
    std::size_t Count() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

  private:
    std::deque<Error> entries_;
};

}  // namespace scpi
