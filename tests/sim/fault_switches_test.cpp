// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/fault_switches.h"

#include <gtest/gtest.h>

namespace vfd::sim {
namespace {

// Each line is one switch as typed; leading spaces and a trailing carriage return are taken, and a
// value may follow a space or "=".
TEST(FaultSwitches, ReadAsTheCommandLineWritesThem) {
    struct Case {
        const char* line;
        Faults want;
    };
    // Dark dots are given from 1 and kept from 0 (3,21 becomes 2,20); hex serial bytes keep an
    // embedded NUL because the string is built with its length.
    const Case cases[] = {
        {"--no-reply", {.noReply = true}},
        {"  --reply-delay 2500\r", {.replyDelayMs = 2500}},
        {"--reply-delay=40", {.replyDelayMs = 40}},
        {"--pid PID:9999", {.pid = "PID:9999"}},
        {"--serial-hex 56 44 00 0D", {.serial = std::string("VD\0\r", 4)}},
        {"--faults-only-on serial", {.only = ReplyKind::Serial}},
        {"--dark-dots 3,21", {.darkCells = {2, 20}}},
        {"--hang-up-in-reply", {.hangUpInReply = true}},
        {"--first-try-only", {.firstTryOnly = true}},
        {"--hang-up-after 0", {.hangUpAfter = 0}},
    };
    for (const Case& c : cases) {
        Faults faults;
        EXPECT_EQ(applyFaultSwitch(c.line, faults), "") << c.line;
        EXPECT_EQ(faults, c.want) << c.line;
        // What is said to be on reads back as the same faults.
        Faults again;
        // faultsText joins switches as "--a --b"; the loop cuts at each " --" and feeds every
        // piece, then the last, into a fresh Faults that must come out equal.
        std::string text = faultsText(faults);
        for (std::size_t at = text.find(" --"); at != std::string::npos; at = text.find(" --")) {
            EXPECT_EQ(applyFaultSwitch(text.substr(0, at), again), "") << text;
            text.erase(0, at + 1);
        }
        EXPECT_EQ(applyFaultSwitch(text, again), "") << text;
        EXPECT_EQ(again, faults) << c.line;
    }
}

TEST(FaultSwitches, AddUpUntilClearedAndRefuseWhatTheyDoNotTake) {
    Faults faults;
    ASSERT_EQ(applyFaultSwitch("--no-reply", faults), "");
    ASSERT_EQ(applyFaultSwitch("--pid PID:9999", faults), "");
    EXPECT_EQ(faultsText(faults), "--no-reply --pid PID:9999");

    // A refused switch must leave the faults exactly as they were.
    const Faults before = faults;
    // Refused: no dashes, a missing value, a delay of 600001, an unknown value or kind, dot 41
    // where 21 is taken, a lone hex digit and an unknown switch.
    for (const char* wrong : {"no-reply", "--reply-delay", "--reply-delay 600001", "--garble on",
                              "--faults-only-on display", "--dark-dots 41", "--dark-dots",
                              "--serial-hex 5", "--pid", "--reboot"}) {
        EXPECT_NE(applyFaultSwitch(wrong, faults), "") << wrong;
        EXPECT_EQ(faults, before) << wrong;
    }
    // --clear resets every fault, and faultsText then says "none".
    EXPECT_EQ(applyFaultSwitch("--clear", faults), "");
    EXPECT_EQ(faults, Faults{});
    EXPECT_EQ(faultsText(faults), "none");
}

}  // namespace
}  // namespace vfd::sim
