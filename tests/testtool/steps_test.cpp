// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>

#include "device/protocol.h"
#include "support/devices.h"
#include "support/fake_clock.h"
#include "support/fake_port.h"
#include "support/recording_operator.h"
#include "testtool/free_text.h"
#include "testtool/identity.h"
#include "testtool/image_download.h"
#include "testtool/range_send.h"

namespace vfd::testtool {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::FakeClock;
using testing::FakePort;
using testing::RecordingOperator;

// Turns text into its bytes, one per char, so scripted replies and expected writes can be written
// as strings; "PID:3524" gives eight bytes.
Bytes bytes(std::string_view text) {
    return {text.begin(), text.end()};
}
// Takes the left vector by value and appends to it; kQuery + kQuery yields the six bytes of two
// queries in order.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Bytes kQuery = {0x1D, 0x49, 0x02};
const Bytes kReset = {0x1B, 0x40};

// A test tool's line to a scripted display.
struct Rig {
    FakeClock clock;
    FakePort port{clock};
    SerialLine line{
        port, clock,   link::PortLookup{"/ports", [](const std::string&) { return false; }},
        1,    "com 1", "9600,n,8,1",
        {}};

    // Answers each identity query with the next of `answers` ("" for silence).
    void answerIdentity(std::vector<std::string> answers, int delayMs = 50) {
        // The answers sit behind a shared_ptr because the responder lambda is stored and copied by
        // the port; every copy consumes the same list, so the second query gets the second answer.
        auto left = std::make_shared<std::vector<std::string>>(std::move(answers));
        port.setResponder([left, delayMs](FakePort& p, std::span<const std::uint8_t> b) {
            // Writes other than exactly the query bytes, and queries after the list runs out, get
            // no reply.
            if (Bytes(b.begin(), b.end()) == kQuery && !left->empty()) {
                // An empty string stands for silence: it is consumed without feeding anything, so
                // that attempt has to time out.
                if (!left->front().empty()) {
                    p.feedAfter(delayMs, bytes(left->front()));
                }
                left->erase(left->begin());
            }
        });
    }
    // Answers the fourth byte of the serial-number query with `reply`, in two parts.
    void answerSerial(Bytes reply) {
        port.setResponder([reply](FakePort& p, std::span<const std::uint8_t>) {
            // The responder runs after each write and replies once four bytes in total have gone
            // out, which is the whole serial query; the first byte arrives at 100 ms and the rest
            // at 400 ms, so the reader must gather a split answer.
            if (p.writtenData().size() == 4 && !reply.empty()) {
                p.feedAfter(100, Bytes(reply.begin(), reply.begin() + 1));
                p.feedAfter(400, Bytes(reply.begin() + 1, reply.end()));
            }
        });
    }
    // Write times are kept per byte written, read from the fake clock; at() throws if fewer bytes
    // were written than the index asks for.
    int writeTime(std::size_t index) const { return static_cast<int>(port.writeTimes().at(index)); }
};

// ---- identity ----

TEST(Identity, PassesWithTwoRightAnswersAndShowsIt) {
    Rig r;
    r.answerIdentity({"PID:3524", "PID:3524"});
    const IdentityResult result = checkIdentity(r.line);
    EXPECT_EQ(result.outcome, IdentityOutcome::Passed);
    EXPECT_EQ(result.answers.size(), 2u);
    EXPECT_EQ(result.wrongAnswer(), nullptr);
    // Two queries, a reset, four cursor bytes, the identity preceded by twelve spaces (twenty
    // characters in all), and a closing reset.
    const Bytes expected = kQuery + kQuery + kReset + Bytes{0x1F, 0x24, 0x01, 0x02} +
                           bytes("            PID:3524") + kReset;
    EXPECT_EQ(r.port.writtenData(), expected);
    EXPECT_FALSE(r.port.isOpen());
    EXPECT_EQ(r.port.openedName(), testing::deviceOf(1));
    // 300 ms between the attempts, and the identity stays on the glass 300 ms before the reset.
    EXPECT_GE(r.writeTime(3) - r.writeTime(2), 300);
    // size-3 is the last character of the identity text and size-2 the first byte of the final
    // reset, so this measures how long the text stays before the reset.
    EXPECT_GE(r.writeTime(expected.size() - 2) - r.writeTime(expected.size() - 3), 300);
    // The queries, resets and pass text are single blocks; the cursor bytes go one at a time.
    EXPECT_EQ(r.port.writtenBlocks().size(), 2u + 1u + 4u + 1u + 1u);
}

// Each case runs a fresh rig with a pair of answers; the display must end with a reset and "PID
// error!", and the detail must describe the first wrong answer.
TEST(Identity, FailuresShowTheErrorOnTheDisplayAndSayWhatCame) {
    struct Case {
        const char* what;
        std::vector<std::string> answers;
        std::string seen;  // how the first wrong answer is told beneath the verdict
    };
    const std::string check =
        ". Check that it is switched on and connected, and that its line "
        "speed matches the Baud Rate (9600,n,8,1).";
    // Builds the detail expected when bytes came back but did not match; the answer is quoted as
    // received.
    auto instead = [](const std::string& answered) {
        return "The display on com 1 answered \"" + answered +
               "\" where \"PID:3524\" is due: it is not a display this test is for, or the line "
               "speed does not match the Baud Rate (9600,n,8,1).";
    };
    // A bad second answer fails even after a good first one; seven bytes count as a short reply,
    // nine bytes as a wrong one, and a control byte is shown escaped as \x1B.
    const Case cases[] = {
        {"second answer differs", {"PID:3524", "PID:3525"}, instead("PID:3525")},
        {"first answer differs", {"pid:3524", "PID:3524"}, instead("pid:3524")},
        {"seven bytes",
         {"PID:352", "PID:352"},
         "com 1 opened, but the display answered only 7 of 8 bytes within 3 seconds" + check},
        {"nine bytes", {"PID:35240", "PID:3524"}, instead("PID:35240")},
        {"a control byte", {std::string("PID:352\x1b", 8), "PID:3524"}, instead("PID:352\\x1B")},
        {"no answer",
         {"", ""},
         "com 1 opened, but the display sent nothing within 3 seconds" + check},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.answerIdentity(c.answers);
        const IdentityResult result = checkIdentity(r.line);
        EXPECT_EQ(result.outcome, IdentityOutcome::WrongIdentity);
        const Bytes& w = r.port.writtenData();
        const Bytes tail = kReset + bytes("PID error!");
        ASSERT_GE(w.size(), tail.size());
        // Compares only the last bytes written, so whatever preceded the error text does not
        // matter.
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), w.end() - static_cast<long>(tail.size())));
        ASSERT_NE(result.wrongAnswer(), nullptr);
        const ui::Words words = ui::identityWords(*result.wrongAnswer(), namesOf(r.line));
        EXPECT_EQ(words.text, "VFD PID is Error.");
        EXPECT_EQ(words.detail, c.seen);
        // The display keeps saying so while the operator reads; the caller closes the port.
        EXPECT_TRUE(r.port.isOpen());
        // Upper bound on time: two waits of just over three seconds, the 300 ms pause, and 10 ms
        // of slack; more waiting or an extra retry fails the test.
        EXPECT_LE(r.clock.elapsed(), 2 * 3001 + 300 + 10);
    }
}

TEST(Identity, APortThatWillNotOpenIsNamed) {
    Rig r;
    // With the open failing as busy, the message names the port by its label and by its device
    // path, and nothing is written.
    r.port.setOpenResult(link::PortError::Busy);
    const IdentityResult result = checkIdentity(r.line);
    EXPECT_EQ(result.outcome, IdentityOutcome::PortFailed);
    EXPECT_EQ(wordsFor(result.line, r.line).text,
              "com 1 can't be opened: another program is using it (" + testing::deviceOf(1) + ").");
    EXPECT_TRUE(r.port.writtenData().empty());
}

// ---- serial number ----

TEST(SerialNumber, EightCharactersAreReadAndKeptWithWhatFollowed) {
    Rig r;
    // Eight characters followed by a zero byte and a carriage return; the number keeps the eight,
    // while answer.raw keeps all ten bytes.
    r.answerSerial(bytes("12345678") + Bytes{0x00, 0x0D});
    const SerialResult result = readSerialNumber(r.line);
    EXPECT_EQ(result.outcome, SerialOutcome::Read);
    EXPECT_EQ(result.number, "12345678");
    // The four query bytes are written one block each, as the next check confirms.
    EXPECT_EQ(r.port.writtenData(), (Bytes{0x1D, 0x49, 0x06, 0x01}));
    EXPECT_EQ(r.port.writtenBlocks().size(), 4u);
    EXPECT_EQ(result.answer.raw, (bytes("12345678") + Bytes{0x00, 0x0D}));
    // The words put a carriage return between the label and the number; the port is then left
    // open.
    EXPECT_EQ(ui::serialWords(result.answer, namesOf(r.line)).text, "S/N:\r12345678");
    EXPECT_TRUE(r.port.isOpen());
}

TEST(SerialNumber, NoAnswerOrAShortAnswerIsNoNumber) {
    const std::string check =
        ". Check that it is switched on and connected, and that its line "
        "speed matches the Baud Rate (9600,n,8,1).";
    // An empty reply is reported against a two-second wait; a five-byte reply is reported against
    // three seconds, with the count of bytes that came.
    const std::pair<Bytes, std::string> cases[] = {
        {Bytes{}, "com 1 opened, but the display sent nothing within 2 seconds" + check},
        {bytes("12345"),
         "com 1 opened, but the display answered only 5 of 8 bytes within 3 seconds" + check},
    };
    for (const auto& [reply, seen] : cases) {
        Rig r;
        r.answerSerial(reply);
        const SerialResult result = readSerialNumber(r.line);
        EXPECT_EQ(result.outcome, SerialOutcome::NoNumber);
        const ui::Words words = ui::serialWords(result.answer, namesOf(r.line));
        EXPECT_EQ(words.text, "NO S/N");
        EXPECT_EQ(words.detail, seen);
    }
}

// ---- range files ----

class RangeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own folder, named by process id and test name, so parallel runs and
        // tests share no files; TearDown removes it all.
        root_ = fs::temp_directory_path() /
                ("vfd-range-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root_ / "work");
        fs::create_directories(root_ / "program");
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const fs::path& p, const Bytes& b) {
        // Opening without append truncates, so a loop can rewrite the same file each round.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // Search order used by these tests: working folder first, then the program's folder.
    std::vector<fs::path> folders() const { return {root_ / "work", root_ / "program"}; }
    // Fills n bytes with 0x80, 0x81 and so on, so any cut or shift shows in a comparison; n = 3
    // gives 80 81 82.
    static Bytes counting(int n) {
        Bytes b(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x80 + i);
        }
        return b;
    }
    fs::path root_;
};

TEST_F(RangeFiles, ShortFilesArePaddedLongOnesCutAt48) {
    struct Case {
        int length;
        int sentFromFile;
    };
    // Each case pairs a file length with how many of its bytes reach the port: 40 is sent whole,
    // and 51 and 80 are cut to 48.
    for (const Case c : {Case{40, 40}, Case{48, 48}, Case{51, 48}, Case{80, 48}}) {
        write(root_ / "work" / "A0-BF", counting(c.length));
        const auto load = loadRangeFile("A0-BF", folders());
        ASSERT_TRUE(load.bytes) << load.problem;
        Rig r;
        EXPECT_TRUE(sendRange(r.line, *load.bytes).done());
        Bytes expected = counting(c.sentFromFile);
        // resize pads a short expectation with zeros up to 48; for 40 bytes that adds eight zeros.
        expected.resize(48, 0);
        EXPECT_EQ(r.port.writtenData(), expected) << c.length;
        // Each of the 48 bytes goes out in its own write, and the port is closed after the send.
        EXPECT_EQ(r.port.writtenBlocks().size(), 48u);
        EXPECT_FALSE(r.port.isOpen());
    }
}

TEST_F(RangeFiles, TheWorkingFolderComesFirstThenBesideTheProgram) {
    // With only the program's copy present it is chosen; once a working copy is added it wins,
    // seen by its first byte being 2.
    write(root_ / "program" / "80-9F", Bytes{1});
    EXPECT_EQ(loadRangeFile("80-9F", folders()).path, root_ / "program" / "80-9F");
    write(root_ / "work" / "80-9F", Bytes{2});
    EXPECT_EQ((*loadRangeFile("80-9F", folders()).bytes)[0], 2);
}

TEST_F(RangeFiles, AnInstalledToolFindsThemInTheDataFolderBesideItsProgramFolder) {
    // <prefix>/bin/tymbrik with the files in <prefix>/share/vfd-tools/ranges, for any prefix.
    const fs::path bin = root_ / "prefix" / "bin";
    const fs::path data = root_ / "prefix" / "share" / "vfd-tools" / "ranges";
    fs::create_directories(bin);
    fs::create_directories(data);
    // Three folders in order: working, the program's folder, and share/vfd-tools/ranges beside
    // that folder's parent.
    const auto folders = rangeFolders(root_ / "work", bin);
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], root_ / "work");
    EXPECT_EQ(folders[1], bin);
    EXPECT_EQ(folders[2], data);

    // Copies are added one at a time to show precedence: data is found when alone, then bin beats
    // data, then work beats both.
    write(data / "C0-DF", Bytes{3});
    EXPECT_EQ(loadRangeFile("C0-DF", folders).path, data / "C0-DF");
    // The working folder and the program's own folder still come first.
    write(bin / "C0-DF", Bytes{4});
    EXPECT_EQ(loadRangeFile("C0-DF", folders).path, bin / "C0-DF");
    write(root_ / "work" / "C0-DF", Bytes{5});
    EXPECT_EQ((*loadRangeFile("C0-DF", folders).bytes)[0], 5);
}

TEST_F(RangeFiles, AMissingFileIsNamedAndNotCreated) {
    // A missing name yields no bytes, a problem text that quotes the name, and no file on disk.
    const auto load = loadRangeFile("E0-FF", folders());
    EXPECT_FALSE(load.bytes);
    EXPECT_NE(load.problem.find("\"E0-FF\""), std::string::npos);
    EXPECT_FALSE(fs::exists(root_ / "work" / "E0-FF"));
}

TEST(RangeSend, TwicePressedOpensAndClosesEachTime) {
    Rig r;
    // The same 48 'A' bytes sent twice make 96 bytes, and each send opens and closes the port
    // once.
    RangeBytes b{};
    b.fill(0x41);
    EXPECT_TRUE(sendRange(r.line, b).done());
    EXPECT_TRUE(sendRange(r.line, b).done());
    EXPECT_EQ(r.port.writtenData().size(), 96u);
    EXPECT_EQ(r.port.openCount(), 2);
    EXPECT_EQ(r.port.closeCount(), 2);
}

TEST(RangeSend, AHangUpDuringTheRangeIsToldOnceWithThePortClosed) {
    Rig r;
    // The fake port hangs up after ten bytes; the send stops there, reports LineLost with words
    // starting with the lost-connection message, and leaves the port closed.
    r.port.hangUpAfterWritten(10);
    RangeBytes b{};
    const LineResult result = sendRange(r.line, b);
    EXPECT_EQ(result.outcome, LineOutcome::LineLost);
    const std::string problem = wordsFor(result, r.line).text;
    EXPECT_EQ(problem.rfind("The connection on com 1 was lost", 0), 0u) << problem;
    EXPECT_EQ(r.port.writtenData().size(), 10u);
    EXPECT_FALSE(r.port.isOpen());
}

// ---- free text ----

TEST(DisplayText, FirstUseInitialisesTheDisplayLaterOnesOnlyAppend) {
    Rig r;
    // resetPending belongs to the caller and carries across calls: the first call sends the reset
    // and clears it, later calls just append text.
    bool resetPending = true;
    EXPECT_TRUE(displayText(r.line, resetPending, bytes("ABC")).done());
    EXPECT_FALSE(resetPending);
    EXPECT_TRUE(displayText(r.line, resetPending, bytes("DE")).done());
    EXPECT_EQ(r.port.writtenData(), kReset + bytes("ABCDE"));
    EXPECT_EQ(r.port.writtenBlocks(), (std::vector<Bytes>{kReset, bytes("ABC"), bytes("DE")}));
    // Index 1 is the second reset byte and index 2 is 'A', so at least 200 ms separate the reset
    // from the text.
    EXPECT_GE(r.writeTime(2) - r.writeTime(1), 200);
    // A closed port is opened for the text and closed again.
    EXPECT_EQ(r.port.openCount(), 2);
    EXPECT_FALSE(r.port.isOpen());
}

TEST(DisplayText, AnOpenPortIsUsedAsItIsAndAnEmptyTextSendsNothing) {
    Rig r;
    // Opens the port beforehand; the assertion expects openIfClosed to return false here.
    ASSERT_FALSE(openIfClosed(r.line));
    bool resetPending = true;
    // With an empty text only the pending reset goes out, and the already open port is neither
    // reopened nor closed.
    EXPECT_TRUE(displayText(r.line, resetPending, {}).done());
    EXPECT_EQ(r.port.writtenData(), kReset);
    EXPECT_TRUE(r.port.isOpen());
    EXPECT_EQ(r.port.openCount(), 1);
}

TEST(DisplayText, BadLineParametersAreExplained) {
    Rig r;
    // An empty settings text fails before any open, and resetPending stays set so a later try
    // still sends the reset.
    r.line.settingsText = "";
    bool resetPending = true;
    const LineResult result = displayText(r.line, resetPending, bytes("A"));
    EXPECT_EQ(result.outcome, LineOutcome::PortFailed);
    EXPECT_NE(wordsFor(result, r.line).text.find("line parameters"), std::string::npos);
    EXPECT_TRUE(resetPending);
    EXPECT_EQ(r.port.openCount(), 0);
}

// ---- image download ----

TEST(ImageDownload, ExtraByteAfterTheBodyIsReadAndIgnored) {
    Rig r;
    const auto stamp = device::dateStamp({2026, 12, 6});
    // After ten bytes the device replies 0x8A within 5 ms; once all 137 are written, a stray 0x42
    // is put straight into the receive buffer, and the download must still count as sent with no
    // words.
    r.port.setResponder([](FakePort& p, std::span<const std::uint8_t>) {
        if (p.writtenData().size() == 10) {
            p.feedAfter(5, {0x8A});
        }
        if (p.writtenData().size() == 137) {
            p.feedReceived({0x42});
        }
    });
    device::BodyBytes body{};
    // Sets one body byte to 0x7E, which the test expects as the final byte written.
    body[125] = 0x7E;
    const ImageDownloadResult result = downloadImage(r.line, stamp, body);
    EXPECT_TRUE(result.sent());
    EXPECT_TRUE(wordsFor(result, r.line).empty());
    EXPECT_EQ(r.port.writtenData().size(), 137u);
    EXPECT_EQ(r.port.writtenData().back(), 0x7E);
    EXPECT_FALSE(r.port.isOpen());
}

TEST(ImageDownload, AnOpenPortIsNotReopenedOrSetAgain) {
    Rig r;
    ASSERT_FALSE(openIfClosed(r.line));
    r.line.settingsText = "19200,n,8,1";  // would change the port if it were set again
    r.port.setResponder([](FakePort& p, std::span<const std::uint8_t>) {
        if (p.writtenData().size() == 10) {
            p.feedAfter(5, {0x8A});
        }
    });
    EXPECT_TRUE(
        downloadImage(r.line, device::dateStamp({2026, 12, 6}), device::BodyBytes{}).sent());
    EXPECT_EQ(r.port.openCount(), 1);
    // The port keeps the 9600 baud it was opened with, despite the changed settings text.
    EXPECT_EQ(r.port.openedSettings().baud, 9600);
}

TEST(ImageDownload, FailuresUseTheConfigurationToolsWords) {
    // With no responder nothing answers, giving the download-failure words; in the second rig a
    // reply of 0x8B where 0x8A is expected gives the check-error words, and the port ends up
    // closed.
    Rig silent;
    const auto unanswered = downloadImage(silent.line, device::dateStamp({2026, 12, 6}), {});
    EXPECT_FALSE(unanswered.sent());
    EXPECT_EQ(wordsFor(unanswered, silent.line).text, "Download Fail ! Please retry again !");
    Rig wrong;
    wrong.port.setResponder([](FakePort& p, std::span<const std::uint8_t>) {
        if (p.writtenData().size() == 10) {
            p.feedAfter(5, {0x8B});
        }
    });
    const auto refused = downloadImage(wrong.line, device::dateStamp({2026, 12, 6}), {});
    EXPECT_FALSE(refused.sent());
    EXPECT_EQ(wordsFor(refused, wrong.line).text, "IRC check error ! Please retry again !");
    EXPECT_FALSE(wrong.port.isOpen());
}

}  // namespace
}  // namespace vfd::testtool
