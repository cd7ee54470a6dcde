// The access log as a text file, for a test that watches the program from outside its process: with
// KORVEX_VIRTUAL_LOG=PATH set when the library is first used, every logged driver call of every board
// becomes one line in PATH, flushed as it is written, so the file is complete up to the last call even if
// the process is killed.
#pragma once

#include <cstdio>
#include <mutex>

#include "virtual_board/korvex_virtual.h"

namespace kvx {

class LogFile {
  public:
    // The file of this process, opened (and truncated) on first use; an unset or empty variable means no
    // file, a path that cannot be opened prints one line on stderr and means no file.
    static LogFile& instance();

    void write(int board, const KVX_LogEntry& entry);

  private:
    LogFile();

    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

}  // namespace kvx
