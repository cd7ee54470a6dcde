// The KVX_ control functions of korvex_virtual.h.
#include "board/korvex_capture_state.h"
#include "virtual_board/board_config.h"
#include "virtual_board/exported_call.h"
#include "virtual_board/korvex_virtual.h"
#include "virtual_board/wav_capture.h"

using kvx::onBoard;
using kvx::VirtualBoard;

extern "C" {

// A null config returns KVX_ERROR_INVALID_PARAMETER without touching the set; an exception from
// configure, such as std::bad_alloc, becomes KVX_ERROR_FAILED, and by BoardSet's contract nothing
// has changed.
int32_t KORVEX_CALL KVX_Configure(const KVX_Config* config) {
    if (config == nullptr) return KVX_ERROR_INVALID_PARAMETER;
    try {
        return kvx::BoardSet::instance().configure(*config);
    } catch (...) {
        return KVX_ERROR_FAILED;
    }
}

// A null config is ignored. If reading the environment throws, the defaults are written instead,
// with the third field set to a quarter of the default FIFO words.
void KORVEX_CALL KVX_ConfigFromEnvironment(KVX_Config* config) {
    if (config == nullptr) return;
    try {
        *config = kvx::configFromEnvironment();
    } catch (...) {
        *config = KVX_Config{KVX_DEFAULT_BOARDS, KVX_DEFAULT_FIFO_WORDS, KVX_DEFAULT_FIFO_WORDS / 4,
                             KVX_DEFAULT_BASE_CLOCK};
    }
}

// Any nonzero manual selects manual time. For an unknown board index, this and every other
// function here without a result does nothing.
void KORVEX_CALL KVX_SetManualTime(int64_t board, int32_t manual) {
    onBoard(board, [&](VirtualBoard& b) { b.setManualTime(manual != 0); });
}

void KORVEX_CALL KVX_AdvanceTime(int64_t board, uint64_t counts) {
    onBoard(board, [&](VirtualBoard& b) { b.advanceTime(counts); });
}

// Gives 0 for an unknown board or a failure, which cannot be told apart from a clock at 0.
uint64_t KORVEX_CALL KVX_Now(int64_t board) {
    return onBoard<uint64_t>(board, 0, 0, [](VirtualBoard& b) { return b.now(); });
}

// A null counters pointer is refused before the board is looked up; on an error the struct is left
// as it was.
int32_t KORVEX_CALL KVX_GetCounters(int64_t board, KVX_Counters* counters) {
    if (counters == nullptr) return KVX_ERROR_INVALID_PARAMETER;
    return onBoard<int32_t>(board, KVX_ERROR_INVALID_BOARD, KVX_ERROR_FAILED, [&](VirtualBoard& b) {
        *counters = b.counters();
        return 0;
    });
}

// Gives the number of words copied, or 0 for an unknown board or a failure.
uint32_t KORVEX_CALL KVX_PeekFifo(int64_t board, uint32_t* words, uint32_t capacity) {
    return onBoard<uint32_t>(board, 0, 0, [&](VirtualBoard& b) { return b.peekFifo(words, capacity); });
}

void KORVEX_CALL KVX_SetCapture(int64_t board, uint32_t limit) {
    onBoard(board, [&](VirtualBoard& b) { b.setCapture(limit); });
}

uint32_t KORVEX_CALL KVX_ReadCapture(int64_t board, uint32_t* words, uint32_t capacity) {
    return onBoard<uint32_t>(board, 0, 0, [&](VirtualBoard& b) { return b.readCapture(words, capacity); });
}

int32_t KORVEX_CALL KVX_SetCaptureFile(int64_t board, const char* path) {
    // Checked before the board lookup, so KVX_ERROR_NOT_SUPPORTED wins even for an invalid index.
    if (!kvx::captureSupported()) return KVX_ERROR_NOT_SUPPORTED;
    return onBoard<int32_t>(board, KVX_ERROR_INVALID_BOARD, KVX_ERROR_FAILED, [&](VirtualBoard& b) {
        // A null path is passed on as an empty string. The result is 0 whatever setCaptureFile
        // did.
        b.setCaptureFile(path != nullptr ? path : "");
        return 0;
    });
}

int32_t KORVEX_CALL KVX_GetCaptureState(int64_t board, KVX_CaptureState* state) {
    if (state == nullptr) return KVX_ERROR_INVALID_PARAMETER;
    return onBoard<int32_t>(board, KVX_ERROR_INVALID_BOARD, KVX_ERROR_FAILED, [&](VirtualBoard& b) {
        *state = b.captureState();
        return 0;
    });
}

uint32_t KORVEX_CALL KVX_ReadLog(int64_t board, KVX_LogEntry* entries, uint32_t capacity) {
    return onBoard<uint32_t>(board, 0, 0, [&](VirtualBoard& b) { return b.readLog(entries, capacity); });
}

void KORVEX_CALL KVX_ClearLog(int64_t board) {
    onBoard(board, [](VirtualBoard& b) { b.clearLog(); });
}

uint32_t KORVEX_CALL KVX_ReadLogSequence(int64_t board, uint64_t* sequence, uint32_t capacity) {
    return onBoard<uint32_t>(board, 0, 0,
                             [&](VirtualBoard& b) { return b.readLogSequence(sequence, capacity); });
}

// Each fault setter changes one field of the board's faults through changeFaults and does nothing
// for an unknown board.
void KORVEX_CALL KVX_SetNameError(int64_t board, uint32_t code) {
    onBoard(board,
            [&](VirtualBoard& b) { b.changeFaults([&](kvx::BoardFaults& f) { f.name_error = code; }); });
}

void KORVEX_CALL KVX_SetNameLength(int64_t board, int64_t length) {
    onBoard(board,
            [&](VirtualBoard& b) { b.changeFaults([&](kvx::BoardFaults& f) { f.name_length = length; }); });
}

void KORVEX_CALL KVX_SetWriteError(int64_t board, int32_t code) {
    onBoard(board,
            [&](VirtualBoard& b) { b.changeFaults([&](kvx::BoardFaults& f) { f.write_error = code; }); });
}

void KORVEX_CALL KVX_SetWaitError(int64_t board, int32_t code) {
    onBoard(board,
            [&](VirtualBoard& b) { b.changeFaults([&](kvx::BoardFaults& f) { f.wait_error = code; }); });
}

void KORVEX_CALL KVX_SetNeverEmpty(int64_t board, int32_t on) {
    onBoard(board,
            [&](VirtualBoard& b) { b.changeFaults([&](kvx::BoardFaults& f) { f.never_empty = on != 0; }); });
}

void KORVEX_CALL KVX_SetFillStaysOdd(int64_t board, int32_t on) {
    onBoard(board, [&](VirtualBoard& b) {
        b.changeFaults([&](kvx::BoardFaults& f) { f.fill_stays_odd = on != 0; });
    });
}

// Each later abortWait while the count is above zero decrements it, releases no caller and logs 0
// released.
void KORVEX_CALL KVX_LoseAborts(int64_t board, uint32_t count) {
    onBoard(board,
            [&](VirtualBoard& b) { b.changeFaults([&](kvx::BoardFaults& f) { f.aborts_to_lose = count; }); });
}

// While the gate is closed, waitIrq holds its callers, counted in held_, until the gate opens or
// the board is reset; a reset makes them return KVX_ERROR_ABORTED.
void KORVEX_CALL KVX_SetWaitGate(int64_t board, int32_t closed) {
    onBoard(board, [&](VirtualBoard& b) {
        b.changeFaults([&](kvx::BoardFaults& f) { f.wait_gate_closed = closed != 0; });
    });
}

// Waits up to timeout_ms for at least one held caller and returns how many are held. It returns 0
// for an unknown board, just as for a timeout with none held.
int32_t KORVEX_CALL KVX_AwaitHeld(int64_t board, uint32_t timeout_ms) {
    return onBoard<int32_t>(board, 0, 0, [&](VirtualBoard& b) { return b.awaitHeld(timeout_ms); });
}

// The same for callers blocked in blockUntilIrq, which the blocked_ count tracks.
int32_t KORVEX_CALL KVX_AwaitWaiter(int64_t board, uint32_t timeout_ms) {
    return onBoard<int32_t>(board, 0, 0, [&](VirtualBoard& b) { return b.awaitWaiter(timeout_ms); });
}

}  // extern "C"
