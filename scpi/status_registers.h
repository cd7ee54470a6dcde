// A connection's status: the standard event status register and its enable mask, the service request
// enable mask, the operation and questionable event registers with their enables, and the error queue.
// Each error sets the event status bit of its class.
#pragma once

#include <cstdint>

#include "scpi/error_queue.h"

namespace scpi {

class StatusRegisters {
  public:
    void Report(Error error);
    ErrorQueue& Errors() { return errors_; }

    void SetEvent(std::uint8_t bits) { esr_ |= bits; }
    // *ESR?: read and cleared.
    std::uint8_t TakeEventStatus();
    // The status byte with its summaries; answersWaiting is the message-available bit.
    std::uint8_t StatusByte(bool answersWaiting) const;

    std::uint8_t eventEnable = 0;    // *ESE
    std::uint8_t serviceEnable = 0;  // *SRE (bit 6 is ignored, as the standard has it)
    std::uint16_t operationEnable = 0;
    std::uint16_t questionableEnable = 0;

    void SetQuestionable(std::uint16_t bits) { questionable_ |= bits; }
    std::uint16_t TakeOperation();
    std::uint16_t TakeQuestionable();

    // *CLS: the event registers and the error queue (not the enable masks).
    void Clear();
    // STATus:PRESet: the SCPI enable masks to 0.
    void Preset();

  private:
    ErrorQueue errors_;
    std::uint8_t esr_ = 0;
    std::uint16_t operation_ = 0;
    std::uint16_t questionable_ = 0;
};

}  // namespace scpi
