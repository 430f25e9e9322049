// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_locks.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vfd::link {

namespace {

namespace fs = std::filesystem;

// A lock file's process id stands on its first line; nothing after that is read.
constexpr std::size_t kLockReadLimit = 128;
constexpr long kLargestPid = 0x7FFFFFFF;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Blanks, ASCII digits and blanks, up to the end or a line feed: "      4242\n" as UUCP and
// lockdev write it, "4242" as `printf %d` does, "4242\nminicom\nbench-7\n" as Qt does.
std::optional<long> textPid(std::string_view content) {
    std::size_t i = 0;
    while (i < content.size() && isBlank(content[i])) {
        ++i;
    }
    long pid = 0;
    std::size_t digits = 0;
    for (; i < content.size() && isDigit(content[i]); ++i, ++digits) {
        const int digit = content[i] - '0';
        if (pid > (kLargestPid - digit) / 10) {
            return std::nullopt;  // no process has such an id
        }
        pid = pid * 10 + digit;
    }
    while (i < content.size() && isBlank(content[i])) {
        ++i;
    }
    if (digits == 0 || (i < content.size() && content[i] != '\n')) {
        return std::nullopt;
    }
    return pid;
}

struct LockRead {
    bool missing = false;  // no lock file there
    bool readable = false;
    std::string content;  // its first bytes, and whole when it is short
};

// Opens nothing that could block (a named pipe put there) and reads no more than a lock file
// holds.
LockRead readLock(const std::string& path) {
    LockRead lock;
#ifdef _WIN32
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        lock.missing = true;
        return lock;
    }
    lock.content.resize(kLockReadLimit + 1);
    file.read(lock.content.data(), static_cast<std::streamsize>(lock.content.size()));
    lock.content.resize(static_cast<std::size_t>(file.gcount()));
    lock.readable = !file.bad();
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lock.missing = errno == ENOENT;
        return lock;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return lock;
    }
    char buffer[kLockReadLimit + 1];
    std::size_t got = 0;
    while (got < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return lock;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    lock.content.assign(buffer, got);
    lock.readable = true;
#endif
    // A longer file is judged by its first line alone; a first line longer than that holds no
    // process id.
    if (lock.content.size() > kLockReadLimit) {
        const auto lineEnd = lock.content.find('\n');
        lock.content.resize(lineEnd == std::string::npos ? 0 : lineEnd + 1);
    }
    return lock;
}

bool processLives(long pid) {
#ifdef _WIN32
    (void)pid;
    return false;
#else
    // Only "no such process" says it has ended: another user's process cannot be signalled,
    // but it is alive all the same.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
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

std::optional<long> lockFilePid(std::string_view content) {
    // A four-byte file is text only when all of it could be: a binary id of a process (below
    // 2^22 on Linux) always holds a zero byte, and four bytes of digits, blanks and line feeds
    // read as binary would be far beyond any process id.
    const bool textual = std::all_of(content.begin(), content.end(),
                                     [](char c) { return isDigit(c) || isBlank(c) || c == '\n'; });
    if (content.size() == sizeof(std::int32_t) && !textual) {
        std::int32_t binary = 0;
        std::memcpy(&binary, content.data(), sizeof binary);
        return binary > 0 ? std::optional<long>(binary) : std::nullopt;
    }
    const auto pid = textPid(content);
    return pid && *pid > 0 ? pid : std::nullopt;
}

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
            const LockRead lock = readLock(path);
            if (lock.missing) {
                continue;
            }
            const std::optional<long> pid =
                lock.readable ? lockFilePid(lock.content) : std::nullopt;
            if (!pid) {
                // Empty (a program between making its lock and writing its id into it), not
                // readable by this user, or in a form we do not know: a program may hold it.
                return LockHolder{0, {}, path, LockHolding::NoProcessId};
            }
            if (*pid == ownPid()) {
                continue;  // this program's own lock, while it holds the port
            }
            if (processLives(*pid)) {
                return LockHolder{*pid, programOf(*pid), path, LockHolding::Running};
            }
            // Its program has ended without removing it: the port is free, and the lock is
            // taken over.
            std::error_code ec;
            if (!fs::remove(path, ec) && ec) {
                stuck = LockHolder{*pid, {}, path, LockHolding::StaleButStuck};
            }
        }
    }
    return stuck;
}

std::optional<LockHolder> portLockHolder(const std::string& device) {
    return portLockHolder(device, systemLockFolders());
}

std::string holderText(const LockHolder& holder, const std::string& device) {
    switch (holder.holding) {
        case LockHolding::NoProcessId:
            return "a lock file without a process id stands at " + holder.lockFile +
                   ": remove it if no program uses the port";
        case LockHolding::StaleButStuck:
            return "its lock file " + holder.lockFile +
                   " names no running program but cannot be removed by this user";
        case LockHolding::Running:
            break;
    }
    const std::string who = holder.program.empty() ? "another program" : holder.program;
    return who + " (pid " + std::to_string(holder.pid) + ") is using " + device;
}

}  // namespace vfd::link
