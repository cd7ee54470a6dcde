/*
 * Compiles a declared header into a list of nodes, each with a long and a short form plus optional
 * and suffixed flags. It then matches a sent path against these nodes by recursive backtracking,
 * where each optional node is either consumed or skipped. The suffix of the one suffixed node that
 * was consumed is carried out through the successful branch only.
 */
#include "scpi/header_pattern.h"

#include <stdexcept>

namespace scpi {

HeaderPattern::HeaderPattern(std::string_view pattern) {
    // The '?' is stripped before the '*', so "*IDN?" gives a common query with the single node
    // IDN.
    if (!pattern.empty() && pattern.back() == '?') {
        query_ = true;
        pattern.remove_suffix(1);
    }
    if (!pattern.empty() && pattern.front() == '*') {
        common_ = true;
        pattern.remove_prefix(1);
    }
    bool optional = false;
    Node node;
    // Empty nodes, which "[:" or ":]" produce, are skipped. optional is read when the node closes,
    // so "[SOURce#:]" gives an optional SOURce, while "FREQuency[" closes FREQuency as not
    // optional.
    const auto finish = [&] {
        if (node.longForm.empty()) return;
        node.optional = optional;
        nodes_.push_back(node);
        node = Node{};
    };
    for (const char c : pattern) {
        if (c == '[') {
            finish();
            optional = true;
        } else if (c == ']') {
            finish();
            optional = false;
        } else if (c == ':') {
            finish();
        } else if (c == '#') {
            node.suffixed = true;
        } else {
            // For example, SOURce gives the long form SOURCE and the short form SOUR.
            node.longForm.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
            if (!(c >= 'a' && c <= 'z')) node.shortForm.push_back(c);
        }
    }
    finish();
    if (nodes_.empty()) throw std::logic_error("an empty header pattern");
}

bool HeaderPattern::MatchFrom(const std::vector<Mnemonic>& path, std::size_t sent, std::size_t node,
                              std::optional<std::uint32_t>& suffix) const {
    if (node == nodes_.size()) return sent == path.size();
    const Node& declared = nodes_[node];
    if (sent < path.size()) {
        const Mnemonic& mnemonic = path[sent];
        const bool named = mnemonic.name == declared.longForm || mnemonic.name == declared.shortForm;
        // A suffix sent on a node that takes none fails this node.
        if (named && (declared.suffixed || !mnemonic.suffix)) {
            // A copy, so a deeper branch that fails leaves the caller's suffix untouched.
            std::optional<std::uint32_t> taken = suffix;
            if (declared.suffixed) taken = mnemonic.suffix.value_or(1);
            if (MatchFrom(path, sent + 1, node + 1, taken)) {
                suffix = taken;
                return true;
            }
        }
    }
    // A failed or absent node may still be skipped if optional: for FREQ:FIX, SOURce# is skipped
    // and the suffix stays none.
    return declared.optional && MatchFrom(path, sent, node + 1, suffix);
}

std::optional<std::uint32_t> HeaderPattern::Match(const std::vector<Mnemonic>& path) const {
    std::optional<std::uint32_t> suffix;
    if (!MatchFrom(path, 0, 0, suffix)) return std::nullopt;
    // A path that never reached a suffixed node counts as suffix 1.
    return suffix.value_or(1);
}

}  // namespace scpi
