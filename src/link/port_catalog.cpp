// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_catalog.h"

#include <filesystem>
#include <system_error>

namespace vfd::link {

namespace {

namespace fs = std::filesystem;

// Joins with ", ": {"Com 5", "Com 7"} gives "Com 5, Com 7", and an empty list gives "".
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

}  // namespace

std::string comName(int number) {
    return "Com " + std::to_string(number);
}

std::string portListEntry(int number) {
    return "com " + std::to_string(number);
}

// A prefix test only; the file system is not asked.
bool isPseudoTerminal(const std::string& device) {
    return device.starts_with("/dev/pts/");
}

std::optional<std::string> deviceBehind(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow a link. A device path, or a path that cannot be looked at, is
    // returned as given, and only a link is resolved.
    if (!fs::is_symlink(fs::symlink_status(path, ec))) {
        return path;
    }
    // canonical fails for a link that leads nowhere, which gives nothing.
    const fs::path real = fs::canonical(path, ec);
    if (ec) {
        return std::nullopt;
    }
    return real.string();
}

std::vector<int> PortSearch::numbers() const {
    std::vector<int> n;
    for (const FoundPort& port : found) {
        n.push_back(port.number);
    }
    return n;
}

PortSearch searchPorts(Port& port, const PortLookup& lookup, const AdapterFactsSource& facts) {
    PortSearch search;
    // One Port object is reused for every number, renamed before each open.
    for (int n = 1; n <= kHighestPortNumber; ++n) {
        const auto device = resolvePortNumber(n, lookup);
        // Asking the file system first keeps the search short: most numbers have no device.
        if (!device || (lookup.exists && !lookup.exists(*device))) {
            continue;
        }
        // A link in a port folder that is not this user's own alone is never opened.
        if (!distrustOf(*device, lookup).empty()) {
            continue;
        }
        port.setPortName(*device);
        const PortError error = port.open();
        // Only counts as opened when open() reports no error and the port also says it is open.
        const bool opens = error == PortError::None && port.isOpen();
        // The error text is taken before close(), while the port is still as open() left it.
        const std::string why = port.errorText();
        port.close();
        // A link that leads nowhere is reported by its own path.
        const std::string behind = deviceBehind(*device).value_or(*device);
        // A locked port is listed with its holder's text and not counted as found.
        if (error == PortError::Locked) {
            search.inUse.push_back({n, behind, why});
            continue;
        }
        if (!opens) {
            continue;
        }
        // A pseudo-terminal linked in by hand is a port like any other, not a display.
        const bool display = isPseudoTerminal(behind) && portLinkKind(*device) == PortLink::Display;
        FoundPort found{n, behind, display, {}};
        // Facts are asked only for a real adapter, and only when a source was given.
        if (!found.virtualDisplay && facts) {
            found.facts = facts(behind).value_or(AdapterFacts{});
        }
        search.found.push_back(std::move(found));
    }
    return search;
}

// E.g. no ports found and Com 3 locked gives "No port could be opened; in use: Com 3 (...)".
std::string searchSummary(const PortSearch& search) {
    std::vector<std::string> found;
    for (const FoundPort& port : search.found) {
        found.push_back(comName(port.number));
    }
    std::string text = found.empty() ? "No port could be opened" : "Found: " + joined(found);
    std::vector<std::string> inUse;
    for (const PortInUse& port : search.inUse) {
        inUse.push_back(comName(port.number) + " (" + port.why + ")");
    }
    if (!inUse.empty()) {
        text += "; in use: " + joined(inUse);
    }
    return text;
}

}  // namespace vfd::link
