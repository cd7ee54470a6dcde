// The commands as a table of headers and handlers, which the parser's units are looked up in, and which
// documents them. A header without a leading ':' after a ';' is looked up below the previous command's
// node (SOURce2:FREQuency 100;VOLTage 0.5 sets channel 2's voltage); common headers leave that path alone.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "scpi/command_context.h"
#include "scpi/header_pattern.h"

namespace scpi {

struct CommandRow {
    std::string_view header;  // "[SOURce#:]FREQuency[:FIXed]?"
    CommandHandler handler;
    std::string_view parameters;  // for the documentation: "<Hz>|MINimum|MAXimum|DEFault"
    std::string_view description;
};

std::span<const CommandRow> CommandRows();

// A header's path from the root: a relative compound header continues the node where the previous
// compound header's last mnemonic was (previous is that header's whole path).
std::vector<Mnemonic> FullPath(const Header& header, const std::vector<Mnemonic>& previous);

class CommandTable {
  public:
    CommandTable();
    // The row of a header and its suffix; -113 or -114 otherwise. path is the header's whole path, as
    // FullPath gives it.
    const CommandRow* Find(const Header& header, const std::vector<Mnemonic>& path, std::uint32_t& suffix,
                           Error& error) const;

  private:
    std::vector<HeaderPattern> patterns_;
};

}  // namespace scpi
