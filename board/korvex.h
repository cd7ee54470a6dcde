/* The board driver library's interface: the eight functions the program imports.
 *
 * On Linux the library is libkorvex.so.1; on Windows it is KORVEX.dll with the cdecl convention. Any
 * implementation with these symbols drops in without rebuilding the program: the virtual board in
 * virtual_board/, a vendor's library, or a test double. 0 is success wherever a result is an error code. */
#ifndef DACSTREAM_BOARD_KORVEX_H
#define DACSTREAM_BOARD_KORVEX_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(KORVEX_BUILDING_LIBRARY)
#define KORVEX_API __declspec(dllexport)
#else
#define KORVEX_API __declspec(dllimport)
#endif
#define KORVEX_CALL __cdecl
#else
#if defined(KORVEX_BUILDING_LIBRARY)
#define KORVEX_API __attribute__((visibility("default")))
#else
#define KORVEX_API
#endif
#define KORVEX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The highest valid board index; negative when there is no board. */
KORVEX_API int32_t KORVEX_CALL BRD_GetHighestBoardIndex(void);
/* Copies the board's name into name (capacity characters) and its length into *length. */
KORVEX_API uint32_t KORVEX_CALL BRD_GetNameA(int64_t board, uint32_t capacity, char* name, uint32_t* length);
KORVEX_API uint32_t KORVEX_CALL PIO_In32(int64_t board, uint32_t offset);
KORVEX_API uint32_t KORVEX_CALL PIO_Out32(int64_t board, uint32_t offset,
                                          uint32_t value); /* result ignored */
/* Writes count words, in order, to the one register at offset. */
KORVEX_API int32_t KORVEX_CALL PIO_OUTS32(int64_t board, uint32_t offset, uint32_t count,
                                          const uint32_t* words);
/* Consumes an interrupt that is already pending; never blocks. */
KORVEX_API int32_t KORVEX_CALL PIO_PollForIRQ(int64_t board, uint32_t flags); /* result ignored */
/* Blocks until the board raises an interrupt (0), or fails or is aborted (nonzero). */
KORVEX_API int32_t KORVEX_CALL PIO_WaitForIRQ(int64_t board, uint32_t flags);
/* Releases a PIO_WaitForIRQ on that board that is blocked in another thread. */
KORVEX_API int32_t KORVEX_CALL PIO_AbortIRQWait(int64_t board, uint32_t flags); /* result ignored */

#ifdef __cplusplus
}
#endif

#endif
