// The capture of a board's outputs into files, where the driver library tells of it: the virtual board
// exports an optional query for it (board/korvex_capture_state.h), a real driver does not, and then
// there is nothing to tell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TBoardCapture {
    enum class TState { On, Refused };
    std::int64_t Board = 0;
    TState State = TState::On;
    std::string Text;  // On: the first file's path; Refused: why the capture is off
};

// The boards from 0 to highestBoard whose capture is on or was refused; none where the driver library
// exports no such query.
std::vector<TBoardCapture> DriverCaptures(std::int64_t highestBoard);
