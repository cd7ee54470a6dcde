/*
 * Builds the board list from the driver library: each index from 0 to the highest one the driver
 * reports gets an entry with its name, or with an error text when the name cannot be read.
 */
#include "stream/board_list.h"

#include <cstdint>
#include <utility>

#include "board/korvex.h"

namespace {

constexpr std::uint32_t kNameCapacity = 260;

std::string BoardName(std::int64_t board) {
    char buffer[kNameCapacity] = {};
    std::uint32_t length = kNameCapacity;
    // length goes in as the buffer's capacity and is read back as the name's length.
    const std::uint32_t result = BRD_GetNameA(board, kNameCapacity, buffer, &length);
    if (result != 0)
        return std::string("<Error ").append(std::to_string(result)).append(" from BRD_GetName>");
    // A length beyond the buffer would read past it; such a name is undefined.
    if (length > kNameCapacity) {
        return std::string("<Invalid name length ")
            .append(std::to_string(length))
            .append(" from BRD_GetName>");
    }
    return std::string(buffer, length);
}

}  // namespace

std::vector<TBoardEntry> BoardEntries() {
    std::vector<TBoardEntry> entries;
    const std::int32_t highest = BRD_GetHighestBoardIndex();
    // A highest index below 0 gives an empty list, since the loop needs i <= highest.
    for (std::int64_t i = 0; i <= highest; ++i) entries.push_back({i, BoardName(i)});
    return entries;
}

std::vector<std::string> ListBoards() {
    std::vector<std::string> items;
    for (const TBoardEntry& entry : BoardEntries()) {
        std::string item = "[";
        item.append(std::to_string(entry.Index)).append("] ").append(entry.Name);
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<std::string> MissingBoardText(std::int64_t board) {
    const std::int32_t highest = BRD_GetHighestBoardIndex();
    // With highest 1, boards 0 and 1 pass, while 2 or -1 get the text.
    if (board >= 0 && board <= highest) return std::nullopt;
    if (highest < 0) return "there is no board at all";
    return "there is no board " + std::to_string(board) + " (the list holds boards 0 to " +
           std::to_string(highest) + ")";
}
