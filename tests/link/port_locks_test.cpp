// SPDX-License-Identifier: GPL-3.0-or-later
// Other programs' UUCP lock files: a port another program has locked is never taken from it, a
// lock whose program has ended is taken over, and a port the tools hold is locked for others.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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

// Four bytes of binary, as old programs wrote the id.
std::string binary(std::int32_t pid) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &pid, 4);
    return bytes;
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
    struct Case {
        const char* form;
        std::string name;
        std::string content;
    };
    const Case cases[] = {
        {"UUCP text", "LCK..ttyUSB0", uucp(pid)},
        {"Qt's", "LCK..ttyUSB0", std::to_string(pid) + "\nminicom\nbench-7\n"},
        {"digits alone, as `printf %d` writes them", "LCK..ttyUSB0", std::to_string(pid)},
        {"binary", "LCK..ttyUSB0", binary(static_cast<std::int32_t>(pid))},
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
        EXPECT_EQ(found->holding, LockHolding::Running);
        EXPECT_EQ(holderText(*found, device),
                  "sleep (pid " + std::to_string(pid) + ") is using " + device);
        EXPECT_TRUE(fs::exists(lockFile(c.name)));
        fs::remove(lockFile(c.name));
    }
}

// The forms minicom, cu, lockdev and Qt write, and what is no process id at all.
TEST(LockFilePid, ReadsTheFormsTheCommonSerialProgramsWrite) {
    struct Case {
        std::string content;
        std::optional<long> pid;
    };
    const Case cases[] = {
        {"      4242\n", 4242},
        {"4242\n", 4242},
        {"4242", 4242},
        {"1836", 1836},  // four bytes of ASCII digits, no line feed: text, not a binary id
        {"183\n", 183},
        {" 42 \n", 42},
        {"0000004242\n", 4242},
        {"4242\nminicom\nbench-7\n", 4242},
        {"4194303\n", 4194303},
        {binary(12345), 12345},
        {binary(2609), 2609},  // "1\n" and two zeros: binary all the same
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"    \n", std::nullopt},
        {"garbage\n", std::nullopt},
        {"12ab\n", std::nullopt},
        {"0\n", std::nullopt},
        {"0000", std::nullopt},
        {binary(0), std::nullopt},
        {binary(-5), std::nullopt},
        {"99999999999999999999\n", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lockFilePid(c.content), c.pid) << "\"" << c.content << "\"";
    }
}

TEST_F(PortLocks, OnlyALockWhoseProgramHasEndedIsTakenOver) {
    const pid_t ended = endedPid();
    const struct {
        const char* what;
        std::string content;
        bool removed;
    } cases[] = {
        {"an ended program's", uucp(ended), true},
        {"an ended program's, digits alone", std::to_string(ended), true},
        {"an ended program's, binary", binary(ended), true},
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

// A program between making its lock file and writing its id, one that writes a form we do not
// know, or a lock the user may not read: some program may use the port. The lock stays, and the
// operator is told where it is.
TEST_F(PortLocks, ALockWithoutAProcessIdIsLeftAloneAndNamed) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"empty", [](const std::string& path) { write(path, ""); }},
        {"not a process id", [](const std::string& path) { write(path, "garbage\n"); }},
        // Nothing that can be read, and opening it must not wait for a writer.
        {"a named pipe",
         [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
    };
    const std::string path = lockFile("LCK..ttyUSB0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(path);
        const auto found = look("/dev/ttyUSB0");
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->holding, LockHolding::NoProcessId);
        EXPECT_EQ(holderText(*found, "/dev/ttyUSB0"),
                  "a lock file without a process id stands at " + path +
                      ": remove it if no program uses the port");
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << "the lock was removed";
        fs::remove(path);
    }
}

// pid 1 runs on every system: "0001" is four ASCII digits of a live process, which the binary
// reading took for a process id beyond any that runs, and removed.
TEST_F(PortLocks, ALiveProcessIdAsFourAsciiDigitsKeepsThePort) {
    write(lockFile("LCK..ttyS0"), "0001");
    const auto found = look("/dev/ttyS0");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, 1);
    EXPECT_EQ(found->holding, LockHolding::Running);
    EXPECT_TRUE(fs::exists(lockFile("LCK..ttyS0")));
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

    // A program that has made its lock file and not yet written its id into it.
    write(lock, "");
    EXPECT_EQ(port.open(), PortError::Locked);
    EXPECT_EQ(port.errorText(), "a lock file without a process id stands at " + lock +
                                    ": remove it if no program uses the port");
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(fs::exists(lock)) << "the lock must stay";
    write(lock, uucp(holder.pid()));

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
