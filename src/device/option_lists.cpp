// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/option_lists.h"

#include <cctype>
#include <string>

namespace vfd::device {

namespace {

// A value the list does not have gives an empty view rather than an out-of-range read.
std::string_view entryOf(const OptionList& list, std::uint8_t value) {
    return list.has(value) ? list.entries[value] : std::string_view{};
}

}  // namespace

std::string_view caption(Emulation value) {
    return entryOf(kCommandList, SettingsImage::toByte(value));
}

std::string_view caption(CharacterSet value) {
    return entryOf(kCharList, SettingsImage::toByte(value));
}

namespace {

// An entry without the list's "(Default)" and the blanks before it.
std::string_view withoutDefaultMark(std::string_view entry) {
    // Cuts at the first " (" of any kind: "None     (Default)" becomes "None     " and then
    // "None", and "EPSON (Default)" becomes "EPSON".
    if (const auto paren = entry.find(" ("); paren != std::string_view::npos) {
        entry = entry.substr(0, paren);
    }
    while (!entry.empty() && entry.back() == ' ') {
        entry.remove_suffix(1);
    }
    return entry;
}

}  // namespace

std::string_view shortName(Emulation value) {
    return withoutDefaultMark(caption(value));
}

std::string_view shortName(CharacterSet value) {
    return withoutDefaultMark(caption(value));
}

std::string comparableEntryText(std::string_view text) {
    std::string out;
    bool blank = false;
    // blank is set only once out holds text, and a space is added only before the next non-blank,
    // so leading and trailing blanks vanish and runs become one: "  USA/Eurpope  (Default)" gives
    // "usa/eurpope (default)".
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            blank = !out.empty();
            continue;
        }
        if (blank) {
            out += ' ';
            blank = false;
        }
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    constexpr std::string_view kDefaultMark = "(default)";
    // Removing "(default)" from "usa/eurpope (default)" leaves a trailing blank that the loop
    // drops; in "a (default) b" it leaves "a  b", and the check below makes that "a b".
    if (const auto at = out.find(kDefaultMark); at != std::string::npos) {
        out.erase(at, kDefaultMark.size());
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
        if (at < out.size() && out[at] == ' ' && at > 0 && out[at - 1] == ' ') {
            out.erase(at, 1);
        }
    }
    return out;
}

int entryPosition(const OptionList& list, std::string_view text) {
    const std::string wanted = comparableEntryText(text);
    // Empty or all-blank text matches nothing; this also keeps it from matching the empty key that
    // key() gives in lists without keys.
    if (wanted.empty()) {
        return -1;
    }
    // Entry texts and keys are tried before kOtherSpellings, and the first match wins.
    for (int i = 0; i < list.size(); ++i) {
        if (wanted == comparableEntryText(list.entries[static_cast<std::size_t>(i)]) ||
            wanted == comparableEntryText(list.key(i))) {
            return i;
        }
    }
    for (const OtherSpelling& other : kOtherSpellings) {
        // Lists are matched by name, not by address.
        if (other.list->name == list.name && wanted == comparableEntryText(other.spelling)) {
            return other.position;
        }
    }
    return -1;
}

int standbyPositionFromText(std::string_view text) {
    // An exact entry text is tried first, with case and blanks as they stand.
    for (int i = 0; i < kStandbyList.size(); ++i) {
        if (text == kStandbyEntries[static_cast<std::size_t>(i)]) {
            return i;
        }
    }
    const std::string t = comparableEntryText(text);
    std::size_t digits = 0;
    // At most three digits are read, and a fourth digit makes the text invalid: "10 minutes" gives
    // 10, "007" gives 7, "1000" gives -1.
    while (digits < t.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(t[digits]))) {
        ++digits;
    }
    if (digits == 0 || (digits < t.size() && std::isdigit(static_cast<unsigned char>(t[digits])))) {
        return -1;
    }
    const int value = std::stoi(t.substr(0, digits));
    std::string rest = t.substr(digits);
    // comparableEntryText has already joined blanks into one, so this drops at most one space;
    // "10min" is accepted as well as "10 min".
    while (!rest.empty() && rest.front() == ' ') {
        rest.erase(rest.begin());
    }
    const bool unitOk = rest.empty() || rest == "minute" || rest == "minutes" || rest == "min";
    // Entry i of the stand-by list is i minutes, so the number is itself the position; "0" gives
    // the no-stand-by entry.
    if (!unitOk || value < 0 || value > SettingsImage::toByte(StandBy::Longest)) {
        return -1;
    }
    return value;
}

}  // namespace vfd::device
