// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vfd::link {

inline constexpr int kHighestPortNumber = 255;

// "Com 3", "com3", "COM 12": the port number (1 to 255), or nothing for any other text.
std::optional<int> parseComName(std::string_view text);

// The per-user folder of port links ("COM1", "COM2", ... each a link to a device), looked at
// before the fixed device names so that the virtual display and adapters can be given numbers.
// `runtimeDir` is $XDG_RUNTIME_DIR (null or empty when unset).
std::string portFolderFor(const char* runtimeDir, unsigned uid);
// The same for this process's environment and user.
std::string portFolder();

// The device behind port number n when the port folder has no link for it:
// 1..32 /dev/ttyS(n-1), 33..64 /dev/ttyUSB(n-33), 65..96 /dev/ttyACM(n-65); on Windows "COMn".
std::string fixedDeviceName(int number);

struct PortLookup {
    std::string folder;                              // the port folder
    std::function<bool(const std::string&)> exists;  // does this path exist (a link counts)
    // Why the folder may not be trusted, or empty when it may. Unset: it is trusted.
    std::function<std::string(const std::string&)> distrust = {};
    // Whether a link in the folder still stands for its device. Unset: every link does.
    std::function<bool(const std::string& link)> linkIsLive = {};
};

// What a link in the port folder stands for. The virtual display makes a lock file beside its
// link before the link (".COM3.lock" beside "COM3") and holds it for as long as it runs; a
// display that was killed leaves both behind, and its terminal's number goes to the next
// terminal anyone opens (a shell, say), which is not a display.
enum class PortLink {
    Device,        // a link to anything but a pseudo-terminal: an adapter's, taken as it stands
    Display,       // to a pseudo-terminal, its lock held: a running virtual display
    DisplayEnded,  // to a pseudo-terminal, its lock there but held by nobody: a dead display's
    ByHand,        // to a pseudo-terminal, no lock file beside it: made by hand (socat's link=)
};
PortLink portLinkKind(const std::string& link);

// Every link but a dead display's stands for its device.
bool portLinkIsLive(const std::string& link);

// The link of port `number` when it is a dead display's: then the number stands for what it
// would without the link (its fixed device, or nothing above Com 96), never for the link.
// Empty otherwise.
std::string endedDisplayLink(int number, const PortLookup& lookup);

// A port folder is this user's own only when it is a real folder (not a link), owned by the user
// and writable by nobody else: otherwise another local user could have put links into it first.
// Gives the reason when it is not, empty when it is or does not exist.
std::string portFolderDistrust(const std::string& folder);

// The reason not to open `device`: it lies in the port folder and the folder may not be trusted.
// Empty otherwise.
std::string distrustOf(const std::string& device, const PortLookup& lookup);

// The device to open for what the operator chose or typed in the port list: "Com n" is port n
// (the folder link first, unless a dead display left it, the fixed name otherwise); a device path
// is used as it stands; a network port ("rfc2217://HOST:PORT", "socket://HOST:PORT") is its
// address. Nothing for a text that is none of these, and for a number above Com 96 whose link a
// dead display left.
std::optional<std::string> resolvePortText(std::string_view text, const PortLookup& lookup);
std::optional<std::string> resolvePortNumber(int number, const PortLookup& lookup);

// Whether a device (or a link to one) is there now: on Windows a port the system lists (COMn).
bool deviceExists(const std::string& device);

// The lookup of this machine: the real port folder and file system.
PortLookup systemPortLookup();

}  // namespace vfd::link
