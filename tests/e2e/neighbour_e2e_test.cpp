// SPDX-License-Identifier: GPL-3.0-or-later
// A good neighbour on the serial line: a port another program has locked is refused by both
// windows and by vfdctl, naming the program, and its lock stays; a lock whose program has ended
// is taken over; and the link a killed virtual display left behind leads nowhere, even when its
// pseudo-terminal's number has gone to another terminal.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>

#include "config/config_window.h"
#include "link/port_locks.h"
#include "support/program_run.h"
#include "support/pseudo_terminal.h"
#include "support/scripted_dialogs.h"
#include "support/sim_process.h"
#include "testtool/tymbrik_window.h"

extern char** environ;

namespace vfd {
namespace {

namespace fs = std::filesystem;
using testing::Ran;

Ran vfdctl(const QStringList& args) {
    return testing::runProgram(QStringLiteral(VFDCTL_PATH), args);
}

// Another program that holds a port the way minicom or cu does: its process id in a UUCP lock
// file in the system's lock folder.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& device) {
        char name[] = "sleep";
        char seconds[] = "120";
        char* argv[] = {name, seconds, nullptr};
        posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ);
        // Its name is known once it runs its own program.
        for (int i = 0; i < 200 && comm() != "sleep"; ++i) {
            ::usleep(10000);
        }
        const auto folders = link::systemLockFolders();
        if (!folders.empty()) {
            lock_ = folders.front() + "/" + link::lockFileNames(device).front();
            std::ofstream(lock_) << std::string(10 - std::to_string(pid_).size(), ' ') << pid_
                                 << "\n";
        }
    }
    ~OtherProgram() {
        end();
        std::error_code ec;
        fs::remove(lock_, ec);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // It ends without removing its lock, as a program that crashed does.
    void end() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    pid_t pid() const { return pid_; }
    const std::string& lock() const { return lock_; }

private:
    std::string comm() const {
        std::ifstream file("/proc/" + std::to_string(pid_) + "/comm");
        std::string name;
        std::getline(file, name);
        return name;
    }
    pid_t pid_ = -1;
    std::string lock_;
};

TEST(Neighbour, APortAnotherProgramHoldsIsRefusedByEveryToolAndItsLockStays) {
    testing::usePrivatePortFolder();
    testing::SimProcess sim(1);
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const QString device = sim.device();
    ASSERT_TRUE(device.startsWith("/dev/pts/")) << sim.output().toStdString();
    OtherProgram other(device.toStdString());
    ASSERT_FALSE(other.lock().empty()) << "no lock folder on this system";
    const QString holder =
        QStringLiteral("sleep (pid %1) is using %2").arg(other.pid()).arg(device);

    // vfdctl: exit code 3, the holder named.
    const Ran identify = vfdctl({"identify", "--port", "Com 1"});
    EXPECT_EQ(identify.exitCode, 3);
    EXPECT_EQ(identify.firstError(), "Com 1 can't be opened: " + holder + ".");
    const Ran ports = vfdctl({"ports"});
    EXPECT_TRUE(ports.out.contains("in use: " + holder)) << ports.out.toStdString();

    // Zoravel's download.
    {
        testing::ScriptedDialogs dialogs;
        config::ConfigWindowServices services;
        services.dialogs = &dialogs;
        config::ConfigWindow zoravel(services);
        zoravel.findChild<QComboBox*>(QStringLiteral("Comm"))->setEditText(QStringLiteral("Com 1"));
        zoravel.findChild<QPushButton*>(QStringLiteral("Download"))->click();
        EXPECT_EQ(dialogs.messages, QStringList{"Com 1 can't be opened: " + holder + "."});
    }
    // Tymbrik's search leaves it out and says why.
    {
        testing::ScriptedDialogs dialogs;
        testtool::TymbrikWindowServices services;
        services.dialogs = &dialogs;
        QTemporaryDir records;
        services.recordsPath = records.filePath(QStringLiteral("records.sqlite"));
        services.rangeFolders = {VFD_RANGE_FOLDER};
        testtool::TymbrikWindow tymbrik(services);
        auto* found = tymbrik.findChild<QComboBox*>(QStringLiteral("auto_comport"));
        EXPECT_EQ(found->findText(QStringLiteral("Com 1")), -1);
        EXPECT_TRUE(tymbrik.findChild<QLabel*>(QStringLiteral("SearchResult"))
                        ->text()
                        .endsWith("; in use: Com 1 (" + holder + ")"))
            << tymbrik.findChild<QLabel*>(QStringLiteral("SearchResult"))->text().toStdString();
    }
    EXPECT_TRUE(fs::exists(other.lock())) << "another program's lock was removed";

    // The program ends without removing its lock: the port is taken over.
    other.end();
    const Ran again = vfdctl({"identify", "--port", "Com 1"});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(again.out.trimmed(), "PID:3524");
    EXPECT_FALSE(fs::exists(other.lock()));
}

TEST(Neighbour, TheLinkAKilledDisplayLeftBehindWritesIntoNoOtherTerminal) {
    testing::usePrivatePortFolder();
    auto sim = std::make_unique<testing::SimProcess>(9);
    ASSERT_TRUE(sim->started()) << sim->output().toStdString();
    const std::string device = sim->device().toStdString();
    sim->kill();
    sim.reset();
    // The next terminal opened gets the dead display's number, as a new shell window would.
    std::vector<std::unique_ptr<testing::PseudoTerminal>> terminals;
    while (terminals.size() < 20 && (terminals.empty() || terminals.back()->device() != device)) {
        terminals.push_back(std::make_unique<testing::PseudoTerminal>());
    }
    ASSERT_EQ(terminals.back()->device(), device) << "the number was not reused";

    const Ran text = vfdctl({"text", "--port", "Com 9", "HELLO"});
    EXPECT_EQ(text.exitCode, 3) << text.out.toStdString();
    EXPECT_FALSE(vfdctl({"ports"}).out.contains("Com 9"));
    // Nothing arrived at the terminal.
    pollfd p{terminals.back()->master(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 300), 0);
}

}  // namespace
}  // namespace vfd
