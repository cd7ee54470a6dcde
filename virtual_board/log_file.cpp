/*
 * Turns each access-log entry into one line of text in the file named by KORVEX_VIRTUAL_LOG. The
 * process-wide instance opens that file once, at its first use, and write does nothing when no
 * file was opened. Opcodes outside KVX_Op print as "?".
 */
#include "virtual_board/log_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kvx {

namespace {

const char* OpName(std::int32_t op) {
    switch (op) {
        case KVX_OP_IN32:
            return "PIO_In32";
        case KVX_OP_OUT32:
            return "PIO_Out32";
        case KVX_OP_OUTS32:
            return "PIO_OUTS32";
        case KVX_OP_POLL_IRQ:
            return "PIO_PollForIRQ";
        case KVX_OP_WAIT_IRQ:
            return "PIO_WaitForIRQ";
        case KVX_OP_ABORT_IRQ:
            return "PIO_AbortIRQWait";
        case KVX_OP_GET_NAME:
            return "BRD_GetNameA";
        default:
            return "?";
    }
}

}  // namespace

// Never destroyed, like the boards: a thread may still log while the process exits.
LogFile& LogFile::instance() {
    // A function-local static is initialised once even if several threads call instance at the
    // same time, so the variable is read only once.
    static LogFile* const file = new LogFile;
    return *file;
}

LogFile::LogFile() {
    const char* path = std::getenv("KORVEX_VIRTUAL_LOG");
    if (path == nullptr || *path == '\0') return;
    file_ = std::fopen(path, "w");
    if (file_ == nullptr) {
        std::fprintf(stderr,
                     "korvex virtual board: KORVEX_VIRTUAL_LOG=\"%s\" cannot be opened (%s); not logging\n",
                     path, std::strerror(errno));
    }
}

void LogFile::write(int board, const KVX_LogEntry& entry) {
    // file_ is set only in the constructor, which finishes before instance returns, so it can be
    // tested before taking the lock.
    if (file_ == nullptr) return;
    std::lock_guard lock(mutex_);
    // The offset is printed in hex with at least two digits, for example 0x08; the time is cast
    // because uint64_t and unsigned long long may be different types for %llu.
    std::fprintf(file_, "board=%d time=%llu op=%s offset=0x%02x value=%u result=%d first=%u\n", board,
                 static_cast<unsigned long long>(entry.time), OpName(entry.op), entry.offset, entry.value,
                 entry.result, entry.first);
    std::fflush(file_);
}

}  // namespace kvx
