/*
 * Holds one connection's SCPI status: each reported error goes to the queue and sets its class bit
 * in the event status register, the Take methods read and clear the event registers, and
 * StatusByte folds each register, masked by its enable, into one byte whose request-service bit
 * follows the enabled summaries.
 */
#include "scpi/status_registers.h"

#include <utility>

#include "scpi/event_status_bits.h"

namespace scpi {

void StatusRegisters::Report(Error error) {
    // The count is taken before the push: an unchanged count afterwards means the queue was full,
    // and the overflow bit is set as well.
    const std::size_t before = errors_.Count();
    esr_ |= EventStatusBit(error.code);
    errors_.Push(std::move(error));
    // The overflow entry is a device-specific error of its own.
    if (errors_.Count() == before) esr_ |= EventStatusBit(ErrorCode::kQueueOverflow);
}

std::uint8_t StatusRegisters::TakeEventStatus() { return std::exchange(esr_, 0); }

std::uint8_t StatusRegisters::StatusByte(bool answersWaiting) const {
    std::uint8_t stb = 0;
    if (errors_.Count() > 0) stb |= kStbErrorQueue;
    if ((questionable_ & questionableEnable) != 0) stb |= kStbQuestionable;
    if (answersWaiting) stb |= kStbMessageAvailable;
    if ((esr_ & eventEnable) != 0) stb |= kStbEventStatus;
    if ((operation_ & operationEnable) != 0) stb |= kStbOperation;
    // The request-service bit itself is masked out, so it is set only by another enabled summary
    // and never feeds back.
    if ((stb & serviceEnable & ~kStbRequestService) != 0) stb |= kStbRequestService;
    return stb;
}

std::uint16_t StatusRegisters::TakeOperation() { return std::exchange(operation_, 0); }
std::uint16_t StatusRegisters::TakeQuestionable() { return std::exchange(questionable_, 0); }

void StatusRegisters::Clear() {
    errors_.Clear();
    esr_ = 0;
    operation_ = 0;
    questionable_ = 0;
}

void StatusRegisters::Preset() {
    operationEnable = 0;
    questionableEnable = 0;
}

}  // namespace scpi
