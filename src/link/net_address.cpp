// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/net_address.h"

#include <algorithm>
#include <cctype>

namespace vfd::link {

namespace {

// Upper bound of the TCP port range; with the length check below, a port text of up to five digits
// is refused only when it goes beyond this.
constexpr int kHighestTcpPort = 65535;

// Lowers only the text's characters, so `prefix` must be given in lower case. The size test comes
// first so std::equal never reads past the end of a shorter text.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char want, char given) {
               return std::tolower(static_cast<unsigned char>(given)) == want;
           });
}

bool isHostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

}  // namespace

std::optional<NetworkAddress> parseNetworkAddress(std::string_view text) {
    NetworkAddress address;
    if (startsWithNoCase(text, "rfc2217://")) {
        address.kind = NetworkAddress::Kind::Rfc2217;
        text.remove_prefix(10);
    } else if (startsWithNoCase(text, "socket://")) {
        address.kind = NetworkAddress::Kind::Raw;
        text.remove_prefix(9);
    } else {
        return std::nullopt;
    }
    std::string_view host;
    std::string_view rest;
    // Bracketed form: "[::1]:23" gives host "::1" and rest ":23". Dots are allowed so an IPv6
    // address may end in IPv4 notation.
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = text.substr(1, close - 1);
        if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
            })) {
            return std::nullopt;
        }
        rest = text.substr(close + 1);
    } else {
        // The last colon splits host from port. An unbracketed IPv6 address such as "::1:23"
        // leaves colons in the host, and the character check then refuses it.
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        host = text.substr(0, colon);
        rest = text.substr(colon);
        if (host.empty() || !std::all_of(host.begin(), host.end(), isHostCharacter)) {
            return std::nullopt;
        }
    }
    // Rest must be a colon and one to five characters. This keeps the digit loop below from
    // overflowing: at most 99999.
    if (!rest.starts_with(':') || rest.size() < 2 || rest.size() > 6) {
        return std::nullopt;
    }
    int port = 0;
    for (const char c : rest.substr(1)) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
        port = port * 10 + (c - '0');
    }
    // ":0" gives 0 and ":70000" gives 70000; both are refused here.
    if (port < 1 || port > kHighestTcpPort) {
        return std::nullopt;
    }
    address.host = std::string(host);
    address.port = port;
    return address;
}

std::string hostAndPort(const NetworkAddress& address) {
    // Only an IPv6 host contains a colon. Restoring its brackets keeps the text readable by
    // parseNetworkAddress again.
    const bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

std::string networkAddressText(const NetworkAddress& address) {
    return (address.kind == NetworkAddress::Kind::Rfc2217 ? "rfc2217://" : "socket://") +
           hostAndPort(address);
}

}  // namespace vfd::link
