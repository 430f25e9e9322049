// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_locks.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

namespace vfd::link {

namespace {

namespace fs = std::filesystem;

// The process id a lock file names: ASCII digits, possibly padded with blanks ("      4242\n",
// as UUCP writes it, or "4242\nminicom\n..." as Qt does), or in old files four bytes of binary.
// Zero when it names none.
long lockedPid(const std::string& content) {
    // Old programs wrote the process id as four bytes of binary; a text lock of four bytes
    // ends with its line feed, and a binary one (a process id below 2^24) with a zero.
    if (content.size() == sizeof(std::int32_t) && content.back() != '\n') {
        std::int32_t binary = 0;
        std::memcpy(&binary, content.data(), sizeof binary);
        return binary;
    }
    std::size_t i = 0;
    while (i < content.size() && std::isspace(static_cast<unsigned char>(content[i])) != 0) {
        ++i;
    }
    long pid = 0;
    std::size_t digits = 0;
    while (i < content.size() && std::isdigit(static_cast<unsigned char>(content[i])) != 0 &&
           digits < 10) {
        pid = pid * 10 + (content[i] - '0');
        ++i;
        ++digits;
    }
    return digits > 0 ? pid : 0;
}

bool processLives(long pid) {
#ifdef _WIN32
    (void)pid;
    return false;
#else
    // Another user's process cannot be signalled, but it is alive all the same.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

std::string programOf(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

long ownPid() {
#ifdef _WIN32
    return 0;
#else
    return static_cast<long>(::getpid());
#endif
}

}  // namespace

std::vector<std::string> systemLockFolders() {
#ifdef _WIN32
    return {};
#else
    std::vector<std::string> folders;
    std::set<std::string> seen;
    for (const char* folder :
         {"/var/lock", "/run/lock", "/var/spool/locks", "/var/spool/uucp", "/etc/locks"}) {
        std::error_code ec;
        const fs::path real = fs::canonical(folder, ec);
        if (!ec && fs::is_directory(real, ec) && seen.insert(real.string()).second) {
            folders.push_back(real.string());
        }
    }
    return folders;
#endif
}

std::vector<std::string> lockFileNames(const std::string& device) {
    std::string name = device;
    if (name.starts_with("/dev/")) {
        name.erase(0, 5);
    }
    std::vector<std::string> names;
    std::string flat = name;
    for (char& c : flat) {
        if (c == '/') {
            c = '_';
        }
    }
    names.push_back("LCK.." + flat);
    if (const auto slash = name.rfind('/'); slash != std::string::npos) {
        names.push_back("LCK.." + name.substr(slash + 1));
    }
    return names;
}

std::optional<LockHolder> portLockHolder(const std::string& device,
                                         const std::vector<std::string>& folders) {
    std::optional<LockHolder> stuck;
    for (const std::string& folder : folders) {
        for (const std::string& name : lockFileNames(device)) {
            std::string path = folder;
            path.append("/").append(name);
            std::ifstream file(path, std::ios::binary);
            if (!file) {
                continue;
            }
            const std::string content((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
            file.close();
            const long pid = lockedPid(content);
            if (pid > 0 && pid == ownPid()) {
                continue;  // this program's own lock, while it holds the port
            }
            if (pid > 0 && processLives(pid)) {
                return LockHolder{pid, programOf(pid), path, false};
            }
            // Its program has ended without removing it: the port is free, and the lock is
            // taken over.
            std::error_code ec;
            if (!fs::remove(path, ec) && ec) {
                stuck = LockHolder{pid, {}, path, true};
            }
        }
    }
    return stuck;
}

std::optional<LockHolder> portLockHolder(const std::string& device) {
    return portLockHolder(device, systemLockFolders());
}

std::string holderText(const LockHolder& holder, const std::string& device) {
    if (holder.staleButStuck) {
        return "its lock file " + holder.lockFile +
               " names no running program but cannot be removed by this user";
    }
    const std::string who = holder.program.empty() ? "another program" : holder.program;
    return who + " (pid " + std::to_string(holder.pid) + ") is using " + device;
}

}  // namespace vfd::link
