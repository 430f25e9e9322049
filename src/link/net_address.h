// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vfd::link {

// A serial port on the network: a serial server (or the virtual display) reached over TCP,
// either as RFC 2217 (telnet with the line settings carried along) or as a raw byte stream.
struct NetworkAddress {
    enum class Kind { Rfc2217, Raw };
    Kind kind = Kind::Raw;
    std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
    int port = 0;      // 1 to 65535
    bool operator==(const NetworkAddress&) const = default;
};

// "rfc2217://HOST:PORT" and "socket://HOST:PORT" (the scheme in any case, an IPv6 address in
// brackets); nothing for any other text, and for one with a path, options or blanks inside.
std::optional<NetworkAddress> parseNetworkAddress(std::string_view text);

// The address written as parseNetworkAddress reads it, the scheme in lower case.
std::string networkAddressText(const NetworkAddress& address);

// "HOST:PORT", the way messages name the server.
std::string hostAndPort(const NetworkAddress& address);

}  // namespace vfd::link
