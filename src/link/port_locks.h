// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The UUCP lock files by which programs on a Unix system keep off each other's serial ports:
// "LCK..ttyUSB0" in the system's lock folder, holding the process id of the program that uses
// /dev/ttyUSB0 (as text, or in old files as a binary integer). Qt's serial port writes its own
// lock file of the same name while a port is open, with the process id on its first line, so
// other programs see ours; but it takes any lock file it did not write itself for stale and
// removes it. The tools look first.
namespace vfd::link {

enum class LockHolding {
    Running,        // the file names a process that runs
    NoProcessId,    // the file is empty, cannot be read, or holds no process id: a program that
                    // is writing it, or one that writes another form; left alone
    StaleButStuck,  // it names a process that has ended but could not be removed (another
                    // user's, say): the port cannot be locked until someone removes it
};

struct LockHolder {
    long pid = 0;          // zero when the file names none
    std::string program;   // its name as the system knows it ("minicom"); empty when unknown
    std::string lockFile;  // the file that names it
    LockHolding holding = LockHolding::Running;
};

// The process id a lock file's bytes name, read as minicom, cu, lockdev and Qt write it: ASCII
// digits, blanks before and after them allowed, up to the end or a line feed (what follows the
// line feed, Qt's program and host name, is not read); or, in a file of exactly four bytes that
// are not such text, a binary integer of this machine's byte order. Nothing for an empty file and
// for anything else.
std::optional<long> lockFilePid(std::string_view content);

// The folders where lock files are looked for: the system's lock folder and the older places
// some programs still use, as far as they exist, each once.
std::vector<std::string> systemLockFolders();

// The file names a lock for `device` may have in a folder: "LCK..ttyUSB0" for /dev/ttyUSB0, and
// for a device below /dev in a folder of its own both "LCK..pts_4" (the slash replaced, as Qt
// writes it) and "LCK..4".
std::vector<std::string> lockFileNames(const std::string& device);

// Looks at every lock file of `device` in `folders`. One that names a living process other than
// this one is that process's, and is left alone: its holder is returned. One that names no
// process id at all, or cannot be read, is held by a program the tools cannot name and is left
// alone too. Only one whose process is known to have ended is stale, and is removed so that the
// port can be taken over. Nothing when the port is free now.
std::optional<LockHolder> portLockHolder(const std::string& device,
                                         const std::vector<std::string>& folders);
std::optional<LockHolder> portLockHolder(const std::string& device);

// "minicom (pid 4242) is using /dev/ttyUSB0", "a lock file without a process id stands at
// /run/lock/LCK..ttyUSB0: remove it if no program uses the port", or why a stale lock file stays.
std::string holderText(const LockHolder& holder, const std::string& device);

}  // namespace vfd::link
