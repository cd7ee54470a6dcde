/* A second libkorvex.so.1 with one board, to show that the program uses whichever library the loader finds
 * first. It says so on stderr when the program lists its boards. */
#include <stdio.h>
#include <string.h>

#include "board/korvex.h"

static const char kName[] = "Alternate board";

int32_t BRD_GetHighestBoardIndex(void) {
    fputs("alternate libkorvex.so.1 lists its boards\n", stderr);
    return 0;
}

uint32_t BRD_GetNameA(int64_t board, uint32_t capacity, char* name, uint32_t* length) {
    if (board != 0 || capacity < sizeof kName - 1) return 1;
    memcpy(name, kName, sizeof kName - 1);
    *length = sizeof kName - 1;
    return 0;
}

uint32_t PIO_In32(int64_t board, uint32_t offset) {
    (void)board;
    (void)offset;
    return 0;
}

uint32_t PIO_Out32(int64_t board, uint32_t offset, uint32_t value) {
    (void)board;
    (void)offset;
    (void)value;
    return 0;
}

int32_t PIO_OUTS32(int64_t board, uint32_t offset, uint32_t count, const uint32_t* words) {
    (void)board;
    (void)offset;
    (void)count;
    (void)words;
    return 0;
}

int32_t PIO_PollForIRQ(int64_t board, uint32_t flags) {
    (void)board;
    (void)flags;
    return 0;
}

int32_t PIO_WaitForIRQ(int64_t board, uint32_t flags) {
    (void)board;
    (void)flags;
    return 1;
}

int32_t PIO_AbortIRQWait(int64_t board, uint32_t flags) {
    (void)board;
    (void)flags;
    return 0;
}
