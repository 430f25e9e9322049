// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual display on a real pseudo-terminal, talked to the way any program talks to a serial
// port: open, write and read on the COMn link.

#include "sim/pty_host.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "link/port_names.h"

#include "bytes.h"

namespace vfd::sim {
namespace {

namespace fs = std::filesystem;

// Tests PtyHost, which runs the simulated display behind a pseudo-terminal and links it into the
// per-user port folder as COMn. Each test starts a host, opens its link with Client the way a
// serial tool would, writes requests and reads replies. Client::read runs the Qt event loop while
// it polls, because the host handles the line in events on this same thread. The fixture deletes
// the port folder before and after each test, so numbering always starts from nothing.
// kReplyLimitMs is the default wait for a reply; tests that expect silence pass a shorter wait.
constexpr int kReplyLimitMs = 3000;

// The identity request; every test that sends it and expects an answer compares the reply with
// bytesOf("PID:3524").
const Bytes kIdentity = {0x1D, 0x49, 0x02};

// A serial port opened as a tool opens one: no terminal settings of its own.
class Client {
public:
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
    // keeps ::read from waiting, since reads only follow a poll that reported data.
    explicit Client(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Resetting fd_ to -1 makes a second close, such as the one in the destructor, do nothing.
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // The whole request must go out in a single write call; a shorter count fails the test.
    void write(const Bytes& bytes) {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads until `count` bytes have come or the line has hung up or the limit has passed,
    // running the host's events meanwhile.
    Bytes read(std::size_t count, int limitMs = kReplyLimitMs) {
        Bytes got;
        QElapsedTimer clock;
        clock.start();
        // The loop ends on the byte count, a hang-up or the time limit. Because hungUp_ is never
        // reset, later reads on the same Client return empty at once.
        while (got.size() < count && !hungUp_ && clock.elapsed() < limitMs) {
            // Lets the host read the request and write its reply; without this the poll below
            // would wait out every round with no answer.
            QCoreApplication::processEvents();
            pollfd p{fd_, POLLIN, 0};
            // The 5 ms poll keeps the event loop turning. A timeout or a poll error just starts
            // the next round.
            if (::poll(&p, 1, 5) <= 0) {
                continue;
            }
            std::uint8_t buffer[256];
            // Reads only what is still wanted. For example, with count 8 and 3 bytes already held,
            // it reads at most 5, leaving anything further in the terminal for the next read.
            const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
            if (n > 0) {
                got.insert(got.end(), buffer, buffer + n);
            } else if ((p.revents & POLLHUP) != 0 || (n < 0 && errno == EIO) || n == 0) {
                hungUp_ = true;
            }
        }
        return got;
    }
    bool hungUp() const { return hungUp_; }

private:
    int fd_;
    // Sticky: once set by read, it stays true for this Client.
    bool hungUp_ = false;
};

// The port folder's own rules, on a computer that has no serial port of its own.
HostOptions withoutDevices() {
    HostOptions options;
    options.deviceExists = [](const std::string&) { return false; };
    return options;
}

class PtyHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test program gets a runtime folder of its own, which does not exist at first.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // The tests need XDG_RUNTIME_DIR set.
        ASSERT_NE(runtime, nullptr);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        // Asked only after the runtime folder exists with owner-only rights. Removing the port
        // folder makes every test begin with no folder at all.
        folder_ = link::portFolder();
        fs::remove_all(folder_);
    }
    // Clears links and lock files that a failed test leaves behind.
    void TearDown() override { fs::remove_all(folder_); }

    std::string folder_;
};

TEST_F(PtyHostTest, LinksTheFirstFreeNumberInAPrivateFolder) {
    struct Entry {
        const char* name;
        const char* target;     // null: a plain file
        bool freeLock = false;  // the lock file a killed display leaves beside its link
    };
    struct Case {
        const char* what;
        std::vector<Entry> present;
        int expected;
    };
    // A dangling link is free. A link to an existing device counts as in use, unless the lock file
    // beside it is there. A plain file is never taken over, so the last case gets 3.
    const Case cases[] = {
        {"empty folder", {}, 1},
        {"COM1 in use", {{"COM1", "/dev/null"}}, 2},
        {"COM1 left over by a display that died", {{"COM1", "/dev/pts/no-such-terminal"}}, 1},
        {"COM1 left over, its terminal number since reused", {{"COM1", "/dev/pts/ptmx", true}}, 1},
        {"COM1 made by hand (socat's link=)", {{"COM1", "/dev/pts/ptmx"}}, 2},
        {"in use, not a link, left over",
         {{"COM1", "/dev/null"}, {"COM2", nullptr}, {"COM3", "/nonexistent"}},
         3},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder_);
        // In the empty case the folder is never made here, so the host must create it itself. The
        // check below then expects owner-only rights on it.
        if (!c.present.empty()) {
            fs::create_directories(folder_);
        }
        for (const Entry& e : c.present) {
            const fs::path path = fs::path(folder_) / e.name;
            if (e.target != nullptr) {
                fs::create_symlink(e.target, path);
            } else {
                std::ofstream(path) << "not a port";
            }
            if (e.freeLock) {
                // The lock name ".COMn.lock" is the same name the device test checks for.
                std::ofstream(fs::path(folder_) / (std::string(".") + e.name + ".lock"));
            }
        }
        PtyHost host({});
        ASSERT_TRUE(host.start(withoutDevices()).ok()) << c.what;
        EXPECT_EQ(host.portNumber(), c.expected) << c.what;
        EXPECT_EQ(host.linkPath(), folder_ + "/COM" + std::to_string(c.expected)) << c.what;
        // The link must point at the pseudo-terminal device the host opened.
        EXPECT_EQ(fs::read_symlink(host.linkPath()).string(), host.devicePath()) << c.what;
        if (c.present.empty()) {
            // Masking with perms::all ignores the set-id and sticky bits.
            EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);
        }
    }
}

// The display links itself only into a folder the tools would trust: one that is this user's own
// and that nobody else may write into.
TEST_F(PtyHostTest, RefusesAPortFolderTheToolsWouldNotTrust) {
    // A sibling of the port folder, used as the target of the linked-folder case.
    const fs::path elsewhere = fs::path(folder_).parent_path() / "elsewhere";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* why;
    };
    const Case cases[] = {
        {"writable by all",
         [&] {
             fs::create_directories(folder_);
             // perms::all includes write rights for group and others.
             fs::permissions(folder_, fs::perms::all);
         },
         "other users may write into it"},
        {"a link to a folder",
         [&] {
             fs::create_directories(elsewhere);
             fs::create_directory_symlink(elsewhere, folder_);
         },
         "it is not a folder of its own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::remove_all(elsewhere);
        c.make();
        PtyHost host({});
        const HostStart started = host.start(withoutDevices());
        EXPECT_EQ(started.error, HostError::FolderUnusable);
        // The refusal's message must contain the case's reason text.
        EXPECT_NE(started.message.find(c.why), std::string::npos) << started.message;
        EXPECT_FALSE(fs::exists(fs::path(folder_) / "COM1"));
        // fs::remove deletes a link itself, not the folder it points to.
        fs::remove(folder_);
    }
    fs::remove_all(elsewhere);
}

// The tools look in the port folder before the fixed device of a number, so a display on a
// number whose device is there would hide a real port from them.
TEST_F(PtyHostTest, LeavesTheNumbersOfTheComputersOwnPortsToThem) {
    // ttyS0 through ttyS31. COMn corresponds to ttyS(n-1), so ttyS0 and ttyS2 block 1 and 3, and
    // the expected number is 2.
    std::vector<std::string> ttyS;
    for (int n = 0; n < 32; ++n) {
        ttyS.push_back("/dev/ttyS" + std::to_string(n));
    }
    struct Case {
        const char* what;
        std::vector<std::string> devices;
        int expected;
    };
    // With all 32 ttyS present the display gets 33. Adding ttyUSB0 pushes it to 34, so ttyUSB0
    // also holds a number.
    const Case cases[] = {
        {"no serial port", {}, 1},
        {"ttyS0", {"/dev/ttyS0"}, 2},
        {"ttyS0 and ttyS2", {"/dev/ttyS0", "/dev/ttyS2"}, 2},
        {"every ttyS", ttyS, 33},
        {"every ttyS and ttyUSB0",
         [&] {
             auto all = ttyS;
             all.push_back("/dev/ttyUSB0");
             return all;
         }(),
         34},
    };
    for (const Case& c : cases) {
        HostOptions options;
        // Captures c by reference; c outlives the host, which is destroyed inside this iteration.
        options.deviceExists = [&c](const std::string& path) {
            return std::find(c.devices.begin(), c.devices.end(), path) != c.devices.end();
        };
        std::string lockFile;
        {
            PtyHost host({});
            ASSERT_TRUE(host.start(options).ok()) << c.what;
            EXPECT_EQ(host.portNumber(), c.expected) << c.what;
            lockFile = folder_ + "/.COM" + std::to_string(c.expected) + ".lock";
            EXPECT_TRUE(fs::exists(lockFile)) << c.what;
            // What both tools find behind "Com 1" and the display's number while it runs.
            const link::PortLookup lookup{folder_, [](const std::string& path) {
                                              return fs::exists(fs::symlink_status(path));
                                          }};
            EXPECT_EQ(link::resolvePortNumber(c.expected, lookup), host.linkPath()) << c.what;
            if (c.expected != 1) {
                // Number 1 still resolves to the real device, and the host reports it among the
                // numbers it left to devices.
                EXPECT_EQ(link::resolvePortNumber(1, lookup), "/dev/ttyS0") << c.what;
                EXPECT_EQ(host.numbersLeftToDevices().front(), 1) << c.what;
            }
        }
        EXPECT_FALSE(fs::exists(lockFile)) << c.what << ": the lock file stays behind";
    }
    // Asked for by number, a display takes it all the same: the person asking knows the port.
    HostOptions one;
    // An explicit number skips the device check, so 1 is taken even though every device exists.
    one.portNumber = 1;
    one.deviceExists = [](const std::string&) { return true; };
    PtyHost host({});
    ASSERT_TRUE(host.start(one).ok());
    EXPECT_EQ(host.portNumber(), 1);
}

TEST_F(PtyHostTest, TakesAGivenNumberOnlyWhenItIsFree) {
    fs::create_directories(folder_);
    // COM4 points at an existing device, so it is in use; COM5 is dangling, so it can be replaced.
    fs::create_symlink("/dev/null", fs::path(folder_) / "COM4");
    fs::create_symlink("/nonexistent", fs::path(folder_) / "COM5");
    struct Case {
        int number;
        HostError error;
    };
    for (const Case c :
         {Case{7, HostError::None}, Case{5, HostError::None}, Case{4, HostError::PortTaken},
          Case{0, HostError::BadPortNumber}, Case{256, HostError::BadPortNumber}}) {
        PtyHost host({});
        HostOptions options;
        options.portNumber = c.number;
        const HostStart started = host.start(options);
        EXPECT_EQ(started.error, c.error) << c.number << ": " << started.message;
        if (started.ok()) {
            EXPECT_EQ(host.portNumber(), c.number);
        }
    }
    // The refused claim on 4 left the existing link as it was.
    EXPECT_EQ(fs::read_symlink(fs::path(folder_) / "COM4"), "/dev/null");
}

TEST_F(PtyHostTest, TwoDisplaysNeverHoldTheSameNumber) {
    PtyHost first({});
    ASSERT_TRUE(first.start(withoutDevices()).ok());
    ASSERT_EQ(first.portNumber(), 1);
    // Even with its link gone, the number stays the first display's while it runs.
    fs::remove(first.linkPath());
    PtyHost second({});
    HostOptions one;
    one.portNumber = 1;
    EXPECT_EQ(second.start(one).error, HostError::PortTaken);
    PtyHost third({});
    ASSERT_TRUE(third.start(withoutDevices()).ok());
    EXPECT_EQ(third.portNumber(), 2);
}

TEST_F(PtyHostTest, AToolAtAnotherLineSpeedGetsNoAnswer) {
    FirmwareOptions options;
    options.stateFile = fs::path(folder_).parent_path() / "speed-memory.vfd";
    StoredSettings settings = device::factoryImage().body();
    // The stored settings start the display at 19200 instead of the factory 9600.
    device::setBodyByte(settings, device::image_index::kLineSpeed, 1);  // 19200
    ASSERT_TRUE(saveSettings(options.stateFile, settings));
    PtyHost host(options);
    ASSERT_TRUE(host.start().ok());
    EXPECT_EQ(host.displayLine().baud, 19200);
    struct Case {
        speed_t speed;
        bool answered;
    };
    // Sets the client's end of the line up as a tool does: raw, at one speed.
    auto setSpeed = [](const Client& client, speed_t speed) {
        termios t{};
        ASSERT_EQ(tcgetattr(client.fd(), &t), 0);
        cfmakeraw(&t);
        cfsetspeed(&t, speed);
        ASSERT_EQ(tcsetattr(client.fd(), TCSANOW, &t), 0);
    };
    // A tool at 9600 must get nothing within 300 ms. The short wait keeps this silence case quick.
    for (const Case c : {Case{B9600, false}, Case{B19200, true}}) {
        Client client(host.linkPath());
        ASSERT_TRUE(client.isOpen());
        setSpeed(client, c.speed);
        client.write(kIdentity);
        const Bytes reply = client.read(8, c.answered ? kReplyLimitMs : 300);
        EXPECT_EQ(reply == bytesOf("PID:3524"), c.answered) << c.speed;
    }
    // A display that restarts at another speed leaves the tool's port as the tool set it.
    Client client(host.linkPath());
    ASSERT_TRUE(client.isOpen());
    // The factory settings go back to 9600, and restart picks them up.
    ASSERT_TRUE(saveSettings(options.stateFile, device::factoryImage().body()));  // 9600
    host.restart();
    ASSERT_EQ(host.displayLine().baud, 9600);
    // The new Client set nothing, so the line keeps the 19200 left by the last client in the loop.
    // It stays silent until it is set to 9600.
    EXPECT_EQ(host.toolLine().baud, 19200);
    client.write(kIdentity);
    EXPECT_TRUE(client.read(8, 300).empty());
    setSpeed(client, B9600);
    client.write(kIdentity);
    EXPECT_EQ(client.read(8), bytesOf("PID:3524"));
    fs::remove(options.stateFile);
}

TEST_F(PtyHostTest, AnswersOverTheLinkAndStoresADownload) {
    FirmwareOptions options;
    options.stateFile = fs::path(folder_).parent_path() / "pty-memory.vfd";
    fs::remove(options.stateFile);
    PtyHost host(options);
    ASSERT_TRUE(host.start().ok());
    std::vector<StoreOutcome> stored;
    QObject::connect(&host, &PtyHost::settingsStored, &host,
                     [&stored](StoreOutcome outcome) { stored.push_back(outcome); });

    Client client(host.linkPath());
    ASSERT_TRUE(client.isOpen());
    client.write(kIdentity);
    EXPECT_EQ(client.read(8), bytesOf("PID:3524"));

    // The bytes a cooked terminal would change or act on: CR, LF, XON, XOFF, interrupt, erase.
    StoredSettings body = device::factoryImage().body();
    const Bytes touchy = {0x0D, 0x0A, 0x11, 0x13, 0x03, 0x7F, 0x04, 0x1A};
    // Placing the bytes at offset 80 checks that raw mode carries each one through unchanged.
    std::copy(touchy.begin(), touchy.end(), body.begin() + 80);
    client.write({0x1B, 0xEF, 2, 0, 2, 6, 1, 2, 0, 6});
    // This request must be answered with the single byte 0x8A before the body is sent.
    ASSERT_EQ(client.read(1), Bytes{0x8A});
    client.write(Bytes{0xAA} + Bytes(body.begin(), body.end()));
    client.write({0x1B, 0xEE});
    // 127 is the 0xAA byte plus the body, so this body holds 126 bytes.
    EXPECT_EQ(client.read(127), Bytes{0xAA} + Bytes(body.begin(), body.end()));
    // Exactly one store, which must have succeeded and must match the body sent.
    EXPECT_EQ(stored, std::vector<StoreOutcome>{StoreOutcome::Stored});
    EXPECT_EQ(loadSettings(options.stateFile).settings, body);
    fs::remove(options.stateFile);
}

TEST_F(PtyHostTest, AToolClosingThePortDoesNotHangUpTheLine) {
    PtyHost host({});
    ASSERT_TRUE(host.start().ok());
    // Each round's Client closes at the end of its scope. The next open must still find a live
    // line.
    for (int round = 0; round < 3; ++round) {
        Client client(host.linkPath());
        ASSERT_TRUE(client.isOpen()) << round;
        client.write(bytesOf("R") + kIdentity);
        EXPECT_EQ(client.read(8), bytesOf("PID:3524")) << round;
        EXPECT_FALSE(client.hungUp()) << round;
    }
    EXPECT_FALSE(host.isHungUp());
    // Each round's "R" lands on the first row, so three rounds leave "RRR" padded with spaces to
    // 20 characters.
    EXPECT_EQ(host.firmware().screen().text(0), "RRR" + std::string(17, ' '));
}

TEST_F(PtyHostTest, RemovesItsLinkWhenItGoes) {
    std::string link;
    {
        PtyHost host({});
        ASSERT_TRUE(host.start().ok());
        link = host.linkPath();
        EXPECT_TRUE(fs::is_symlink(link));
    }
    // symlink_status detects the link even when its target is already gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST_F(PtyHostTest, TheHangUpFaultDropsTheLineUnderTheTool) {
    FirmwareOptions options;
    // With this fault the identity request gets no reply. The client sees the hang-up, the hungUp
    // signal fires once, and the link is removed.
    options.faults.hangUpAfter = 2;
    PtyHost host(options);
    ASSERT_TRUE(host.start().ok());
    int hungUp = 0;
    QObject::connect(&host, &PtyHost::hungUp, &host, [&hungUp] { ++hungUp; });
    const std::string link = host.linkPath();
    Client client(link);
    client.write(kIdentity);
    EXPECT_TRUE(client.read(8).empty());
    EXPECT_TRUE(client.hungUp());
    EXPECT_EQ(hungUp, 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST_F(PtyHostTest, ADelayedReplyLeavesNoEarlierThanItsDelay) {
    FirmwareOptions options;
    options.faults.replyDelayMs = 300;
    PtyHost host(options);
    ASSERT_TRUE(host.start().ok());
    Client client(host.linkPath());
    QElapsedTimer clock;
    // The clock starts before the write, so the elapsed time covers the whole delayed reply.
    clock.start();
    client.write(kIdentity);
    EXPECT_EQ(client.read(8), bytesOf("PID:3524"));
    EXPECT_GE(clock.elapsed(), 300);
}

}  // namespace
}  // namespace vfd::sim
