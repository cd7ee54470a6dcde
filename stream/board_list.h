// The device list's items: one per board that the driver library reports, in board index order.
#pragma once

#include <string>
#include <vector>

// "[i] name", or an error text in place of a name that cannot be read, so that each item's position in the
// list equals its board index.
std::vector<std::string> ListBoards();
