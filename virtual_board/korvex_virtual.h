/* Control interface of the virtual board, for tests and tools only; the program never calls it (its one
 * optional query is in board/korvex_capture_state.h).
 *
 * The virtual board is a libkorvex.so.1 that models a four-channel DAC board with an output FIFO (see
 * README.md in this folder for its registers). Beside the driver functions of board/korvex.h it exports
 * these KVX_ functions: configuration, manual time, counters, an access log, and seams that inject
 * faults. Every function is safe to call from any thread. A board index outside the list is ignored
 * (functions with a result return 0 or KVX_ERROR_INVALID_BOARD). */
#ifndef DACSTREAM_VIRTUAL_BOARD_KORVEX_VIRTUAL_H
#define DACSTREAM_VIRTUAL_BOARD_KORVEX_VIRTUAL_H

#include <stddef.h>
#include <stdint.h>

#include "board/korvex.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes of the virtual board's driver functions. */
enum {
    KVX_ERROR_INVALID_BOARD = 6,      /* no board with that index */
    KVX_ERROR_FAILED = 31,            /* the library failed inside (out of memory) */
    KVX_ERROR_NOT_SUPPORTED = 50,     /* KVX_SetCaptureFile: this build writes no capture files */
    KVX_ERROR_INVALID_PARAMETER = 87, /* a null pointer, or a config out of range */
    KVX_ERROR_MORE_DATA = 234,        /* BRD_GetNameA: the name does not fit the buffer */
    KVX_ERROR_ABORTED = 995           /* PIO_WaitForIRQ released by PIO_AbortIRQWait or KVX_Configure */
};

enum {
    KVX_MAX_BOARDS = 16,
    KVX_CHANNELS = 16, /* bits 16-19 of a FIFO word name one of 16 outputs */
    KVX_DEFAULT_BOARDS = 2,
    KVX_DEFAULT_FIFO_WORDS = 8192,
    KVX_DEFAULT_BASE_CLOCK = 40000000,
    KVX_RESET_CODE = 32768 /* the code every output holds at power-on: mid-scale, as a bipolar DAC's reset
                              puts it */
};

typedef struct KVX_Config {
    int32_t boards;        /* 0 to KVX_MAX_BOARDS */
    uint32_t fifo_words;   /* FIFO capacity, a multiple of 1024 from 1024 to 1048576 */
    uint32_t almost_empty; /* almost-empty level in words, 1 to fifo_words; 0 means fifo_words / 4 */
    uint32_t base_clock;   /* counts per second, at least 1 */
} KVX_Config;

/* Replaces every board by new ones in their power-on state (FIFO empty, clock stopped, registers 0, every
 * output at KVX_RESET_CODE, real time, no faults, counters and log empty). Returns 0, or nonzero with nothing
 * changed for a config out of range. Must not be called while another thread is inside a driver function. */
KORVEX_API int32_t KORVEX_CALL KVX_Configure(const KVX_Config* config);
/* The config that the KORVEX_VIRTUAL_ environment variables give (defaults where unset or malformed; a
 * malformed value prints one line on stderr). This is what the library uses when it is loaded. */
KORVEX_API void KORVEX_CALL KVX_ConfigFromEnvironment(KVX_Config* config);

/* Time. In real time the board clock follows the monotonic clock; in manual time it stands still until
 * KVX_AdvanceTime moves it. Switching keeps the board's time continuous. Time is counted in base-clock
 * counts: with divisor D in register 0x08, one FIFO word is clocked out every D counts. */
KORVEX_API void KORVEX_CALL KVX_SetManualTime(int64_t board, int32_t manual);
KORVEX_API void KORVEX_CALL KVX_AdvanceTime(int64_t board, uint64_t counts);
KORVEX_API uint64_t KORVEX_CALL KVX_Now(int64_t board);

typedef struct KVX_Counters {
    uint64_t words_accepted;        /* words appended to the FIFO */
    uint64_t words_dropped;         /* words written beyond the capacity */
    uint64_t words_clocked_out;     /* words taken from the FIFO by the sample clock */
    uint64_t words_cleared;         /* words discarded by writing 8 to 0x00; accepted = clocked out +
                                       cleared + fill */
    uint64_t underruns;             /* clock ticks that found the FIFO empty */
    uint64_t irqs_raised;           /* almost-empty interrupts raised */
    uint32_t fill;                  /* words in the FIFO now */
    int32_t irq_pending;            /* 1 while an interrupt waits to be consumed */
    int32_t waiters;                /* callers blocked in PIO_WaitForIRQ */
    uint16_t outputs[KVX_CHANNELS]; /* the code each channel holds (sample and hold; KVX_RESET_CODE until
                                       its first word) */
} KVX_Counters;

/* Brings the board up to date with its clock, then copies its counters. */
KORVEX_API int32_t KORVEX_CALL KVX_GetCounters(int64_t board, KVX_Counters* counters);

/* Copies up to capacity of the words now in the FIFO, oldest first, without removing them; returns the
 * number copied. */
KORVEX_API uint32_t KORVEX_CALL KVX_PeekFifo(int64_t board, uint32_t* words, uint32_t capacity);

/* Records every word the sample clock takes from the FIFO, up to limit words (0 switches recording off and
 * forgets what was recorded). KVX_ReadCapture copies up to capacity recorded words, oldest first. */
KORVEX_API void KORVEX_CALL KVX_SetCapture(int64_t board, uint32_t limit);
KORVEX_API uint32_t KORVEX_CALL KVX_ReadCapture(int64_t board, uint32_t* words, uint32_t capacity);

/* Records outputs 0 to 3 into 4-channel 16-bit WAV files (the code minus 32768 as the sample), one frame
 * per clock tick, underrun ticks included, at base clock / divisor rounded to whole hertz. A file begins
 * when the clock starts or its divisor changes to another nonzero value (or at once, if the clock runs),
 * and is finished when the clock stops, at such a change, at KVX_Configure and when the process ends. The
 * first file is path, the next ones path with "-1", "-2" ... before the extension. The path is taken at
 * once: refused, with one line on stderr, while another capture writes to it, or while it or a numbered
 * sibling exists (unless KORVEX_VIRTUAL_CAPTURE_REPLACE=1, which removes them). A file that cannot be
 * written prints one line on stderr and ends the capture. NULL or "" switches capture off. Returns 0,
 * KVX_ERROR_INVALID_BOARD, or KVX_ERROR_NOT_SUPPORTED in a build without capture. KORVEX_VIRTUAL_CAPTURE
 * does the same, when the library is loaded, for board KORVEX_VIRTUAL_CAPTURE_BOARD (default 0). */
KORVEX_API int32_t KORVEX_CALL KVX_SetCaptureFile(int64_t board, const char* path);

/* The access log: every driver call on the board, in order. */
typedef enum KVX_Op {
    KVX_OP_IN32 = 1,      /* offset, value = the value read */
    KVX_OP_OUT32 = 2,     /* offset, value = the value written */
    KVX_OP_OUTS32 = 3,    /* offset, value = the word count, result, first = the first word (0 if none) */
    KVX_OP_POLL_IRQ = 4,  /* result = 1 if a pending interrupt was consumed, else 0 */
    KVX_OP_WAIT_IRQ = 5,  /* logged when the wait returns; result = its result */
    KVX_OP_ABORT_IRQ = 6, /* result = number of blocked waits it released */
    KVX_OP_GET_NAME = 7   /* result = its result */
} KVX_Op;

typedef struct KVX_LogEntry {
    int32_t op; /* a KVX_Op */
    uint32_t offset;
    uint32_t value;
    int32_t result;
    uint32_t first;
    uint64_t time; /* board time in counts */
} KVX_LogEntry;

/* Copies up to capacity entries, oldest first, and returns the number of entries in the log. The log
 * keeps the first 1,048,576 entries after a clear. With KORVEX_VIRTUAL_LOG=PATH in the environment, every
 * entry of every board is also written to that file as one line of text, flushed as written (see
 * README.md), for a test that cannot reach the process it watches. */
KORVEX_API uint32_t KORVEX_CALL KVX_ReadLog(int64_t board, KVX_LogEntry* entries, uint32_t capacity);
KORVEX_API void KORVEX_CALL KVX_ClearLog(int64_t board);
/* Beside each entry of the log, in the same order: its place among the logged calls of every board, from
 * 1, so that several boards' logs merge into the order of the calls. Copies up to capacity numbers and
 * returns the number of entries in the log. */
KORVEX_API uint32_t KORVEX_CALL KVX_ReadLogSequence(int64_t board, uint64_t* sequence, uint32_t capacity);

/* Fault seams. Each stays until changed; KVX_Configure clears them all. */
/* BRD_GetNameA returns this code (0: reads the name normally). */
KORVEX_API void KORVEX_CALL KVX_SetNameError(int64_t board, uint32_t code);
/* BRD_GetNameA succeeds but reports this length (negative: the true length). */
KORVEX_API void KORVEX_CALL KVX_SetNameLength(int64_t board, int64_t length);
/* PIO_OUTS32 returns this code and appends nothing (0: writes normally). */
KORVEX_API void KORVEX_CALL KVX_SetWriteError(int64_t board, int32_t code);
/* PIO_WaitForIRQ returns this code at once (0: waits normally). */
KORVEX_API void KORVEX_CALL KVX_SetWaitError(int64_t board, int32_t code);
/* Status bit 29 (FIFO empty) is never set. */
KORVEX_API void KORVEX_CALL KVX_SetNeverEmpty(int64_t board, int32_t on);
/* Reading register 0x50 gives the fill count with its lowest bit set. */
KORVEX_API void KORVEX_CALL KVX_SetFillStaysOdd(int64_t board, int32_t on);
/* The next count calls of PIO_AbortIRQWait do nothing. */
KORVEX_API void KORVEX_CALL KVX_LoseAborts(int64_t board, uint32_t count);

/* The wait gate: while it is closed, a caller of PIO_WaitForIRQ stops just before it starts waiting (so
 * an abort sent meanwhile finds no waiter and is lost). KVX_AwaitHeld blocks until at least one caller is
 * held, or timeout_ms passes; it returns the number held. Opening the gate lets them go on into the wait. */
KORVEX_API void KORVEX_CALL KVX_SetWaitGate(int64_t board, int32_t closed);
KORVEX_API int32_t KORVEX_CALL KVX_AwaitHeld(int64_t board, uint32_t timeout_ms);

/* Blocks until at least one caller is blocked inside PIO_WaitForIRQ, or timeout_ms passes; returns the
 * number of waiters. Lets a test place an event after a thread has entered its wait. */
KORVEX_API int32_t KORVEX_CALL KVX_AwaitWaiter(int64_t board, uint32_t timeout_ms);

#ifdef __cplusplus
}
#endif

#endif
