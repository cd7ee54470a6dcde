/*
 * Builds one command table from the status rows followed by the instrument rows, and compiles one
 * HeaderPattern per row in the same order, so patterns_[i] always belongs to CommandRows()[i].
 * FullPath turns each sent header into a path from the root. Find scans the patterns in row order
 * and returns the first row whose common flag, query flag and path all agree, together with its
 * checked suffix. A path that matches only with the opposite query flag gets a command error;
 * anything else is an undefined header.
 */
#include "scpi/command_table.h"

#include <vector>

#include "scpi/command_rows.h"
#include "scpi/instrument.h"

namespace scpi {

std::span<const CommandRow> CommandRows() {
    // Built on the first call only and kept for the program's life, so the spans and row pointers
    // handed out stay valid.
    static const std::vector<CommandRow> rows = [] {
        std::vector<CommandRow> all;
        for (const auto half : {StatusCommandRows(), InstrumentCommandRows()})
            all.insert(all.end(), half.begin(), half.end());
        return all;
    }();
    return rows;
}

CommandTable::CommandTable() {
    for (const CommandRow& row : CommandRows()) patterns_.emplace_back(row.header);
}

std::vector<Mnemonic> FullPath(const Header& header, const std::vector<Mnemonic>& previous) {
    std::vector<Mnemonic> path;
    // A previous path of one mnemonic leaves nothing to continue, so the header starts at the
    // root.
    if (!header.common && !header.absolute && previous.size() > 1)
        path.assign(previous.begin(), previous.end() - 1);
    path.insert(path.end(), header.path.begin(), header.path.end());
    return path;
}

const CommandRow* CommandTable::Find(const Header& header, const std::vector<Mnemonic>& path,
                                     std::uint32_t& suffix, Error& error) const {
    const std::span<const CommandRow> rows = CommandRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const HeaderPattern& pattern = patterns_[i];
        if (pattern.common() != header.common || pattern.query() != header.query) continue;
        const auto matched = pattern.Match(path);
        if (!matched) continue;
        // A suffix of 0 or 5, as in SOURce5:FREQuency, ends the search here instead of trying
        // later rows.
        if (*matched < 1 || *matched > kChannels) {
            error = Error{ErrorCode::kHeaderSuffixOutOfRange, header.Text() + ", channels are 1 to 4"};
            return nullptr;
        }
        suffix = *matched;
        return &rows[i];
    }
    // A header that is a command only in its other form says so.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const HeaderPattern& pattern = patterns_[i];
        if (pattern.common() != header.common || pattern.query() == header.query || !pattern.Match(path))
            continue;
        error = Error{ErrorCode::kCommandError,
                      header.Text() + (header.query ? " has no query form" : " is a query only")};
        return nullptr;
    }
    error = Error{ErrorCode::kUndefinedHeader, header.Text()};
    return nullptr;
}

}  // namespace scpi
