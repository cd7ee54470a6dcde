// A command's header as the table declares it, "[SOURce#:]FREQuency[:FIXed]?" or "*IDN?": mnemonics in
// long form with the short form in capitals, optional nodes in [ ], '#' where a numeric suffix may go, and
// a final '?' for the query form. Matching a sent path accepts the long or the short form of each node in
// any case, and nothing between them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scpi/program_message.h"

namespace scpi {

class HeaderPattern {
  public:
    explicit HeaderPattern(std::string_view pattern);

    bool common() const { return common_; }
    bool query() const { return query_; }

    // The suffix of the sent path if it matches (1 where the suffixed node came without one or was left
    // out); none if it does not match.
    std::optional<std::uint32_t> Match(const std::vector<Mnemonic>& path) const;

  private:
    struct Node {
        std::string longForm;   // capitals
        std::string shortForm;  // the capitals of the declared form
        bool optional = false;
        bool suffixed = false;
    };
    bool MatchFrom(const std::vector<Mnemonic>& path, std::size_t sent, std::size_t node,
                   std::optional<std::uint32_t>& suffix) const;

    std::vector<Node> nodes_;
    bool common_ = false;
    bool query_ = false;
};

}  // namespace scpi
