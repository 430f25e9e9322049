// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/settings_edit.h"

#include <algorithm>
#include <cctype>

#include "cli/display_text.h"
#include "cli/settings_view.h"
#include "device/option_lists.h"

namespace vfd::cli {

namespace {

using device::SettingsImage;

// Keys and values are compared through device::comparableEntryText, so spellings that function
// treats alike count as one.
std::string normalised(std::string_view text) {
    return device::comparableEntryText(text);
}

// An empty text is not all digits, so an empty character number or position is refused instead of
// being parsed.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// Linear search of kListSettings by exact key; nullptr when no list setting has that key.
const ListSetting* settingFor(std::string_view key) {
    for (const auto& s : kListSettings) {
        if (s.key == key) {
            return &s;
        }
    }
    return nullptr;
}

// Every entry as the window shows it, with its key beside it.
std::string entriesList(const device::OptionList& list) {
    // Builds the choices for an error message: each entry quoted, with its key in parentheses when
    // it has one. Two entries where only the first has key a give "A" (a), "B".
    std::string out;
    for (int i = 0; i < list.size(); ++i) {
        out += (out.empty() ? "\"" : ", \"") +
               std::string(list.entries[static_cast<std::size_t>(i)]) + "\"";
        if (!list.key(i).empty()) {
            out += " (" + std::string(list.key(i)) + ")";
        }
    }
    return out;
}

// Accepts on, yes, true and 1, or off, no, false and 0, once normalised. Anything else gives
// nothing, so the caller can report the value as given.
std::optional<bool> onOff(std::string_view value) {
    const std::string v = normalised(value);
    if (v == "on" || v == "yes" || v == "true" || v == "1") {
        return true;
    }
    if (v == "off" || v == "no" || v == "false" || v == "0") {
        return false;
    }
    return std::nullopt;
}

std::string setMessage(SettingsImage& image, const MessageField& field,
                       const std::vector<std::uint8_t>& codes) {
    // A text longer than the field is refused, and the error names both lengths. A shorter text is
    // written and the rest of the field is filled with 0, so a five-code text in a twenty-cell
    // field clears the fifteen cells after it.
    if (static_cast<int>(codes.size()) > field.length) {
        return std::string(field.caption) + " holds " + std::to_string(field.length) +
               " characters; the text has " + std::to_string(codes.size());
    }
    for (int k = 0; k < field.length; ++k) {
        const auto i = static_cast<std::size_t>(k);
        image.set(field.imageIndex + k, i < codes.size() ? codes[i] : 0);
    }
    return {};
}

// "N:CODE[:COLUMNS]": character N (1 to 9), its code as two hexadecimal digits (20 to 7E, as
// the character page takes it, or 00 for an empty record), and its five dot columns as ten
// hexadecimal digits, bit 0 the top row.
std::string setCharacter(SettingsImage& image, std::string_view given) {
    // Built by appending: g++ 12 at -O3 falsely warns (-Wrestrict) about a literal + string.
    std::string shown = "\"";
    shown.append(given).append("\"");
    // The character number is everything before the first colon and must be all digits, so "a:41",
    // or a text with no colon at all, fails here.
    const auto colon = given.find(':');
    if (colon == std::string_view::npos || !allDigits(given.substr(0, colon))) {
        return "--udc " + shown + " is not N:CODE:COLUMNS (for example 1:41:7E0909097E)";
    }
    const int number = std::stoi(std::string(given.substr(0, colon)));
    if (number < 1 || number > device::kUdcCount) {
        return "--udc " + shown + ": the characters are numbered 1 to 9";
    }
    std::string_view rest = given.substr(colon + 1);
    const auto second = rest.find(':');
    // Columns not given stay all zero, so "1:41" stores code 41 with a blank dot picture.
    std::vector<std::uint8_t> code;
    std::vector<std::uint8_t> columns(device::kUdcColumns, 0);
    // The code is everything up to a second colon, or the whole rest when there is none, and it
    // must parse to exactly one byte.
    if (!parseHexBytes(rest.substr(0, second), code) || code.size() != 1) {
        return "--udc " + shown + ": the code is two hexadecimal digits";
    }
    if (code[0] != 0 && (code[0] < 0x20 || code[0] > 0x7E)) {
        return "--udc " + shown + ": the code must lie in the range 0x20~0x7E (or be 00)";
    }
    if (second != std::string_view::npos) {
        // Five column bytes of seven dots each, bit 0 the top row, so any byte from 0x80 up is
        // refused before anything is written.
        if (!parseHexBytes(rest.substr(second + 1), columns) ||
            columns.size() != static_cast<std::size_t>(device::kUdcColumns)) {
            return "--udc " + shown + ": the columns are five bytes (ten hexadecimal digits)";
        }
        for (const std::uint8_t c : columns) {
            if (c > 0x7F) {
                return "--udc " + shown + ": a column has seven dots, so its byte is at most 7F";
            }
        }
    }
    // The record is the code followed by the five columns, and it is written only after every
    // check has passed.
    const int start = device::udcRecordStart(number);
    image.set(start, code[0]);
    for (int c = 0; c < device::kUdcColumns; ++c) {
        image.set(start + 1 + c, columns[static_cast<std::size_t>(c)]);
    }
    return {};
}

}  // namespace

// Starts from a fresh image and writes each list's default position at its index. Both scroll
// flags are set on, and the default messages are written.
SettingsImage windowDefaults() {
    SettingsImage image;
    for (const auto& s : kListSettings) {
        image.set(s.imageIndex, static_cast<std::uint8_t>(s.list->defaultPosition));
    }
    image.setScrollFlags(device::ScrollFlags::of(true, true));
    // Writes the text's bytes one for one as codes, with no character-set encoding. Cells past the
    // text keep what the fresh image holds.
    auto put = [&](int first, std::string_view text) {
        for (std::size_t k = 0; k < text.size(); ++k) {
            image.set(first + static_cast<int>(k), static_cast<std::uint8_t>(text[k]));
        }
    };
    put(device::image_index::kMessage1, device::kDefaultMessage1);
    put(device::image_index::kMessage2, device::kDefaultMessage2);
    return image;
}

std::optional<int> listPosition(std::string_view key, std::string_view value, std::string& error) {
    const ListSetting* setting = settingFor(key);
    if (setting == nullptr) {
        std::string why = "there is no setting \"";
        why.append(key).append("\"");
        error = std::move(why);
        return std::nullopt;
    }
    const device::OptionList& list = *setting->list;
    // For the stand-by setting a typed time is tried first; every other setting goes straight to
    // the entry lookup.
    if (setting->imageIndex == device::image_index::kStandby) {
        if (const int position = device::standbyPositionFromText(value); position >= 0) {
            return position;
        }
    }
    // An entry or key is tried before a bare number, so a value that reads as an entry wins. Only
    // when neither matches does a number of at most three digits count, and only as a position the
    // list has: "2" then picks position 2.
    if (const int position = device::entryPosition(list, value); position >= 0) {
        return position;
    }
    // Or the position itself, as the settings image stores it.
    if (allDigits(value) && value.size() <= 3 && list.has(std::stoi(std::string(value)))) {
        return std::stoi(std::string(value));
    }
    // The error names the value and the list's caption, then lists every entry, so the operator
    // sees the valid choices.
    std::string why(1, '"');
    why.append(value).append("\" is not an entry of \"").append(list.caption).append("\": ");
    why += entriesList(list);
    error = std::move(why);
    return std::nullopt;
}

std::string applyEdits(SettingsImage& target, const Edits& edits) {
    // Every edit goes to a copy, and target is assigned only at the very end, so any error returns
    // with the caller's image unchanged.
    SettingsImage image = target;
    for (const std::string& set : edits.sets) {
        // Only the first '=' splits key from value, so a value may itself contain '='.
        const auto eq = set.find('=');
        if (eq == std::string::npos) {
            return "--set \"" + set + "\" is not KEY=VALUE";
        }
        const std::string key = normalised(set.substr(0, eq));
        const std::string value = set.substr(eq + 1);
        // A key that names a message's scroll box sets that message's scroll flag and leaves the
        // other flag as it was.
        const auto message =
            std::find_if(kMessageFields.begin(), kMessageFields.end(),
                         [&](const MessageField& f) { return f.scrollKey == key; });
        if (message != kMessageFields.end()) {
            const auto on = onOff(value);
            if (!on) {
                return std::string("--set ")
                    .append(key)
                    .append(" takes on or off, not \"")
                    .append(value)
                    .append("\"");
            }
            // Flags that are not valid are first taken as both scrolling, then the one flag is
            // changed.
            const device::ScrollFlags flags = image.scrollFlags().valid()
                                                  ? image.scrollFlags()
                                                  : device::ScrollFlags::of(true, true);
            // The first entry of kMessageFields is the upper message; any other entry is the lower
            // one.
            const bool upper = message == kMessageFields.begin();
            image.setScrollFlags(device::ScrollFlags::of(upper ? *on : flags.upperScrolls(),
                                                         upper ? flags.lowerScrolls() : *on));
            continue;
        }
        std::string error;
        const auto position = listPosition(key, value, error);
        if (!position) {
            return std::string("--set ").append(key).append(": ").append(error);
        }
        // listPosition has just found a setting for this key, so settingFor does not return null
        // here.
        image.set(settingFor(key)->imageIndex, static_cast<std::uint8_t>(*position));
    }

    // A file from elsewhere may name no set: its messages are then typed in the factory one, as
    // such a display shows them.
    const int stored = image.at(device::image_index::kCharSet);
    // The set is read after the --set edits, so a message given with a --set of the character set
    // is encoded in the new set. A stored value outside kCharList falls back to its default, as
    // the view does.
    const int set = device::kCharList.has(stored) ? stored : device::kCharList.defaultPosition;
    const std::array<const std::optional<std::string>*, 2> texts = {&edits.message1,
                                                                    &edits.message2};
    const std::array<const std::optional<std::string>*, 2> hexes = {&edits.message1Hex,
                                                                    &edits.message2Hex};
    for (std::size_t m = 0; m < kMessageFields.size(); ++m) {
        const auto& field = kMessageFields[m];
        const std::string option = "--message" + std::to_string(m + 1);
        // Text and hex for the same message are refused together even when they would agree.
        if (*texts[m] && *hexes[m]) {
            return std::string(option).append(" and ").append(option).append(
                "-hex cannot both be given");
        }
        std::vector<std::uint8_t> codes;
        if (*texts[m]) {
            const EncodedText encoded = encodeForDisplay(**texts[m], set);
            if (!encoded.error.empty()) {
                // The error names the set that was used, so the operator can tell which table
                // lacked the character.
                return option + ": " + encoded.error + " (\"" +
                       std::string(device::kCharEntries[static_cast<std::size_t>(set)]) + "\")";
            }
            codes = encoded.codes;
        } else if (*hexes[m]) {
            if (!parseHexBytes(**hexes[m], codes)) {
                return option + "-hex: \"" + **hexes[m] + "\" is not pairs of hexadecimal digits";
            }
        } else {
            // A message given neither way keeps what the image already holds.
            continue;
        }
        if (std::string error = setMessage(image, field, codes); !error.empty()) {
            return std::string(option).append(": ").append(error);
        }
    }

    // User-defined characters come last and in the order given, so a later --udc for the same
    // number overwrites an earlier one.
    for (const std::string& given : edits.characters) {
        if (std::string error = setCharacter(image, given); !error.empty()) {
            return error;
        }
    }
    target = image;
    return {};
}

}  // namespace vfd::cli
