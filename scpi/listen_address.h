// Where the server listens, as --listen takes it: ADDR[:PORT], an IPv6 address in brackets when it has a
// port ("[::1]:5025"), a bare IPv6 address without one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scpi {

inline constexpr std::uint16_t kDefaultPort = 5025;

struct ListenAddress {
    std::string host;
    std::uint16_t port = kDefaultPort;
    // "127.0.0.1:5025", "[::1]:5025"
    std::string Text() const;
};

// On failure the reason, in error.
std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string& error);

}  // namespace scpi
