// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include "file/settings_file.h"

namespace vfd::file {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder, named from gtest's random seed and the test name; the folder is
// cleared before creation in case an earlier run left it, and it is removed after the test.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("vfd-file-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::vector<char> bytesOf(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void writeBytes(const fs::path& p, const std::vector<char>& bytes) {
        // The unnamed stream is closed at the end of this statement, so the bytes are in the file
        // before the next line runs.
        std::ofstream(p, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static device::BodyBytes sampleBody() {
        device::BodyBytes b{};
        // Counting up from 0x80 gives neighbouring bytes different values, so a shifted or swapped
        // byte fails the comparison. The four list bytes then get 1, 15, 9 and 2, the values the
        // ListBytes test treats as the last valid position of each list.
        std::iota(b.begin(), b.end(), std::uint8_t{0x80});
        b[1] = 1;   // image byte 2: line speed
        b[3] = 15;  // image byte 4: character set
        b[5] = 9;   // image byte 6: command
        b[67] = 2;  // image byte 68: pass-through
        return b;
    }
    fs::path dir_;
};

// writeSettingsFile returns an empty string on success and error text otherwise.
TEST_F(SettingsFileTest, NewFileIsExactly126BytesAndReadsBack) {
    const auto path = dir_ / "shop.vfd";
    ASSERT_EQ(writeSettingsFile(path, sampleBody()), "");
    EXPECT_EQ(fs::file_size(path), 126u);
    const auto r = readSettingsFile(path);
    ASSERT_TRUE(r.body) << r.error;
    EXPECT_EQ(*r.body, sampleBody());
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A 200-byte file is overwritten only in its first 126 bytes: its size stays 200, bytes 126 to 199
// stay 'x', and reading takes the body from the start.
TEST_F(SettingsFileTest, LongerFileKeepsItsTailWhenSavedOverAndLoadsFromItsStart) {
    const auto path = dir_ / "long.vfd";
    std::vector<char> old(200, 'x');
    writeBytes(path, old);
    ASSERT_EQ(writeSettingsFile(path, sampleBody()), "");
    const auto now = bytesOf(path);
    ASSERT_EQ(now.size(), 200u);
    const auto body = sampleBody();
    EXPECT_TRUE(
        std::equal(body.begin(), body.end(), reinterpret_cast<const std::uint8_t*>(now.data())));
    EXPECT_TRUE(std::all_of(now.begin() + 126, now.end(), [](char c) { return c == 'x'; }));
    EXPECT_EQ(*readSettingsFile(path).body, body);
}

#ifndef _WIN32
// A file of gigabytes behind a settings-file name, saved over with less address space than its
// size (Zoravel's Save and `vfdctl upload` share the path): the settings go over its start, and
// nothing reads the rest. A sparse file keeps it quick, and a child process takes the limit: on
// top of what the test program has already mapped, which is terabytes under AddressSanitizer.
TEST_F(SettingsFileTest, SavingOverAHugeFileWithLittleAddressSpaceWritesTheSettings) {
    const auto path = dir_ / "huge.vfd";
    // The file is 3 GiB in all, with a marker at 2 GiB; ftruncate gives it that length without
    // writing data, so it stays sparse.
    constexpr off_t kSize = off_t{3} << 30;
    constexpr off_t kTailAt = off_t{2} << 30;
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kSize), 0);
        ASSERT_EQ(::pwrite(fd, "tail", 4, kTailAt), 4);
        ::close(fd);
    }
    // The child ends only through _exit, with one code for each outcome, because gtest assertions
    // in the child would not reach the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        // The first field of /proc/self/statm is the process's total size in pages, and times the
        // page size that is bytes; the limit therefore sits above what the child already maps but
        // below that plus the 3 GiB file.
        std::ifstream("/proc/self/statm") >> pages;
        const auto mapped =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlim_t little = mapped + (rlim_t{3} << 29);  // 1.5 GiB more
        const rlimit limit{little, little};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            ::_exit(3);
        }
        const std::string saved = writeSettingsFile(path, sampleBody());
        const ReadResult loaded = readSettingsFile(path);
        ::_exit(!saved.empty() ? 1 : loaded.body == sampleBody() ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An end by signal is reported on its own, before the exit code is read.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not saved, 2: not read back, 3: no limit set";
    // The save must neither cut nor grow the 3 GiB file, and the marker at 2 GiB must survive.
    EXPECT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(kSize));
    std::ifstream in(path, std::ios::binary);
    std::vector<char> start(126);
    in.read(start.data(), 126);
    const auto body = sampleBody();
    EXPECT_TRUE(
        std::equal(body.begin(), body.end(), reinterpret_cast<const std::uint8_t*>(start.data())));
    std::string tail(4, '\0');
    in.seekg(kTailAt);
    in.read(tail.data(), 4);
    EXPECT_EQ(tail, "tail");
}
#endif

// A 125-byte file is refused with that count in the message; a missing path and a folder are
// refused too.
TEST_F(SettingsFileTest, ShortMissingOrFolderPathsAreErrors) {
    writeBytes(dir_ / "short.vfd", std::vector<char>(125, 0));
    EXPECT_FALSE(readSettingsFile(dir_ / "short.vfd").body);
    EXPECT_NE(readSettingsFile(dir_ / "short.vfd").error.find("125"), std::string::npos);
    EXPECT_FALSE(readSettingsFile(dir_ / "missing.vfd").body);
    EXPECT_FALSE(readSettingsFile(dir_).body);
    EXPECT_FALSE(readSettingsFile(dir_ / "missing.vfd").error.empty());
}

// parseSettingsBytes keeps the first 126 of 200 bytes and accepts exactly 126; it refuses 125
// bytes, naming 125 in the error, and it refuses none at all.
TEST(SettingsBytes, TakeTheFirst126AndNameAShortCount) {
    std::vector<std::uint8_t> bytes(200);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    const auto longer = device::parseSettingsBytes(bytes);
    ASSERT_TRUE(longer.body) << longer.error;
    EXPECT_TRUE(std::equal(longer.body->begin(), longer.body->end(), bytes.begin()));
    EXPECT_TRUE(device::parseSettingsBytes(std::span(bytes).first(126)).body);
    const auto shorter = device::parseSettingsBytes(std::span(bytes).first(125));
    EXPECT_FALSE(shorter.body);
    EXPECT_NE(shorter.error.find("125"), std::string::npos);
    EXPECT_FALSE(device::parseSettingsBytes({}).body);
}

// writeSettingsFile does not create a missing parent folder.
TEST_F(SettingsFileTest, WritingIntoAMissingFolderFails) {
    EXPECT_NE(writeSettingsFile(dir_ / "no-such-folder" / "a.vfd", sampleBody()), "");
    EXPECT_NE(writeSettingsFile(dir_, sampleBody()), "");  // a folder is not a file
}

// firstBadListByte gives the 1-based image position of a byte outside its list, or nullopt. Each
// case sets one value just past its list's last valid value: 2 after 1, 16 after 15, 10 after 9,
// and 3 after 2.
TEST(ListBytes, PositionsOutsideTheirListsAreFound) {
    device::BodyBytes ok{};
    ok[5] = 1;
    EXPECT_EQ(device::firstBadListByte(ok), std::nullopt);
    struct Case {
        int imageIndex;
        std::uint8_t value;
    };
    // The stand-by byte is let through: the display's own tool saved it unchecked.
    for (const Case c : {Case{2, 2}, Case{4, 16}, Case{6, 10}, Case{68, 3}}) {
        device::BodyBytes b = ok;
        b[static_cast<std::size_t>(c.imageIndex - 1)] = c.value;
        EXPECT_EQ(device::firstBadListByte(b), c.imageIndex);
    }
    device::BodyBytes edge = ok;  // the last position of each list is fine
    edge[1] = 1;
    edge[3] = 15;
    edge[5] = 9;
    edge[67] = 2;
    // Image byte 1 set to 200 still passes.
    edge[0] = 200;
    EXPECT_EQ(device::firstBadListByte(edge), std::nullopt);
}

}  // namespace
}  // namespace vfd::file
