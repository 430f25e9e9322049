// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "link/clock.h"
#include "link/line_settings.h"
#include "link/port_catalog.h"
#include "link/port_choice.h"
#include "link/port_names.h"
#include "link/transfer.h"
#include "support/fake_clock.h"
#include "support/fake_port.h"
#ifndef _WIN32
#include "support/pseudo_terminal.h"
#endif

namespace vfd::link {
namespace {

using testing::FakeClock;
using testing::FakePort;

// The fields are baud, parity letter, data bits and stop bits, separated by commas; spaces around
// the fields and upper-case letters are accepted.
TEST(LineSettings, ParsesTheUsualSerialForm) {
    const auto s = parseLineSettings("19200,n,8,1");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->baud, 19200);
    EXPECT_EQ(s->parity, Parity::None);
    EXPECT_EQ(s->dataBits, 8);
    EXPECT_EQ(s->stopBits, StopBits::One);

    const auto e = parseLineSettings(" 4800 , E , 7 , 1.5 ");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->parity, Parity::Even);
    EXPECT_EQ(e->dataBits, 7);
    EXPECT_EQ(e->stopBits, StopBits::OneAndHalf);

    // Odd, mark and space parity are accepted, with 5 data bits and 2 stop bits.
    for (const char* p : {"o", "m", "s"}) {
        EXPECT_TRUE(parseLineSettings(std::string("9600,") + p + ",5,2")) << p;
    }
    // These are refused: the wrong number of fields, a baud that is not a positive number, a
    // parity that is not a single known letter, 4 or 9 data bits, and 3 stop bits.
    for (const char* bad :
         {"", "9600", "9600,n,8", "9600,n,8,1,1", "fast,n,8,1", "9600,x,8,1", "9600,n,9,1",
          "9600,n,4,1", "9600,n,8,3", "9600,no,8,1", "-9600,n,8,1", "0,n,8,1"}) {
        EXPECT_FALSE(parseLineSettings(bad)) << bad;
    }
}

// A character is a start bit, the data bits, any parity bit and the stop bits, and the time is
// 1,000,000 × bits / baud, truncated: 10 × 1,000,000 / 9600 = 1041.67 gives 1041.
TEST(LineSettings, CharacterTime) {
    EXPECT_EQ(characterTimeUs(*parseLineSettings("9600,n,8,1")), 1041);    // 10 bits
    EXPECT_EQ(characterTimeUs(*parseLineSettings("9600,e,8,2")), 1250);    // 12 bits
    EXPECT_EQ(characterTimeUs(*parseLineSettings("1200,n,5,1.5")), 6250);  // 7.5 bits
}

// The name is "Com" in any case, with optional spaces around and inside it, and a number from 1 to
// 255 with no leading zeros and no trailing text.
TEST(PortNames, ComNamesAreNumbersOneTo255InAnyCase) {
    EXPECT_EQ(parseComName("Com 1"), 1);
    EXPECT_EQ(parseComName("com 3"), 3);
    EXPECT_EQ(parseComName("COM12"), 12);
    EXPECT_EQ(parseComName("  cOm  255 "), 255);
    for (const char* bad :
         {"Com 0", "Com 256", "Com", "Com x", "Com 1a", "Port 1", "/dev/ttyS0", "Com 0001", ""}) {
        EXPECT_FALSE(parseComName(bad)) << bad;
    }
}

// The result is the runtime directory's vfd-ports subfolder, or /tmp/vfd-ports-<uid> when that
// directory is null or empty.
TEST(PortNames, PortFolderFollowsTheRuntimeDirectory) {
    EXPECT_EQ(portFolderFor("/run/user/1000", 1000), "/run/user/1000/vfd-ports");
    EXPECT_EQ(portFolderFor(nullptr, 1000), "/tmp/vfd-ports-1000");
    EXPECT_EQ(portFolderFor("", 0), "/tmp/vfd-ports-0");
}

#ifndef _WIN32
// A COM<n> link that `exists` reports wins, even at Com 2, which has a fixed device. Otherwise Com
// 1–32 map to ttyS0–31, 33–64 to ttyUSB0–31 and 65–96 to ttyACM0–31, with no existence check; for
// example, Com 33 gives ttyUSB(33 − 33) = ttyUSB0.
TEST(PortNames, FolderLinksComeFirstThenFixedDevices) {
    const PortLookup lookup{"/run/ports", [](const std::string& path) {
                                return path == "/run/ports/COM2" || path == "/run/ports/COM200";
                            }};
    EXPECT_EQ(resolvePortText("Com 2", lookup), "/run/ports/COM2");
    EXPECT_EQ(resolvePortText("com 200", lookup), "/run/ports/COM200");
    EXPECT_EQ(resolvePortText("Com 1", lookup), "/dev/ttyS0");
    EXPECT_EQ(resolvePortText("Com 32", lookup), "/dev/ttyS31");
    EXPECT_EQ(resolvePortText("Com 33", lookup), "/dev/ttyUSB0");
    EXPECT_EQ(resolvePortText("Com 64", lookup), "/dev/ttyUSB31");
    EXPECT_EQ(resolvePortText("Com 65", lookup), "/dev/ttyACM0");
    EXPECT_EQ(resolvePortText("Com 96", lookup), "/dev/ttyACM31");
    // No fixed device and no link: the link that is missing, so that opening says so.
    EXPECT_EQ(resolvePortText("Com 97", lookup), "/run/ports/COM97");
    // A device path passes through as given, but a bare device name is not accepted as port text.
    EXPECT_EQ(resolvePortText("/dev/pts/7", lookup), "/dev/pts/7");
    EXPECT_FALSE(resolvePortText("ttyUSB0", lookup));
}
#endif

// Windows has no port folder.
#ifndef _WIN32
TEST(PortNames, OnlyAPortFolderOfOnesOwnIsTrusted) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("vfd-trust-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "mine");
    fs::permissions(root / "mine", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(root / "open");
    fs::permissions(root / "open", fs::perms::all, fs::perm_options::replace);
    fs::create_directory_symlink(root / "mine", root / "linked");
    // A missing folder is not distrusted; a world-writable folder is, and so is a symlink, even
    // one that points to a folder that passes.
    EXPECT_EQ(portFolderDistrust((root / "mine").string()), "");
    EXPECT_EQ(portFolderDistrust((root / "missing").string()), "");
    EXPECT_EQ(portFolderDistrust((root / "open").string()), "other users may write into it");
    EXPECT_EQ(portFolderDistrust((root / "linked").string()), "it is not a folder of its own");
    // Giving a folder to user 65534 needs root, so the other-owner case runs only as root.
    if (::geteuid() == 0) {
        fs::create_directories(root / "theirs");
        fs::permissions(root / "theirs", fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_EQ(::chown((root / "theirs").c_str(), 65534, 65534), 0);
        EXPECT_EQ(portFolderDistrust((root / "theirs").string()), "it belongs to another user");
    }

    // A link in a distrusted folder is never chosen; the fixed devices are not affected.
    PortLookup lookup{(root / "open").string(), [](const std::string&) { return true; },
                      portFolderDistrust};
    // The distrust check is the lookup's third member. With every path reported present, Com 97
    // would resolve into the open folder, so it is refused as UnsafeFolder, naming that folder.
    const auto viaFolder = choosePort("Com 97", "9600,n,8,1", lookup);
    EXPECT_FALSE(viaFolder.choice);
    EXPECT_EQ(viaFolder.failure.problem, PortProblem::UnsafeFolder);
    EXPECT_EQ(viaFolder.failure.folder, lookup.folder);
    // Com 1 maps to a fixed device, which needs neither the folder nor `exists`, so it is still
    // chosen.
    lookup.exists = [](const std::string&) { return false; };
    EXPECT_TRUE(choosePort("Com 1", "9600,n,8,1", lookup).choice);
    fs::remove_all(root);
}

// One rule for a link in the port folder, at a number with a fixed device (Com 9) and above
// them (Com 97) alike: a dead display's link is never opened, listed or given back as the port,
// and the number stands for what it would without it; every other link stands as it is.
TEST(PortNames, ALinkADeadDisplayLeftIsNeverUsedAtAnyNumber) {
    namespace fs = std::filesystem;
    using Lock = std::optional<testing::DisplayLock::State>;
    using State = testing::DisplayLock::State;
    // Each row fixes a link's target and its display lock, and expects the link's kind, what the
    // number resolves to, and whether the search marks it as a virtual display.
    struct Case {
        const char* what;
        int number;
        const char* target;  // null: a pseudo-terminal of the test's own
        Lock lock;
        PortLink kind;
        std::optional<std::string> resolved;  // "link": the link itself
        bool display;                         // listed as a virtual display
    };
    // By the table, a held lock makes a running display, a free lock a dead one (except the
    // adapter row, whose link targets /dev/ttyUSB0), and no lock a hand-made link. A dead link at
    // Com 9 falls back to /dev/ttyS8; at Com 97, above the fixed range, it falls back to nothing.
    const Case cases[] = {
        {"a dead display's at Com 9", 9, nullptr, State::Free, PortLink::DisplayEnded, "/dev/ttyS8",
         false},
        {"a dead display's at Com 97", 97, nullptr, State::Free, PortLink::DisplayEnded,
         std::nullopt, false},
        {"a running display's at Com 9", 9, nullptr, State::Held, PortLink::Display, "link", true},
        {"a running display's at Com 97", 97, nullptr, State::Held, PortLink::Display, "link",
         true},
        {"made by hand at Com 9", 9, nullptr, std::nullopt, PortLink::ByHand, "link", false},
        {"made by hand at Com 97", 97, nullptr, std::nullopt, PortLink::ByHand, "link", false},
        {"an adapter's at Com 97", 97, "/dev/ttyUSB0", State::Free, PortLink::Device, "link",
         false},
    };
    // One pseudo-terminal is the real target of every link not aimed elsewhere.
    const testing::PseudoTerminal terminal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder =
            fs::temp_directory_path() / ("vfd-stale-" + std::to_string(::getpid()));
        // The folder is rebuilt for each row, so no link or lock carries over from the previous
        // one.
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string link = (folder / ("COM" + std::to_string(c.number))).string();
        fs::create_symlink(c.target != nullptr ? c.target : terminal.device().c_str(), link);
        std::optional<testing::DisplayLock> lock;
        if (c.lock) {
            lock.emplace(folder, c.number, *c.lock);
        }
        // Only the folder's links exist; /dev/ttyS8 is not plugged in.
        const std::string prefix = folder.string() + "/";
        // Only symlinks under the folder count as existing, so the search never tries /dev/ttyS8;
        // portLinkIsLive is passed as the lookup's fourth member.
        const PortLookup lookup{folder.string(),
                                [&](const std::string& path) {
                                    std::error_code ec;
                                    return path.starts_with(prefix) &&
                                           fs::is_symlink(fs::symlink_status(path, ec));
                                },
                                {},
                                portLinkIsLive};
        const std::string label = "Com " + std::to_string(c.number);
        EXPECT_EQ(portLinkKind(link), c.kind);
        // A resolved value of "link" is replaced by this row's link path.
        const auto expected = c.resolved == "link" ? std::optional<std::string>(link) : c.resolved;
        EXPECT_EQ(resolvePortNumber(c.number, lookup), expected);
        EXPECT_EQ(resolvePortText(label, lookup), expected);

        const bool dead = c.kind == PortLink::DisplayEnded;
        EXPECT_EQ(endedDisplayLink(c.number, lookup), dead ? link : "");
        const PortChoiceResult chosen = choosePort(label, "9600,n,8,1", lookup);
        EXPECT_EQ(chosen.choice.has_value(), expected.has_value());
        // Only a dead link above the fixed range leaves no port; both choosers then fail with
        // NoSuchPort and the same detail naming the link.
        if (!expected) {
            EXPECT_EQ(chosen.failure.problem, PortProblem::NoSuchPort);
            EXPECT_EQ(chosen.failure.detail,
                      "the link " + link + " was left by a virtual display that has ended");
            EXPECT_EQ(choosePortNumber(c.number, label, "9600,n,8,1", lookup).failure.detail,
                      chosen.failure.detail);
        }

        FakeClock clock;
        FakePort port(clock);
        // The search must neither list nor open a dead link, and it opens the port once for every
        // other row.
        const PortSearch search = searchPorts(port, lookup);
        EXPECT_EQ(search.numbers(), dead ? std::vector<int>{} : std::vector<int>{c.number});
        EXPECT_EQ(port.openCount(), dead ? 0 : 1) << "a dead display's link was opened";
        if (!search.found.empty()) {
            // Only links with a held lock are marked as virtual displays.
            EXPECT_EQ(search.found.front().virtualDisplay, c.display);
        }
        // The lock is released before its folder is removed.
        lock.reset();
        fs::remove_all(folder);
    }
}

#endif

// The port search: every number that opens, and the ones another program holds, named.
TEST(PortCatalog, TheSearchFindsWhatOpensAndNamesWhatAnotherProgramHolds) {
    vfd::testing::FakeClock clock;
    vfd::testing::FakePort port(clock);
    // Com 1, 3 and 5 exist; Com 3 is refused as locked, with a message naming its holder, and Com
    // 5 merely as busy.
    const std::vector<std::string> present = {fixedDeviceName(1), fixedDeviceName(3),
                                              fixedDeviceName(5)};
    const PortLookup lookup{"", [present](const std::string& device) {
                                return std::find(present.begin(), present.end(), device) !=
                                       present.end();
                            }};
    port.refuseOpen(fixedDeviceName(3), PortError::Locked,
                    "minicom (pid 4242) is using " + fixedDeviceName(3));
    port.refuseOpen(fixedDeviceName(5), PortError::Busy, "in use");
    std::vector<std::string> facts;
    // The facts callback is asked only about the device that opened, which is Com 1.
    const PortSearch search = searchPorts(port, lookup, [&](const std::string& device) {
        facts.push_back(device);
        return std::optional<AdapterFacts>(AdapterFacts{"16550A UART", "", ""});
    });
    EXPECT_EQ(search.numbers(), std::vector<int>{1});
    EXPECT_EQ(search.found.front().facts.description, "16550A UART");
    EXPECT_EQ(facts, std::vector<std::string>{fixedDeviceName(1)});
    // A Locked refusal lands in inUse with its message, while the Busy Com 5 appears in neither
    // list.
    ASSERT_EQ(search.inUse.size(), 1u);
    EXPECT_EQ(search.inUse.front().number, 3);
    EXPECT_EQ(searchSummary(search), "Found: Com 1; in use: Com 3 (minicom (pid 4242) is using " +
                                         fixedDeviceName(3) + ")");
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(searchSummary(PortSearch{}), "No port could be opened");
    // comName gives the capitalized label, and portListEntry gives the lower-case one.
    EXPECT_EQ(comName(12), "Com 12");
    EXPECT_EQ(portListEntry(12), "com 12");
}

// An event set for 300 ms must run inside a 1000 ms delay, which may overshoot by less than 100
// ms; at least two event runs must happen.
TEST(DelayMs, WaitsAtLeastTheTimeAndRunsEvents) {
    FakeClock clock;
    int clicks = 0;
    clock.after(300, [&] { ++clicks; });
    const auto before = clock.elapsed();
    delayMs(clock, 1000);
    EXPECT_GE(clock.elapsed() - before, 1000);
    EXPECT_LT(clock.elapsed() - before, 1100);
    EXPECT_EQ(clicks, 1);  // a click during the delay ran inside it
    EXPECT_GE(clock.eventRuns(), 2);
}

TEST(DelayMs, SurvivesTheSignBoundaryAndTheWrap) {
    // The starts lie just below the signed 32-bit boundary and the unsigned wrap: 0xFFFFFF00 +
    // 1000 wraps to 744, yet the delay must still last 1000 to 1099 ms.
    for (const std::uint32_t start : {0x7FFFFF00u, 0xFFFFFF00u, 0xFFFFFFFFu, 0u}) {
        FakeClock clock(start);
        delayMs(clock, 1000);
        EXPECT_GE(clock.elapsed(), 1000) << start;
        EXPECT_LT(clock.elapsed(), 1100) << start;
    }
}

// A zero delay still runs events exactly once.
TEST(DelayMs, ZeroStillLetsEventsRun) {
    FakeClock clock;
    delayMs(clock, 0);
    EXPECT_EQ(clock.eventRuns(), 1);
}

// Each of the 256 values goes out unchanged as its own one-byte write.
TEST(SendByte, SendsExactlyTheByteForEveryValue) {
    FakeClock clock;
    FakePort port(clock);
    ASSERT_EQ(port.open(), PortError::None);
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(sendByte(port, clock, static_cast<std::uint8_t>(v)), LineStatus::Ok);
    }
    ASSERT_EQ(port.writtenData().size(), 256u);
    ASSERT_EQ(port.writtenBlocks().size(), 256u);  // one write per byte
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(port.writtenData()[static_cast<std::size_t>(v)], v);
    }
}

// A line hung up before any byte is written is Lost; output that never drains is Stuck, reported
// within the drain limit plus 10 ms.
TEST(SendByte, ReportsALostOrStuckLineInsteadOfHanging) {
    FakeClock clock;
    FakePort lost(clock);
    lost.open();
    lost.hangUpAfterWritten(0);
    EXPECT_EQ(sendByte(lost, clock, 0x41), LineStatus::Lost);

    FakePort stuck(clock);
    stuck.open();
    stuck.setOutputStuck(true);
    const auto before = clock.elapsed();
    EXPECT_EQ(sendByte(stuck, clock, 0x41), LineStatus::Stuck);
    EXPECT_LE(clock.elapsed() - before, kDrainLimitMs + 10);
}

// At 1 ms per byte, 3000 bytes take at least 3000 ms, which is longer than the drain limit; the
// queue shrinks every millisecond, though, so the send completes with nothing left to write.
TEST(WriteBlock, ALongBlockOnASlowLineIsNotTakenForAStuckOne) {
    FakeClock clock;
    FakePort port(clock);
    port.open();
    port.setMsPerByte(1);  // about 9600 baud
    const std::vector<std::uint8_t> text(3000, 0x41);
    EXPECT_EQ(writeBlock(port, clock, text), LineStatus::Ok);
    EXPECT_GE(clock.elapsed(), 3000);
    EXPECT_EQ(port.bytesToWrite(), 0);
}

// The ports' own closes watch the computer's tick, which wraps to 0 after 49 days: a queue that
// moves across the wrap is moving, and one that stands still across it is stuck after the limit.
TEST(DrainWatch, CountsTheLimitFromTheLastTimeTheQueueGotShorterAcrossTheTickWrap) {
    using State = DrainWatch::State;
    // look(queue length, now) counts the limit from the last time the queue got shorter. The drop
    // to 4 at 1900 moves that mark, so 3900 is still Moving and 3901 is Stuck, which makes
    // kDrainLimitMs 2000; with the second start, 0xFFFFFC00 + 1900 crosses the wrap.
    for (const std::uint32_t start : {0u, 0xFFFFFC00u}) {
        SCOPED_TRACE(start);
        DrainWatch moving;
        EXPECT_EQ(moving.look(5, start), State::Moving);
        EXPECT_EQ(moving.look(4, start + 1900), State::Moving);
        EXPECT_EQ(moving.look(4, start + 3900), State::Moving);
        EXPECT_EQ(moving.look(4, start + 3901), State::Stuck);
        EXPECT_EQ(moving.look(0, start + 3902), State::Empty);

        // A queue that grows never moves the mark, so it is Stuck one ms past the limit, counted
        // from the first look.
        DrainWatch still;
        EXPECT_EQ(still.look(5, start), State::Moving);
        EXPECT_EQ(still.look(6, start + kDrainLimitMs), State::Moving);  // more is not less
        EXPECT_EQ(still.look(6, start + kDrainLimitMs + 1), State::Stuck);
    }
}

// A reply at exactly the 2000 ms limit counts, and one at 2002 ms does not; a timeout still
// reports Ok, with 0 bytes, within 2002 ms.
TEST(WaitForBytes, StopsAtTheCountOrJustAfterTheLimit) {
    struct Case {
        int replyAfterMs;
        int expectAvailable;
    };
    for (const Case c : {Case{0, 1}, Case{1900, 1}, Case{2000, 1}, Case{2002, 0}, Case{2100, 0}}) {
        FakeClock clock;
        FakePort port(clock);
        port.open();
        port.feedAfter(c.replyAfterMs, {0x8A});
        const auto before = clock.elapsed();
        const WaitResult r = waitForBytes(port, clock, 1, 2000);
        EXPECT_EQ(r.available, c.expectAvailable) << c.replyAfterMs;
        EXPECT_EQ(r.status, LineStatus::Ok);
        if (c.expectAvailable == 0) {
            EXPECT_LE(clock.elapsed() - before, 2002);
        }
    }
}

// The 60 bytes at 10 ms are not enough for 127; the 67 more at 500 ms make 60 + 67 = 127, so the
// wait returns at exactly 500 ms.
TEST(WaitForBytes, WaitsForTheWholeCountNotTheFirstByte) {
    FakeClock clock;
    FakePort port(clock);
    port.open();
    port.feedAfter(10, std::vector<std::uint8_t>(60, 1));
    port.feedAfter(500, std::vector<std::uint8_t>(67, 2));
    const WaitResult r = waitForBytes(port, clock, 127, 3000);
    EXPECT_EQ(r.available, 127);
    EXPECT_EQ(clock.elapsed(), 500);
}

// A hung-up port ends the wait as Lost before any time passes.
TEST(WaitForBytes, EndsAtOnceWhenTheLineIsLost) {
    FakeClock clock;
    FakePort port(clock);
    port.open();
    port.injectError(PortError::HungUp);
    const WaitResult r = waitForBytes(port, clock, 1, 2000);
    EXPECT_EQ(r.status, LineStatus::Lost);
    EXPECT_EQ(clock.elapsed(), 0);
}

}  // namespace
}  // namespace vfd::link
