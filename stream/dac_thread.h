// The streaming thread: primes the FIFO, starts the sample clock, then sleeps on the board's
// FIFO-almost-empty interrupt and tops the FIFO up each time, until the stop request.
#pragma once

#include <cstdint>

#include "platform/thread.h"

// The result of a stream ended by the stop request (the system's code for an aborted operation).
inline constexpr std::int32_t ERROR_OPERATION_ABORTED = 995;

class TDACThread final : public platform::TThread {
  public:
    // Whether the FIFO holds fewer words than its almost-empty level (status "FIFO PAE").
    static bool FIFOAlmostEmpty();

  protected:
    void Execute() override;

  private:
    // The status register, read once.
    static std::uint32_t Status();
};
