// SPDX-License-Identifier: GPL-3.0-or-later
// The one writer of the tools' files: what it refuses to write through or over, the links it
// follows, a write in pieces, and the reason a failed write gives.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "file/save_file.h"
#include "support/pseudo_terminal.h"

namespace vfd::file {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::size_t entriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class FileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("vfd-writer-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

// `--export-csv fifo.csv` turned a named pipe into a regular file; a device or a folder must not
// be written over either, directly or through a link of the user's own.
TEST_F(FileWriterTest, ATargetThatIsNotARegularFileIsRefusedUnopened) {
    const testing::PseudoTerminal terminal;
    const fs::path pipe = folder / "fifo.csv";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    fs::create_directory(folder / "records.csv");
    fs::create_symlink(terminal.device(), folder / "terminal.csv");
    fs::create_symlink(pipe, folder / "pipe-link.csv");
    struct Case {
        const char* name;
        std::string reason;
        fs::file_type stays;
    };
    const Case cases[] = {
        {"fifo.csv", "it is a named pipe, not a regular file", fs::file_type::fifo},
        {"pipe-link.csv", "it is a named pipe, not a regular file", fs::file_type::fifo},
        {"records.csv", "it is a folder, not a regular file", fs::file_type::directory},
        {"terminal.csv", "it is a device, not a regular file", fs::file_type::character},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.name;
        FileWriter out(path);
        const WriteOutcome opened = out.open();
        EXPECT_EQ(opened.problem, WriteProblem::NotAFile);
        EXPECT_EQ(opened.reason, c.reason);
        EXPECT_FALSE(out.write(std::string_view("serial_number\n")));
        EXPECT_EQ(out.commit().problem, WriteProblem::NotAFile);
        EXPECT_EQ(saveFile(path, bytesOf("x")), c.reason);
        EXPECT_EQ(fs::status(path).type(), c.stays);
    }
    EXPECT_EQ(entriesIn(folder), 4u) << "a temporary file was left";
    EXPECT_FALSE(terminal.heardAnything());
}

// What Linux's protected_symlinks rule allows, whether or not the system has it switched on: in a
// sticky folder everyone may write into, only a link of the follower's own or of the folder's
// owner is followed. Links of another user take root, which can give a link another owner.
TEST_F(FileWriterTest, ALinkIsFollowedOnlyWhereTheKernelsProtectedSymlinksRuleWould) {
    ASSERT_EQ(::geteuid(), 0u) << "links of another user are made as root, which can chown them";
    constexpr uid_t kOther = 65534;
    const fs::path& scratch = folder;
    ::chmod(scratch.c_str(), 0755);
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a shared sticky folder", 01777, 0, kOther, false},
        {"the saver's own link there", 01777, 0, 0, true},
        {"the folder owner's link there", 01777, kOther, kOther, true},
        {"another user's link in a folder without the sticky bit", 0777, 0, kOther, true},
        {"another user's link in a sticky folder others may not write", 01755, kOther, kOther,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path shared = scratch / "shared";
        const fs::path victim = scratch / "victim.csv";
        fs::remove_all(shared);
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        put(victim, "the saver's own file");
        const fs::path planted = shared / "export.csv";
        fs::create_symlink(victim, planted);
        ASSERT_EQ(::lchown(planted.c_str(), c.linkOwner, 0), 0);

        FileWriter out(planted);
        const WriteOutcome opened = out.open();
        if (c.followed) {
            ASSERT_TRUE(opened.ok()) << opened.reason;
            EXPECT_EQ(out.target(), victim);
            out.write(std::string_view("written"));
            ASSERT_TRUE(out.commit().ok());
            EXPECT_EQ(contentOf(victim), "written");
        } else {
            EXPECT_EQ(opened.problem, WriteProblem::UnsafeLink);
            EXPECT_EQ(opened.reason, planted.string() + " is a link that another user put into " +
                                         shared.string() +
                                         ", a folder everyone may write into: it is not followed");
            EXPECT_FALSE(out.commit().ok());
            EXPECT_EQ(contentOf(victim), "the saver's own file");
        }
        EXPECT_EQ(fs::read_symlink(planted), victim) << "the link itself was replaced";
        EXPECT_EQ(entriesIn(shared), 1u);
    }

    // The rule holds for every link on the way, not only the last: the saver's own link that
    // leads through another user's planted one.
    const fs::path shared = scratch / "shared";
    const fs::path victim = scratch / "victim.csv";
    ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::lchown((shared / "export.csv").c_str(), kOther, 0), 0);
    fs::create_symlink(shared / "export.csv", scratch / "mine.csv");
    put(victim, "the saver's own file");
    EXPECT_EQ(saveFile(scratch / "mine.csv", bytesOf("written")),
              (shared / "export.csv").string() + " is a link that another user put into " +
                  shared.string() + ", a folder everyone may write into: it is not followed");
    EXPECT_EQ(contentOf(victim), "the saver's own file");
}

// An export writes megabytes a row at a time: pieces of any size make the file, which replaces
// the old one only at the commit, with its mode; an abandoned write leaves the old file.
TEST_F(FileWriterTest, PiecesOfAnySizeBecomeTheFileAtTheCommit) {
    const fs::path path = folder / "records.csv";
    put(path, "old");
    ::chmod(path.c_str(), 0640);

    std::string expected;
    {
        FileWriter out(path);
        ASSERT_TRUE(out.open().ok());
        for (const std::size_t size : {1u, 7u, 100000u, 65536u, 3u, 250000u}) {
            for (int i = 0; i < 5; ++i) {
                const std::string piece(size, static_cast<char>('a' + (expected.size() % 26)));
                ASSERT_TRUE(out.write(std::string_view(piece)));
                expected += piece;
            }
        }
        EXPECT_EQ(contentOf(path), "old") << "the file changed before the commit";
        EXPECT_EQ(entriesIn(folder), 2u);
        const WriteOutcome done = out.commit();
        ASSERT_TRUE(done.ok()) << done.reason;
    }
    EXPECT_EQ(contentOf(path), expected);
    EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0640));
    EXPECT_EQ(entriesIn(folder), 1u);

    {
        FileWriter abandoned(path);
        ASSERT_TRUE(abandoned.open().ok());
        abandoned.write(std::string_view("half a row"));
    }
    EXPECT_EQ(contentOf(path), expected);
    EXPECT_EQ(entriesIn(folder), 1u) << "the abandoned write's temporary file stays";

    EXPECT_EQ(saveFile(folder / "no-such-folder" / "a.csv", bytesOf("x")), std::strerror(ENOENT));
}

// A write the system refuses half-way (here a file-size limit, as a full disk would) names the
// system's reason, not a word of Qt's, and leaves the old file as it was.
TEST_F(FileWriterTest, AFailedWriteNamesTheSystemsReasonAndKeepsTheOldFile) {
    const fs::path path = folder / "records.csv";
    put(path, "old");
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &small);
        FileWriter out(path);
        WriteOutcome done = out.open();
        const std::string row(1000, 'r');
        for (int i = 0; done.ok() && i < 1000 && out.write(std::string_view(row)); ++i) {
        }
        done = out.commit();
        const std::string said = std::to_string(static_cast<int>(done.problem)) + " " + done.reason;
        (void)!::write(channel[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(said,
              std::to_string(static_cast<int>(WriteProblem::Failed)) + " " + std::strerror(EFBIG));
    EXPECT_EQ(contentOf(path), "old");
    EXPECT_EQ(entriesIn(folder), 1u);
}

}  // namespace
}  // namespace vfd::file
