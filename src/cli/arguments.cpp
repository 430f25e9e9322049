// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/arguments.h"

#include <algorithm>
#include <array>

#include "cli/settings_edit.h"
#include "link/line_settings.h"

namespace vfd::cli {

namespace {

// One row per command: minArguments and maxArguments bound the positional arguments after the
// command name, options lists the option names (without dashes) the command accepts, and usage and
// summary feed both commandsHelp and the usage line of a refusal.
struct CommandInfo {
    Command command;
    std::string_view name;
    int minArguments;
    int maxArguments;
    std::vector<std::string_view> options;  // besides --json, which every command takes
    std::string_view usage;
    std::string_view summary;
};

// The table is a function-local static, built on the first call, so the pointers findCommand hands
// out stay valid for the rest of the program; its row order is the order commandsHelp prints.
const std::array<CommandInfo, 9>& commands() {
    static const std::array<CommandInfo, 9> table = {{
        {Command::Ports,
         "ports",
         0,
         0,
         {},
         "ports",
         "the ports that open: Com n, device, description, serial number"},
        {Command::Download,
         "download",
         1,
         1,
         {"port", "line", "verify"},
         "download FILE.vfd --port PORT [--port PORT ...] [--verify]",
         "download a settings file into each display in turn; --verify reads each back and "
         "compares"},
        {Command::Upload,
         "upload",
         1,
         1,
         {"port", "line"},
         "upload OUT.vfd --port PORT",
         "read a display's settings back into a settings file"},
        {Command::Identify,
         "identify",
         0,
         0,
         {"port", "line"},
         "identify --port PORT",
         "ask the display for its identity (PID:3524)"},
        {Command::Serial,
         "serial",
         0,
         0,
         {"port", "line"},
         "serial --port PORT",
         "ask the display for its serial number"},
        {Command::Text,
         "text",
         1,
         2,
         {"port", "line", "emulation", "charset"},
         "text --port PORT [--emulation NAME] [--charset SET] LINE1 [LINE2]",
         "show one or two lines of text on the display, in its own command set (asked first)"},
        {Command::Show,
         "show",
         1,
         1,
         {},
         "show FILE.vfd",
         "every setting of a settings file, as the configuration window shows it"},
        {Command::Make,
         "make",
         0,
         0,
         {"from", "set", "message1", "message2", "message1-hex", "message2-hex", "udc", "output"},
         "make [--from FILE.vfd] [--set KEY=VALUE ...] [--message1 TEXT] ... -o OUT.vfd",
         "write a settings file from the defaults or another file"},
        {Command::Diff,
         "diff",
         1,
         2,
         {"port", "line"},
         "diff FILE.vfd --port PORT | diff FILE.vfd OTHER.vfd",
         "the settings that differ, by caption with both values; exit 1 when some do"},
    }};
    return table;
}

// Exact, case-sensitive match on the command word; nullptr for an unknown word, which
// checkArguments turns into a refusal.
const CommandInfo* findCommand(std::string_view name) {
    for (const auto& c : commands()) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

// Linear search of the row's option list; json and trace are not listed here, so the caller lets
// them through separately.
bool takes(const CommandInfo& info, std::string_view option) {
    return std::find(info.options.begin(), info.options.end(), option) != info.options.end();
}

}  // namespace

// Gives an empty view for a command with no row in the table.
std::string_view commandName(Command command) {
    for (const auto& c : commands()) {
        if (c.command == command) {
            return c.name;
        }
    }
    return {};
}

// Two lines per command: the usage indented by two spaces, then the summary indented by six.
std::string commandsHelp() {
    std::string out;
    for (const auto& c : commands()) {
        out += "  " + std::string(c.usage) + "\n      " + std::string(c.summary) + "\n";
    }
    return out;
}

// Checks run in a fixed order: command word, options, argument count, port rules, then per-command
// rules. The first failure wins, and invocation is set only when every check passes.
CheckedArguments checkArguments(const Arguments& a) {
    CheckedArguments result;
    // Returns a copy of result, so the usage line set once the command is known goes out with the
    // error.
    auto refuse = [&](std::string error) {
        result.error = std::move(error);
        return result;
    };
    if (a.positional.empty()) {
        return refuse("no command given; vfdctl --help lists them");
    }
    const CommandInfo* info = findCommand(a.positional.front());
    if (info == nullptr) {
        return refuse("\"" + a.positional.front() +
                      "\" is not a command; vfdctl --help lists them");
    }
    const std::string name(info->name);
    result.usage = "Usage: vfdctl " + std::string(info->usage);
    // Options are checked before argument counts, so an option the command does not take is
    // reported even when the count is also wrong.
    for (const std::string& option : a.given) {
        // --json and --trace are the program's own, whatever the command.
        if (option != "json" && option != "trace" && !takes(*info, option)) {
            return refuse(std::string(name).append(" does not take --").append(option));
        }
    }
    // The count leaves out the command word: "diff a.vfd b.vfd" gives 2.
    const int count = static_cast<int>(a.positional.size()) - 1;
    if (count > info->maxArguments) {
        // The index is the first argument past the allowed ones: for "upload a b", maxArguments is
        // 1, so positional[2], "b", is named.
        return refuse("unexpected argument \"" +
                      a.positional[static_cast<std::size_t>(info->maxArguments) + 1] + "\"");
    }
    if (count < info->minArguments) {
        return refuse(name + " is missing an argument");
    }

    Invocation inv;
    inv.command = info->command;
    inv.json = a.json;
    inv.verify = a.verify;
    // diff compares a file with a display on --port, or with a second file, never both.
    if (info->command == Command::Diff && count == 2 && !a.ports.empty()) {
        return refuse("diff compares a file with a second file or with a display, not both");
    }
    if (info->command == Command::Diff && count == 1 && a.ports.empty()) {
        return refuse("diff needs a second file or --port");
    }
    // Only commands whose row lists "port" get here, and diff with two files is exempt because it
    // reads no display.
    if (takes(*info, "port") && !(info->command == Command::Diff && count == 2)) {
        if (a.ports.empty()) {
            return refuse(name + " needs --port (\"Com 3\", a device path or a network port)");
        }
        // Only download loops over displays, so every other command takes exactly one port.
        if (a.ports.size() > 1 && info->command != Command::Download) {
            return refuse(name + " takes one --port; only download takes several");
        }
        inv.ports = a.ports;
        if (a.line) {
            // The settings are parsed here only to refuse bad text; the invocation keeps the text
            // as the user wrote it.
            if (!link::parseLineSettings(*a.line)) {
                return refuse("--line \"" + *a.line +
                              "\" is not valid: write speed,parity,data bits,stop bits, for "
                              "example 9600,n,8,1");
            }
            inv.line = *a.line;
        }
    }

    // args.front() is safe in the cases below that use it, since Download, Upload, Show and Diff
    // all have minArguments of 1 and the count check has passed.
    const std::vector<std::string> args(a.positional.begin() + 1, a.positional.end());
    switch (info->command) {
        case Command::Download:
        case Command::Upload:
        case Command::Show:
            inv.file = args.front();
            break;
        case Command::Diff:
            inv.file = args.front();
            if (args.size() == 2) {
                inv.secondFile = args[1];
            }
            break;
        case Command::Text:
            inv.lines = args;
            if (a.emulation) {
                std::string error;
                // listPosition resolves a name to its list position. The emulation is stored as
                // the device's emulation, while the character set keeps the bare position.
                const auto position = listPosition("emulation", *a.emulation, error);
                if (!position) {
                    return refuse("--emulation: " + error);
                }
                inv.emulation = device::emulationOf(static_cast<std::uint8_t>(*position));
            }
            if (a.charset) {
                std::string error;
                const auto position = listPosition("charset", *a.charset, error);
                if (!position) {
                    return refuse("--charset: " + error);
                }
                inv.characterSet = *position;
            }
            break;
        case Command::Make:
            // An empty -o is refused like a missing one; from and edits pass through unchecked
            // here.
            if (!a.output || a.output->empty()) {
                return refuse("make needs -o OUT.vfd, the file to write");
            }
            inv.output = *a.output;
            inv.from = a.from;
            inv.edits = a.edits;
            break;
        case Command::Ports:
        case Command::Identify:
        case Command::Serial:
            break;
    }
    // Reached only when every check above has passed.
    result.invocation = std::move(inv);
    return result;
}

}  // namespace vfd::cli
