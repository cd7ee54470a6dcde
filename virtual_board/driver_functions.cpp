// The eight driver functions of board/korvex.h.
#include "board/korvex.h"
#include "virtual_board/exported_call.h"

using kvx::onBoard;
using kvx::VirtualBoard;

extern "C" {

// count minus one: an empty list gives -1, the same value as a failure.
int32_t KORVEX_CALL BRD_GetHighestBoardIndex(void) {
    try {
        return kvx::BoardSet::instance().count() - 1;
    } catch (...) {
        return -1;
    }
}

// The error codes go back through the unsigned result, converted to uint32_t.
uint32_t KORVEX_CALL BRD_GetNameA(int64_t board, uint32_t capacity, char* name, uint32_t* length) {
    return onBoard<uint32_t>(board, KVX_ERROR_INVALID_BOARD, KVX_ERROR_FAILED,
                             [&](VirtualBoard& b) { return b.getName(capacity, name, length); });
}

// An unknown board, or a failure, reads as 0.
uint32_t KORVEX_CALL PIO_In32(int64_t board, uint32_t offset) {
    return onBoard<uint32_t>(board, 0, 0, [&](VirtualBoard& b) { return b.in32(offset); });
}

uint32_t KORVEX_CALL PIO_Out32(int64_t board, uint32_t offset, uint32_t value) {
    return onBoard<uint32_t>(board, KVX_ERROR_INVALID_BOARD, KVX_ERROR_FAILED, [&](VirtualBoard& b) {
        b.out32(offset, value);
        // out32 reports nothing, so any write that returns gives 0.
        return 0u;
    });
}

int32_t KORVEX_CALL PIO_OUTS32(int64_t board, uint32_t offset, uint32_t count, const uint32_t* words) {
    return onBoard<int32_t>(board, KVX_ERROR_INVALID_BOARD, KVX_ERROR_FAILED,
                            [&](VirtualBoard& b) { return b.outs32(offset, count, words); });
}

// The flags are ignored. The pending interrupt is consumed and logged, and the result is 0 whether
// or not one was pending.
int32_t KORVEX_CALL PIO_PollForIRQ(int64_t board, uint32_t /*flags*/) {
    return onBoard<int32_t>(board, KVX_ERROR_INVALID_BOARD, KVX_ERROR_FAILED, [&](VirtualBoard& b) {
        b.pollIrq();
        return 0;
    });
}

int32_t KORVEX_CALL PIO_WaitForIRQ(int64_t board, uint32_t /*flags*/) {
    // waitIrq gives 0 for an interrupt, KVX_ERROR_ABORTED after an abort or reset, or the injected
    // wait error.
    return onBoard<int32_t>(board, KVX_ERROR_INVALID_BOARD, KVX_ERROR_FAILED,
                            [&](VirtualBoard& b) { return b.waitIrq(); });
}

int32_t KORVEX_CALL PIO_AbortIRQWait(int64_t board, uint32_t /*flags*/) {
    return onBoard<int32_t>(board, KVX_ERROR_INVALID_BOARD, KVX_ERROR_FAILED, [&](VirtualBoard& b) {
        // This releases only the callers blocked at that moment; a later caller waits again.
        b.abortWait();
        return 0;
    });
}

}  // extern "C"
