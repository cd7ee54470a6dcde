/*
 * Lists the boards whose output capture is on or refused, by looking up an optional query in the
 * library that supplies BRD_GetHighestBoardIndex and asking it once per board index.
 */
#include "ui/driver_capture.h"

#include "board/korvex.h"
#include "board/korvex_capture_state.h"
#include "platform/exported_symbol.h"

std::vector<TBoardCapture> DriverCaptures(std::int64_t highestBoard) {
    // Looked up in the library that the driver's functions come from, never asked by name of the library.
    const auto query = reinterpret_cast<KVX_GetCaptureStateFunction>(platform::ExportedFunctionBeside(
        reinterpret_cast<const void*>(&BRD_GetHighestBoardIndex), KVX_CAPTURE_STATE_FUNCTION));
    std::vector<TBoardCapture> captures;
    if (query == nullptr) return captures;
    for (std::int64_t board = 0; board <= highestBoard; ++board) {
        KVX_CaptureState state{};
        // A board whose query fails is skipped; a board in any other capture state is left out
        // too.
        if (query(board, &state) != 0) continue;
        // Puts a terminator in the last byte, so the text reads as a string even when the library
        // filled the whole buffer.
        state.text[sizeof state.text - 1] = '\0';
        if (state.state == KVX_CAPTURE_ON) {
            captures.push_back({board, TBoardCapture::TState::On, state.text});
        } else if (state.state == KVX_CAPTURE_REFUSED) {
            captures.push_back({board, TBoardCapture::TState::Refused, state.text});
        }
    }
    return captures;
}
