// SPDX-License-Identifier: GPL-3.0-or-later
// Other programs' UUCP lock files: a port another program has locked is never taken from it, a
// lock whose program has ended is taken over, and a port the tools hold is locked for others.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "link/port_locks.h"
#include "link/qt/qt_serial_port.h"
#include "support/devices.h"
#include "support/pseudo_terminal.h"

extern char** environ;

namespace vfd::link {
namespace {

namespace fs = std::filesystem;

// A program that runs until the test ends it: the holder of a lock.
class Holder {
public:
    Holder() {
        char sleepName[] = "sleep";
        char seconds[] = "60";
        char* argv[] = {sleepName, seconds, nullptr};
        posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ);
        // Its name is known once it runs its own program.
        for (int i = 0; i < 200 && comm() != "sleep"; ++i) {
            ::usleep(10000);
        }
    }
    ~Holder() { end(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    pid_t pid() const { return pid_; }
    void end() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    std::string comm() const {
        std::ifstream file("/proc/" + std::to_string(pid_) + "/comm");
        std::string name;
        std::getline(file, name);
        return name;
    }
    pid_t pid_ = -1;
};

// A process id that names no running program: a child that has ended.
pid_t endedPid() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

std::string uucp(long pid) {
    std::ostringstream text;
    text.width(10);
    text << pid;
    return text.str() + "\n";
}

void write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string firstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

class PortLocks : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("vfd-locks-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string lockFile(const std::string& name) const { return (folder / name).string(); }
    std::optional<LockHolder> look(const std::string& device) const {
        return portLockHolder(device, {folder.string()});
    }
    fs::path folder;
};

TEST_F(PortLocks, LockFilesAreNamedAsUucpAndQtNameThem) {
    EXPECT_EQ(lockFileNames("/dev/ttyUSB0"), std::vector<std::string>{"LCK..ttyUSB0"});
    EXPECT_EQ(lockFileNames("/dev/pts/4"), (std::vector<std::string>{"LCK..pts_4", "LCK..4"}));
}

TEST_F(PortLocks, ALiveProgramsLockIsNeverRemovedWhateverItsForm) {
    Holder holder;
    const long pid = holder.pid();
    std::string binary(4, '\0');
    const auto pid32 = static_cast<std::int32_t>(pid);
    std::memcpy(binary.data(), &pid32, 4);
    struct Case {
        const char* form;
        std::string name;
        std::string content;
    };
    const Case cases[] = {
        {"UUCP text", "LCK..ttyUSB0", uucp(pid)},
        {"Qt's", "LCK..ttyUSB0", std::to_string(pid) + "\nminicom\nbench-7\n"},
        {"binary", "LCK..ttyUSB0", binary},
        {"a pseudo-terminal's", "LCK..pts_4", uucp(pid)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        write(lockFile(c.name), c.content);
        const std::string device = c.name == "LCK..pts_4" ? "/dev/pts/4" : "/dev/ttyUSB0";
        const auto found = look(device);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->pid, pid);
        EXPECT_EQ(found->program, "sleep");
        EXPECT_FALSE(found->staleButStuck);
        EXPECT_EQ(holderText(*found, device),
                  "sleep (pid " + std::to_string(pid) + ") is using " + device);
        EXPECT_TRUE(fs::exists(lockFile(c.name)));
        fs::remove(lockFile(c.name));
    }
}

TEST_F(PortLocks, AStaleLockIsTakenOverAndThisProgramsOwnIsLeftAlone) {
    const struct {
        const char* what;
        std::string content;
        bool removed;
    } cases[] = {
        {"an ended program's", uucp(endedPid()), true},
        {"nothing readable", "garbage\n", true},
        {"empty", "", true},
        {"this program's own", uucp(::getpid()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(lockFile("LCK..ttyS0"), c.content);
        EXPECT_FALSE(look("/dev/ttyS0").has_value());
        EXPECT_EQ(fs::exists(lockFile("LCK..ttyS0")), !c.removed);
        fs::remove(lockFile("LCK..ttyS0"));
    }
}

// The real port adapter and the system's own lock folder, as minicom and cu use it.
TEST(PortLocksOnTheSystem, TheToolsKeepOffALockedPortAndLockThePortsTheyHold) {
    const auto folders = systemLockFolders();
    ASSERT_FALSE(folders.empty()) << "no lock folder on this system";
    testing::PseudoTerminal terminal;
    const std::string device = terminal.device();
    const std::string lock = folders.front() + "/" + lockFileNames(device).front();

    Holder holder;
    write(lock, uucp(holder.pid()));
    QtSerialPort port;
    port.setPortName(device);
    port.setSettings(LineSettings{});
    EXPECT_EQ(port.open(), PortError::Locked);
    EXPECT_EQ(port.errorText(),
              "sleep (pid " + std::to_string(holder.pid()) + ") is using " + device);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(firstLine(lock), uucp(holder.pid()).substr(0, 10)) << "the lock must stay";

    // Its program ended without removing it: the port is taken over, and locked for others
    // while it is open.
    holder.end();
    ASSERT_EQ(port.open(), PortError::None) << port.errorText();
    EXPECT_EQ(std::stol(firstLine(lock)), static_cast<long>(::getpid()));
    port.close();
    EXPECT_FALSE(fs::exists(lock));
}

}  // namespace
}  // namespace vfd::link
