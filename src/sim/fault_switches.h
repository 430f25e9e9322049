// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/faults.h"

// The virtual display's fault switches in the words of its command line ("--no-reply",
// "--pid PID:9999"), read the same way from the command line, from standard input while it runs
// headless, and from its window's menu.
namespace vfd::sim {

struct FaultSwitch {
    std::string_view name;   // "reply-delay", without the dashes
    std::string_view value;  // "MS", or empty for a switch that takes none
    std::string_view help;
};

// Every fault switch, in the order --help lists them.
const std::vector<FaultSwitch>& faultSwitches();

// Applies one switch, "--name" or "--name VALUE" (or "--name=VALUE"), to `faults`; "--clear"
// switches every fault off. Gives the reason when the line is not a switch or its value is not
// one it takes, and changes nothing then.
std::string applyFaultSwitch(std::string_view line, Faults& faults);

// The faults that are on, in the words of their switches: "--no-reply --pid PID:9999", or
// "none".
std::string faultsText(const Faults& faults);

}  // namespace vfd::sim
