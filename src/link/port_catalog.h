// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/port.h"
#include "link/port_names.h"

// The one home for finding and naming serial ports: the port search of the test tool and of
// vfdctl, the names the tools give a port number, and what is behind a port. No Qt; what the
// system knows of an adapter comes from a source the caller gives (link/qt has the system's).
namespace vfd::link {

// "Com 3": a port number as the tools name it in the list of ports found and in their messages.
std::string comName(int number);
// "com 3": the entry of the test tool's port list for a number.
std::string portListEntry(int number);

// A pseudo-terminal: the virtual display's, or one linked into the port folder by hand.
bool isPseudoTerminal(const std::string& device);

// The device a port-folder link or a /dev/serial/by-id name stands for; a device path as it is.
// Nothing for a link that leads nowhere.
std::optional<std::string> deviceBehind(const std::string& path);

// What the system tells of a serial device; for a USB adapter its description, maker and
// serial number. A field the system does not know is empty.
struct AdapterFacts {
    std::string description;
    std::string manufacturer;
    std::string serialNumber;
    bool operator==(const AdapterFacts&) const = default;
};
using AdapterFactsSource = std::function<std::optional<AdapterFacts>(const std::string& device)>;

// A port the search opened.
struct FoundPort {
    int number = 0;
    std::string device;  // the device itself, not the link that named it
    bool virtualDisplay = false;
    AdapterFacts facts;  // empty for the virtual display
};

// A port that is there but another program holds.
struct PortInUse {
    int number = 0;
    std::string device;
    std::string why;  // "minicom (pid 4242) is using /dev/ttyUSB0"
};

struct PortSearch {
    std::vector<FoundPort> found;  // in ascending order
    std::vector<PortInUse> inUse;
    std::vector<int> numbers() const;
};

// Tries port numbers 1 to 255 in turn, each opened and closed again; sends nothing and leaves the
// port closed, its line parameters as they were. The file system is asked first, so a number
// without a device costs next to nothing; a link in a port folder that is not this user's own
// alone, and a link a dead virtual display left behind, are never opened. A port another program
// has locked is not opened either, and is named in `inUse`.
PortSearch searchPorts(Port& port, const PortLookup& lookup, const AdapterFactsSource& facts = {});

// What a search found, in words: "Found: Com 5, Com 7" or "No port could be opened", and after
// it "; in use: Com 3 (minicom (pid 4242) is using /dev/ttyUSB0)".
std::string searchSummary(const PortSearch& search);

}  // namespace vfd::link
