/*
 * Parses --listen text into a host and a port and formats it back. A bracketed host runs to its
 * ']'. Otherwise exactly one colon separates host and port. Any host containing a colon is written
 * back in brackets so that its own colons are not read as the port's.
 */
#include "scpi/listen_address.h"

#include <charconv>

namespace scpi {
namespace {

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    unsigned value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing text such as "80x", and the range check rejects 65536.
    if (text.empty() || result != std::errc() || end != text.data() + text.size() || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string ListenAddress::Text() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string& error) {
    ListenAddress address;
    std::string_view host = text;
    std::optional<std::string_view> port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        // After ']' only the end or ':' may follow, so "[::1]x" fails and "[::1]" alone keeps
        // kDefaultPort.
        if (close == std::string_view::npos || (close + 1 < text.size() && text[close + 1] != ':')) {
            error = "'" + std::string(text) + "' is not [IPV6]:PORT";
            return std::nullopt;
        }
        host = text.substr(1, close - 1);
        // "[::1]:" leaves an empty port text, which ParsePort rejects.
        if (close + 1 < text.size()) port = text.substr(close + 2);
    } else if (const std::size_t colon = text.find(':');
               colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
        // Exactly one colon splits host from port; with two or more, as in "::1", the whole text
        // is the host and the default port stays.
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // This rejects "", "[]" and ":5025".
    if (host.empty()) {
        error = "'" + std::string(text) + "' names no address";
        return std::nullopt;
    }
    address.host = std::string(host);
    if (port) {
        const auto number = ParsePort(*port);
        if (!number) {
            error =
                "'" + std::string(*port) + "' in '" + std::string(text) + "' is not a port from 0 to 65535";
            return std::nullopt;
        }
        address.port = *number;
    }
    return address;
}

}  // namespace scpi
