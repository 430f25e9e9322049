// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_names.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "link/net_address.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vfd::link {

std::optional<int> parseComName(std::string_view text) {
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
    };
    skipBlanks();
    if (text.size() - i < 3) {
        return std::nullopt;
    }
    for (char want : {'c', 'o', 'm'}) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != want) {
            return std::nullopt;
        }
        ++i;
    }
    skipBlanks();
    int value = 0;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + (text[i] - '0');
        ++i;
        if (++digits > 3) {
            return std::nullopt;
        }
    }
    skipBlanks();
    if (digits == 0 || i != text.size() || value < 1 || value > kHighestPortNumber) {
        return std::nullopt;
    }
    return value;
}

std::string portFolderFor(const char* runtimeDir, unsigned uid) {
    if (runtimeDir != nullptr && *runtimeDir != '\0') {
        return std::string(runtimeDir) + "/vfd-ports";
    }
    return "/tmp/vfd-ports-" + std::to_string(uid);
}

std::string portFolder() {
#ifdef _WIN32
    return {};
#else
    return portFolderFor(std::getenv("XDG_RUNTIME_DIR"), static_cast<unsigned>(getuid()));
#endif
}

std::string fixedDeviceName(int number) {
#ifdef _WIN32
    // COM10 and up are reached only through the device namespace.
    return (number >= 10 ? "\\\\.\\COM" : "COM") + std::to_string(number);
#else
    if (number >= 1 && number <= 32) {
        return "/dev/ttyS" + std::to_string(number - 1);
    }
    if (number >= 33 && number <= 64) {
        return "/dev/ttyUSB" + std::to_string(number - 33);
    }
    if (number >= 65 && number <= 96) {
        return "/dev/ttyACM" + std::to_string(number - 65);
    }
    return {};
#endif
}

std::optional<std::string> resolvePortNumber(int number, const PortLookup& lookup) {
    if (number < 1 || number > kHighestPortNumber) {
        return std::nullopt;
    }
    // A dead display's link is never the port, at any number: its terminal may be anybody's now.
    const bool ended = !endedDisplayLink(number, lookup).empty();
    if (!lookup.folder.empty() && !ended) {
        const std::string link = lookup.folder + "/COM" + std::to_string(number);
        if (lookup.exists && lookup.exists(link)) {
            return link;
        }
    }
    std::string fixed = fixedDeviceName(number);
    if (fixed.empty()) {
        // No device has this number by default; the link it would have is what is missing.
        if (lookup.folder.empty() || ended) {
            return std::nullopt;
        }
        return lookup.folder + "/COM" + std::to_string(number);
    }
    return fixed;
}

std::optional<std::string> resolvePortText(std::string_view text, const PortLookup& lookup) {
    if (const auto number = parseComName(text)) {
        return resolvePortNumber(*number, lookup);
    }
    // A port on the network is its address; the port folder has nothing to say about it.
    if (const auto address = parseNetworkAddress(text)) {
        return networkAddressText(*address);
    }
#ifdef _WIN32
    if (text.starts_with("\\\\.\\")) {
        return std::string(text);
    }
#else
    if (text.starts_with("/")) {
        return std::string(text);
    }
#endif
    return std::nullopt;
}

std::string portFolderDistrust(const std::string& folder) {
#ifdef _WIN32
    (void)folder;
    return {};
#else
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return {};  // nothing there, nothing to trust or distrust
    }
    if (!S_ISDIR(info.st_mode)) {
        return "it is not a folder of its own";
    }
    if (info.st_uid != ::getuid()) {
        return "it belongs to another user";
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "other users may write into it";
    }
    return {};
#endif
}

std::string distrustOf(const std::string& device, const PortLookup& lookup) {
    if (lookup.folder.empty() || !lookup.distrust || !device.starts_with(lookup.folder + "/")) {
        return {};
    }
    return lookup.distrust(lookup.folder);
}

bool deviceExists(const std::string& device) {
#ifdef _WIN32
    // A serial port is a DOS device, not a file: COMn or \\.\COMn names it, and the system's
    // table of such devices says whether it is there now.
    std::string name = device;
    if (name.starts_with("\\\\.\\")) {
        name.erase(0, 4);
    }
    char target[512];
    return QueryDosDeviceA(name.c_str(), target, sizeof target) != 0;
#else
    std::error_code ec;
    return std::filesystem::is_symlink(device, ec) || std::filesystem::exists(device, ec);
#endif
}

PortLink portLinkKind(const std::string& link) {
#ifdef _WIN32
    (void)link;
    return PortLink::Device;
#else
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(link, ec);
    if (ec || !target.string().starts_with("/dev/pts/")) {
        return PortLink::Device;
    }
    const std::filesystem::path path(link);
    std::string lockName = ".";
    lockName += path.filename().string();
    lockName += ".lock";
    const std::string lockPath = (path.parent_path() / lockName).string();
    const int lock = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (lock < 0) {
        // A display makes its lock before its link, and removes it only after the link: with no
        // lock file at all no display ever held the number. A lock file that is there but cannot
        // be opened may be held all the same; nothing is written through its link.
        return errno == ENOENT ? PortLink::ByHand : PortLink::DisplayEnded;
    }
    // The display holds its lock exclusively for as long as it runs; a lock that can be had
    // now belongs to nobody.
    const bool free = ::flock(lock, LOCK_SH | LOCK_NB) == 0;
    ::close(lock);
    return free ? PortLink::DisplayEnded : PortLink::Display;
#endif
}

bool portLinkIsLive(const std::string& link) {
    return portLinkKind(link) != PortLink::DisplayEnded;
}

std::string endedDisplayLink(int number, const PortLookup& lookup) {
    if (lookup.folder.empty() || !lookup.exists || !lookup.linkIsLive) {
        return {};
    }
    std::string link = lookup.folder + "/COM" + std::to_string(number);
    if (!lookup.exists(link) || lookup.linkIsLive(link)) {
        return {};
    }
    return link;
}

PortLookup systemPortLookup() {
    return PortLookup{portFolder(), deviceExists, portFolderDistrust, portLinkIsLive};
}

}  // namespace vfd::link
