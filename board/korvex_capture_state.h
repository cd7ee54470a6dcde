/* An optional export of a driver library that records its outputs (the virtual board's capture into WAV
 * files): what the capture is doing, for the program to show beside the driver library's path. A driver
 * without it (a real one) records nothing, so the program looks the function up by
 * name (KVX_CAPTURE_STATE_FUNCTION) in the driver library it is bound to and, without it, shows nothing.
 * It is not a driver call: it is not logged and does not bring the board up to date. */
#ifndef DACSTREAM_BOARD_KORVEX_CAPTURE_STATE_H
#define DACSTREAM_BOARD_KORVEX_CAPTURE_STATE_H

#include <stdint.h>

#include "board/korvex.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KVX_CAPTURE_STATE_FUNCTION "KVX_GetCaptureState"

enum {
    KVX_CAPTURE_OFF = 0,     /* never asked for on this board, or switched off */
    KVX_CAPTURE_ON = 1,      /* text: the path of the first file; the next ones are numbered */
    KVX_CAPTURE_REFUSED = 2, /* asked for and off: text says why, as the line on stderr did */
    KVX_CAPTURE_TEXT_SIZE = 1024
};

typedef struct KVX_CaptureState {
    int32_t state;                    /* one of the KVX_CAPTURE_ states above */
    char text[KVX_CAPTURE_TEXT_SIZE]; /* NUL-terminated, cut short where longer */
} KVX_CaptureState;

/* Fills *state for the board. Returns 0; nonzero (with *state untouched) for a null pointer or an index
 * outside the list. */
KORVEX_API int32_t KORVEX_CALL KVX_GetCaptureState(int64_t board, KVX_CaptureState* state);
typedef int32_t(KORVEX_CALL* KVX_GetCaptureStateFunction)(int64_t board, KVX_CaptureState* state);

#ifdef __cplusplus
}
#endif

#endif
