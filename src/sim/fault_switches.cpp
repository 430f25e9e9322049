// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/fault_switches.h"

#include <algorithm>
#include <charconv>

#include "device/hex.h"

namespace vfd::sim {

namespace {

// The largest --reply-delay taken, ten minutes in milliseconds.
constexpr int kLongestDelayMs = 600000;
// 1048576, the upper bound the error messages name for counts.
constexpr int kLargestCount = 1 << 20;
// Two lines of twenty cells, matching the 1 to 40 range the messages give.
constexpr int kCells = 40;

// Strips spaces and tabs at the front, and also carriage returns and line feeds at the back, so a
// line read from standard input with its ending still on it parses.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// The whole text must be the number: "12ms", "" or "+5" fail, as does a value outside int or
// outside lowest to highest; "-3" parses but fails a lowest of 0 or 1.
std::optional<int> wholeNumber(std::string_view text, int lowest, int highest) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < lowest ||
        value > highest) {
        return std::nullopt;
    }
    return value;
}

// Exact lowercase words only; "Check" is not taken.
std::optional<ReplyKind> kindOf(std::string_view text) {
    if (text == "check") {
        return ReplyKind::Check;
    }
    if (text == "upload") {
        return ReplyKind::Upload;
    }
    if (text == "identity") {
        return ReplyKind::Identity;
    }
    if (text == "serial") {
        return ReplyKind::Serial;
    }
    return std::nullopt;
}

// Inverse of kindOf; Serial leaves the switch and reaches the final return, so every kind gets a
// name.
std::string_view kindName(ReplyKind kind) {
    switch (kind) {
        case ReplyKind::Check:
            return "check";
        case ReplyKind::Upload:
            return "upload";
        case ReplyKind::Identity:
            return "identity";
        case ReplyKind::Serial:
            break;
    }
    return "serial";
}

// Cells counted from 1 as a person reads the glass: 1 to 20 the upper line, 21 to 40 the lower.
std::optional<std::vector<int>> cellsOf(std::string_view text) {
    // Splits on commas, trims each piece and stores it counted from 0: "3, 21" gives {2, 20};
    // duplicates are kept.
    std::vector<int> cells;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto cell = wholeNumber(trimmed(text.substr(0, comma)), 1, kCells);
        if (!cell) {
            return std::nullopt;
        }
        cells.push_back(*cell - 1);
        // The last piece has no comma after it, so the text empties and the loop ends; a trailing
        // comma ends it the same way, while ",," fails on the empty piece.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    // An empty value makes "--dark-dots" with no cells an error.
    if (cells.empty()) {
        return std::nullopt;
    }
    return cells;
}

// Text with a space, and empty text, is wrapped in double quotes: "PID:9999" stays bare, "PID 1"
// becomes "\"PID 1\"".
std::string quotedIfBlank(const std::string& text) {
    return text.find(' ') == std::string::npos && !text.empty() ? text : "\"" + text + "\"";
}

}  // namespace

const std::vector<FaultSwitch>& faultSwitches() {
    // Built once on first call and kept for the program; applyFaultSwitch also takes --clear,
    // --pid, --serial and --serial-hex, which this list does not hold.
    static const std::vector<FaultSwitch> all = {
        {"reply-delay", "MS", "Answer every request MS late."},
        {"wrong-check", "", "Answer a download with a wrong check."},
        {"no-reply", "", "Answer nothing."},
        {"short-reply", "N", "Send only the first N bytes of replies."},
        {"garble", "", "Flip bits in every reply byte."},
        {"extra-bytes", "N", "Add N stray bytes to every reply."},
        {"bad-marker", "", "Start upload replies with a bad marker."},
        {"garble-settings", "", "Flip bits in the settings of upload replies, the marker intact."},
        {"no-serial", "", "Do not answer the serial-number query."},
        {"hang-up-after", "N", "Drop the line after receiving N bytes."},
        {"hang-up-in-reply", "", "Drop the line in the middle of a reply, half of it sent."},
        {"faults-only-on", "KIND",
         "Apply the reply faults only to KIND: check, upload, identity or serial."},
        {"dark-dots", "CELLS",
         "Keep the dots of these cells dark (1 to 20 the upper line, 21 to 40 the lower; "
         "e.g. 3,21)."},
        {"first-try-only", "",
         "Let the reply faults and the hang-ups touch the first exchange only."},
    };
    return all;
}

std::string applyFaultSwitch(std::string_view line, Faults& faults) {
    line = trimmed(line);
    // Lines without the leading dashes are refused, since they are read the same way as
    // command-line switches.
    if (!line.starts_with("--")) {
        return "\"" + std::string(line) +
               "\" is not a switch; write it as on the command line, "
               "e.g. --no-reply or --pid PID:9999";
    }
    line.remove_prefix(2);
    // The name ends at the first space or '=', whichever comes first, or runs to the end when
    // neither is there: "--pid PID=1" gives name "pid" and value "PID=1", and "--reply-delay=250"
    // gives "reply-delay" and "250".
    const auto split = std::min(line.find(' '), line.find('='));
    const std::string_view name = line.substr(0, split);
    const std::string_view value =
        split == std::string_view::npos ? std::string_view{} : trimmed(line.substr(split + 1));
    const std::string flag = "--" + std::string(name);

    // Changes go to a copy, committed only when no error was found, so a bad switch leaves
    // `faults` as it was.
    Faults next = faults;
    auto needs = [&](std::string_view what) { return flag + " needs " + std::string(what); };
    // A switch that takes no value refuses one: "--garble 1" is an error.
    auto noValue = [&]() -> std::string {
        return value.empty() ? std::string() : flag + " takes no value";
    };
    // Counts run from 0 to `highest`; 0 is a valid value.
    auto count = [&](int highest) { return wholeNumber(value, 0, highest); };

    std::string error;
    if (name == "clear") {
        error = noValue();
        // Resets every field, including identity, serial number and dark cells.
        next = Faults{};
    } else if (name == "reply-delay") {
        const auto ms = count(kLongestDelayMs);
        error = ms ? "" : needs("a number from 0 to 600000");
        // On error the value_or result is thrown away with `next`.
        next.replyDelayMs = ms.value_or(0);
    } else if (name == "wrong-check") {
        error = noValue();
        next.wrongCheck = true;
    } else if (name == "no-reply") {
        error = noValue();
        next.noReply = true;
    } else if (name == "short-reply") {
        // A bad value leaves shortReply empty, which is what the error test reads; a value of 0 is
        // kept and means nothing of a reply leaves.
        next.shortReply = count(kLargestCount);
        error = next.shortReply ? "" : needs("a number from 0 to 1048576");
    } else if (name == "garble") {
        error = noValue();
        next.garble = true;
    } else if (name == "extra-bytes") {
        const auto n = count(kLargestCount);
        error = n ? "" : needs("a number from 0 to 1048576");
        next.extraBytes = n.value_or(0);
    } else if (name == "bad-marker") {
        error = noValue();
        next.badMarker = true;
    } else if (name == "garble-settings") {
        error = noValue();
        next.garbleSettings = true;
    } else if (name == "no-serial") {
        error = noValue();
        next.noSerial = true;
    } else if (name == "hang-up-after") {
        // Same pattern as short-reply; a value of 0 drops the line before the first byte is
        // processed.
        next.hangUpAfter = count(kLargestCount);
        error = next.hangUpAfter ? "" : needs("a number from 0 to 1048576");
    } else if (name == "hang-up-in-reply") {
        error = noValue();
        next.hangUpInReply = true;
    } else if (name == "faults-only-on") {
        next.only = kindOf(value);
        error = next.only ? "" : needs("check, upload, identity or serial");
    } else if (name == "dark-dots") {
        // The new cell list replaces any earlier one instead of adding to it.
        const auto cells = cellsOf(value);
        error = cells ? "" : needs("cell numbers from 1 to 40, e.g. 3,21");
        next.darkCells = cells.value_or(std::vector<int>{});
    } else if (name == "first-try-only") {
        error = noValue();
        next.firstTryOnly = true;
    } else if (name == "pid") {
        error = value.empty() ? needs("the identity to answer, e.g. PID:9999") : "";
        // The whole rest of the line after trimming is the identity, spaces inside included:
        // "--pid PID 9999" gives "PID 9999".
        next.pid = std::string(value);
    } else if (name == "serial") {
        error = value.empty() ? needs("the serial number to answer") : "";
        next.serial = std::string(value);
    } else if (name == "serial-hex") {
        // Decoded bytes go into the same field as --serial, so whichever of the two comes last
        // wins.
        const auto bytes = device::parseHexBytes(value);
        error = bytes && !bytes->empty() ? "" : needs("pairs of hex digits, e.g. 5644000D1B");
        next.serial = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    } else {
        error = flag + " is not a fault switch";
    }
    if (error.empty()) {
        faults = std::move(next);
    }
    return error;
}

std::string faultsText(const Faults& faults) {
    std::vector<std::string> on;
    // A delay of 0 is the off value and is not listed.
    if (faults.replyDelayMs > 0) {
        on.push_back("--reply-delay " + std::to_string(faults.replyDelayMs));
    }
    // Flags are listed in this fixed order, which differs from the order of faultSwitches().
    const std::pair<bool, const char*> flags[] = {
        {faults.wrongCheck, "--wrong-check"},
        {faults.noReply, "--no-reply"},
        {faults.garble, "--garble"},
        {faults.badMarker, "--bad-marker"},
        {faults.garbleSettings, "--garble-settings"},
        {faults.noSerial, "--no-serial"},
        {faults.hangUpInReply, "--hang-up-in-reply"},
    };
    for (const auto& [set, name] : flags) {
        if (set) {
            on.emplace_back(name);
        }
    }
    // shortReply and hangUpAfter are optional, so a set value of 0 is still listed.
    if (faults.shortReply) {
        on.push_back("--short-reply " + std::to_string(*faults.shortReply));
    }
    if (faults.extraBytes > 0) {
        on.push_back("--extra-bytes " + std::to_string(faults.extraBytes));
    }
    if (faults.hangUpAfter) {
        on.push_back("--hang-up-after " + std::to_string(*faults.hangUpAfter));
    }
    if (faults.pid) {
        on.push_back("--pid " + quotedIfBlank(*faults.pid));
    }
    if (faults.serial) {
        // Only printable ASCII without spaces is written as --serial; spaces, control bytes and
        // bytes above 0x7E (negative as char) go out as --serial-hex, so the text can be read back
        // by applyFaultSwitch.
        const bool plain = std::all_of(faults.serial->begin(), faults.serial->end(),
                                       [](char c) { return c > 0x20 && c < 0x7F; });
        on.push_back(plain ? "--serial " + *faults.serial
                           : "--serial-hex " +
                                 device::hexBytes(std::span(reinterpret_cast<const std::uint8_t*>(
                                                                faults.serial->data()),
                                                            faults.serial->size()),
                                                  ""));
    }
    if (!faults.darkCells.empty()) {
        std::string cells;
        for (const int cell : faults.darkCells) {
            // Back to counting from 1 as the switch takes it: stored 2 and 20 give "3,21".
            cells += (cells.empty() ? "" : ",") + std::to_string(cell + 1);
        }
        on.push_back("--dark-dots " + cells);
    }
    if (faults.only) {
        on.push_back("--faults-only-on " + std::string(kindName(*faults.only)));
    }
    if (faults.firstTryOnly) {
        on.emplace_back("--first-try-only");
    }
    // No fault on gives the single word the header promises.
    if (on.empty()) {
        return "none";
    }
    std::string text;
    // Switches are joined by single spaces, so the result can be split and fed back one switch at
    // a time.
    for (const std::string& one : on) {
        text += (text.empty() ? "" : " ") + one;
    }
    return text;
}

}  // namespace vfd::sim
