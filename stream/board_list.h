// The device list's items: one per board that the driver library reports, in board index order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// "[i] name", or an error text in place of a name that cannot be read, so that each item's position in the
// list equals its board index.
std::vector<std::string> ListBoards();

// Why a board is not there, as a front end tells it ("there is no board 2 (the list holds boards 0 to
// 1)"); none if it is in the list. Asks the driver for the highest board index alone.
std::optional<std::string> MissingBoardText(std::int64_t board);
