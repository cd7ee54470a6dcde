// The device list's items: one per board that the driver library reports, in board index order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One board that the driver library reports: its index and its name, or an error text in place of a name
// that cannot be read.
struct TBoardEntry {
    std::int64_t Index = 0;
    std::string Name;
    bool operator==(const TBoardEntry&) const = default;
};
// Every board, in board index order.
std::vector<TBoardEntry> BoardEntries();

// The device list's items: "[i] name" for each entry, so that each item's position in the list equals its
// board index.
std::vector<std::string> ListBoards();

// Why a board is not there, as a front end tells it ("there is no board 2 (the list holds boards 0 to
// 1)"); none if it is in the list. Asks the driver for the highest board index alone.
std::optional<std::string> MissingBoardText(std::int64_t board);
