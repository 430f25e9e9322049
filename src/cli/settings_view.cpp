// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/settings_view.h"

#include <algorithm>
#include <span>

#include "cli/display_text.h"
#include "device/settings_file.h"

namespace vfd::cli {

namespace {

using device::SettingsImage;

// Bytes the window neither shows nor sets: they travel with the file as they are.
struct UnusedRange {
    int first;
    int count;
};
// Each range is an image index and a byte count. They are labelled with first - 1, which counts
// from the image's second byte, where settingsJson's whole-image hex starts.
constexpr std::array<UnusedRange, 3> kUnused = {{{5, 1}, {67, 1}, {123, 4}}};

// A view into the image's own bytes, with nothing copied; first and length must lie within the
// image.
std::span<const std::uint8_t> field(const SettingsImage& image, int first, int length) {
    return std::span<const std::uint8_t>(image.bytes())
        .subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(length));
}

// A position outside the list is shown as its number with the list's name, such as 9 (not in the
// list "..."), so a file with odd bytes still prints.
std::string entryText(const ListSetting& setting, int value) {
    if (setting.list->has(value)) {
        return std::string(setting.list->entries[static_cast<std::size_t>(value)]);
    }
    return std::to_string(value) + " (not in the list \"" + std::string(setting.list->name) + "\")";
}

// The set the welcome messages are shown in: the stored one, or the factory set when the byte
// names none, as a display would fall back.
int shownCharacterSet(const SettingsImage& image) {
    const int stored = image.at(device::image_index::kCharSet);
    return device::kCharList.has(stored) ? stored : device::kCharList.defaultPosition;
}

// Pads with blanks up to width; a longer text is kept whole, not cut.
std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) {
        out.append(width - out.size(), ' ');
    }
    return out;
}

std::string scrollText(const SettingsImage& image, int message) {
    const device::ScrollFlags flags = image.scrollFlags();
    if (!flags.valid()) {
        // Flags that are not valid are shown with the byte's value instead of being read as on or
        // off.
        return "unknown (the flags byte holds " + std::to_string(flags.bits) + ")";
    }
    return (message == 0 ? flags.upperScrolls() : flags.lowerScrolls()) ? "on" : "off";
}

Json scrollJson(const SettingsImage& image, int message) {
    const device::ScrollFlags flags = image.scrollFlags();
    if (!flags.valid()) {
        // Null stands for flags that are not valid, as "unknown" does in the text form.
        return nullptr;
    }
    return message == 0 ? flags.upperScrolls() : flags.lowerScrolls();
}

// A record counts as used when any byte is nonzero, its code or a dot column. So a record with
// code 00 but some dots is still drawn.
bool recordUsed(const SettingsImage& image, int number) {
    const int start = device::udcRecordStart(number);
    for (int i = 0; i < device::kUdcRecordSize; ++i) {
        if (image.at(start + i) != 0) {
            return true;
        }
    }
    return false;
}

// Code 41 gives "code", the hex of 41 and ("A"); a code outside printable ASCII shows only its
// hex.
std::string codeText(std::uint8_t code) {
    std::string out = "code " + hexBytes(std::span<const std::uint8_t>(&code, 1));
    if (code >= 0x20 && code < 0x7F) {
        out += std::string(" (\"") + static_cast<char>(code) + "\")";
    }
    return out;
}

// A display draws a user-defined character wherever its code stands, welcome messages included;
// the first record that takes a code wins, and a record outside 0x20 to 0x7E takes none.
std::string userCharacterNotes(const SettingsImage& image) {
    std::string out;
    // Marks codes already claimed, so a later record with the same code adds no note, since the
    // first record wins.
    std::array<bool, 256> taken{};
    for (int n = 1; n <= device::kUdcCount; ++n) {
        const std::uint8_t code = image.at(device::udcRecordStart(n));
        if (code < 0x20 || code > 0x7E || taken[code]) {
            continue;
        }
        taken[code] = true;
        // At most one note per record: the search stops at the first message that contains the
        // code.
        for (const auto& f : kMessageFields) {
            const auto bytes = field(image, f.imageIndex, f.length);
            if (std::find(bytes.begin(), bytes.end(), code) != bytes.end()) {
                out += "(On the display every " + codeText(code) + " shows " +
                       std::string(kUdcTitle) + " " + std::to_string(n) + ".)\n";
                break;
            }
        }
    }
    return out;
}

Json messageJson(const SettingsImage& image, std::size_t m) {
    const auto& f = kMessageFields[m];
    const auto bytes = field(image, f.imageIndex, f.length);
    Json message = Json::object();
    // The text uses the set a display would fall back to; the hex gives the raw cells.
    message.set("text", displayedText(bytes, shownCharacterSet(image))).set("hex", hexBytes(bytes));
    return message;
}

Json bytesJson(const SettingsImage& image, int first, int count) {
    Json bytes = Json::object();
    bytes.set("hex", hexBytes(field(image, first, count)));
    return bytes;
}

}  // namespace

// Row r of the picture takes bit r of each column byte, '#' where it is set, so a column byte 0x01
// lights only the top row.
std::array<std::string, device::kUdcRows> dotRows(const SettingsImage& image, int number) {
    std::array<std::string, device::kUdcRows> rows;
    const int start = device::udcRecordStart(number);
    for (int row = 0; row < device::kUdcRows; ++row) {
        for (int column = 0; column < device::kUdcColumns; ++column) {
            const std::uint8_t bits = image.at(start + 1 + column);
            rows[static_cast<std::size_t>(row)] += ((bits >> row) & 1U) != 0 ? '#' : '.';
        }
    }
    return rows;
}

namespace {

Json characterJson(const SettingsImage& image, int number) {
    const int start = device::udcRecordStart(number);
    Json columns = Json::array();
    for (int c = 0; c < device::kUdcColumns; ++c) {
        // The columns go out as numbers and the dots as the same strings the text form draws, so
        // both pictures agree.
        columns.push(static_cast<int>(image.at(start + 1 + c)));
    }
    Json rows = Json::array();
    for (const auto& row : dotRows(image, number)) {
        rows.push(row);
    }
    Json character = Json::object();
    character.set("number", number)
        .set("code", static_cast<int>(image.at(start)))
        .set("columns", std::move(columns))
        .set("dots", std::move(rows));
    return character;
}

}  // namespace

std::string settingsText(const SettingsImage& image, std::string_view source) {
    // The caption column is as wide as the longest caption plus two blanks, so all entries start
    // in line.
    std::size_t width = 0;
    for (const auto& s : kListSettings) {
        width = std::max(width, s.list->caption.size());
    }
    width += 2;

    std::string out = "Settings of " + std::string(source) + "\n\n";
    for (const auto& s : kListSettings) {
        out += padded(s.list->caption, width) + entryText(s, image.at(s.imageIndex)) + "\n";
    }

    const int set = shownCharacterSet(image);
    for (std::size_t m = 0; m < kMessageFields.size(); ++m) {
        const auto& f = kMessageFields[m];
        const auto bytes = field(image, f.imageIndex, f.length);
        out += "\n" + std::string(f.caption) + "\n";
        out += "  Scroll  " + scrollText(image, static_cast<int>(m)) + "\n";
        out += "  Text    |" + displayedText(bytes, set) + "|\n";
        // Twenty cells a row, as the window lays out its hexadecimal cells.
        for (int row = 0; row * device::kMessage1Length < f.length; ++row) {
            out += row == 0 ? "  Hex     " : "          ";
            out += hexBytes(bytes.subspan(static_cast<std::size_t>(row) * device::kMessage1Length,
                                          device::kMessage1Length)) +
                   "\n";
        }
    }
    // Names the set the text above was shown in, which is the default when the stored byte names
    // no set in kCharList.
    out += "\n(Text in the character set \"" +
           std::string(device::kCharEntries[static_cast<std::size_t>(set)]) +
           "\"; control codes and empty cells show as blanks.)\n";
    out += userCharacterNotes(image);

    std::string empty;
    // Used records are drawn one after another; empty ones are gathered into a single line, such
    // as "..., 3, 5: empty".
    for (int n = 1; n <= device::kUdcCount; ++n) {
        if (!recordUsed(image, n)) {
            empty += (empty.empty() ? "" : ", ") + std::to_string(n);
            continue;
        }
        out += "\n" + std::string(kUdcTitle) + " " + std::to_string(n) + "  " +
               codeText(image.at(device::udcRecordStart(n))) + "\n";
        for (const auto& row : dotRows(image, n)) {
            out += "  " + row + "\n";
        }
    }
    if (!empty.empty()) {
        out += "\n" + std::string(kUdcTitle) + " " + empty + ": empty\n";
    }

    out += "\nBytes the window does not use:";
    for (const auto& u : kUnused) {
        // A range of more than one byte gets a '+' after its offset, so the four bytes at index
        // 123 are labelled offset 122+.
        out += " offset " + std::to_string(u.first - 1) + (u.count > 1 ? "+" : "") + ": " +
               hexBytes(field(image, u.first, u.count)) + ";";
    }
    // kUnused is not empty, so the text always ends with ';', which is replaced by the final
    // newline.
    out.back() = '\n';
    return out;
}

std::vector<FieldDifference> differences(const SettingsImage& a, const SettingsImage& b) {
    std::vector<FieldDifference> out;
    // compare looks only at a field's raw bytes. The shown and json functions run only when those
    // bytes differ, once for each image, with a's view stored before b's.
    auto compare = [&](std::string caption, std::string key, int first, int count, auto shown,
                       auto json) {
        const auto x = field(a, first, count);
        const auto y = field(b, first, count);
        if (!std::equal(x.begin(), x.end(), y.begin())) {
            out.push_back(
                {std::move(caption), shown(a), shown(b), std::move(key), json(a), json(b)});
        }
    };
    // Differences are collected in this order: list settings in kListSettings order, then each
    // message's scroll and text, then the user-defined characters, then the unused bytes.
    for (const auto& s : kListSettings) {
        compare(
            std::string(s.list->caption), std::string(s.key), s.imageIndex, 1,
            [&](const SettingsImage& image) { return entryText(s, image.at(s.imageIndex)); },
            [&](const SettingsImage& image) {
                return listValueJson(*s.list, image.at(s.imageIndex));
            });
    }
    for (std::size_t m = 0; m < kMessageFields.size(); ++m) {
        const auto& f = kMessageFields[m];
        // The scroll flags are one byte for both messages; each message's own flag is its field.
        const std::string a1 = scrollText(a, static_cast<int>(m));
        const std::string b1 = scrollText(b, static_cast<int>(m));
        if (a1 != b1) {
            auto scroll = [&](const SettingsImage& image) {
                Json value = Json::object();
                value.set("scroll", scrollJson(image, static_cast<int>(m)));
                return value;
            };
            out.push_back({std::string(f.caption) + " Scroll", a1, b1, std::string(f.scrollKey),
                           scroll(a), scroll(b)});
        }
        // A message differs when any of its cells differ, even cells that show as blanks, which is
        // why the hex is shown beside the text.
        compare(
            std::string(f.caption), "message" + std::to_string(m + 1), f.imageIndex, f.length,
            [&](const SettingsImage& image) {
                const auto bytes = field(image, f.imageIndex, f.length);
                std::string shown = "|";
                shown += displayedText(bytes, shownCharacterSet(image));
                shown += "| ";
                shown += hexBytes(bytes);
                return shown;
            },
            [&](const SettingsImage& image) { return messageJson(image, m); });
    }
    // Each record is compared whole, its code and its dot columns together.
    for (int n = 1; n <= device::kUdcCount; ++n) {
        const int start = device::udcRecordStart(n);
        compare(
            std::string(kUdcTitle) + " " + std::to_string(n), "udc" + std::to_string(n), start,
            device::kUdcRecordSize,
            [&](const SettingsImage& image) {
                return codeText(image.at(start)) + ", dot columns " +
                       hexBytes(field(image, start + 1, device::kUdcColumns));
            },
            [&](const SettingsImage& image) { return characterJson(image, n); });
    }
    for (const auto& u : kUnused) {
        compare(
            "Bytes the window does not use, offset " + std::to_string(u.first - 1) +
                (u.count > 1 ? "+" : ""),
            "unused" + std::to_string(u.first - 1), u.first, u.count,
            [&](const SettingsImage& image) { return hexBytes(field(image, u.first, u.count)); },
            [&](const SettingsImage& image) { return bytesJson(image, u.first, u.count); });
    }
    // The scroll flags byte holds more than the two flags; bits the window does not show count
    // too.
    if (a.at(device::image_index::kScrollFlags) != b.at(device::image_index::kScrollFlags) &&
        std::none_of(out.begin(), out.end(),
                     [](const FieldDifference& d) { return d.caption.ends_with(" Scroll"); })) {
        // Added only when the byte differs but no Scroll line was recorded. A change in bits the
        // window does not show still appears, and a change already told as a Scroll line is not
        // told twice.
        out.push_back({"Scroll flags byte",
                       hexBytes(field(a, device::image_index::kScrollFlags, 1)),
                       hexBytes(field(b, device::image_index::kScrollFlags, 1)), "scrollFlags",
                       bytesJson(a, device::image_index::kScrollFlags, 1),
                       bytesJson(b, device::image_index::kScrollFlags, 1)});
    }
    return out;
}

Json listValueJson(const device::OptionList& list, int position) {
    // An unknown position keeps its number and gives a null entry and key, so a reader can tell it
    // from a real entry.
    const bool known = list.has(position);
    Json value = Json::object();
    value.set("position", position)
        .set("entry", known ? Json(list.entries[static_cast<std::size_t>(position)]) : Json())
        .set("key", known ? Json(list.key(position)) : Json());
    return value;
}

// Each list setting is keyed by its key and holds its caption, list name, body offset and the
// position fields from listValueJson. Then come the scroll flags, the messages, every user-defined
// character whether used or not, the unused bytes, and the whole image as hex from its second
// byte.
Json settingsJson(const SettingsImage& image) {
    Json settings = Json::object();
    for (const auto& s : kListSettings) {
        const int value = image.at(s.imageIndex);
        Json entry = Json::object();
        entry.set("caption", s.list->caption)
            .set("list", s.list->name)
            .set("offset", static_cast<int>(device::bodyOffset(s.imageIndex)));
        entry.append(listValueJson(*s.list, value));
        settings.set(s.key, std::move(entry));
    }

    const int set = shownCharacterSet(image);
    Json messages = Json::array();
    for (std::size_t m = 0; m < kMessageFields.size(); ++m) {
        Json message = Json::object();
        message.set("caption", kMessageFields[m].caption)
            .set("scroll", scrollJson(image, static_cast<int>(m)));
        message.append(messageJson(image, m));
        messages.push(std::move(message));
    }

    Json characters = Json::array();
    for (int n = 1; n <= device::kUdcCount; ++n) {
        characters.push(characterJson(image, n));
    }

    Json unused = Json::object();
    for (const auto& u : kUnused) {
        // Keyed by first - 1, the same label the text form prints for each range.
        unused.set(std::to_string(u.first - 1), hexBytes(field(image, u.first, u.count)));
    }

    Json out = Json::object();
    out.set("settings", std::move(settings))
        .set("scrollFlags", static_cast<int>(image.scrollFlags().bits))
        .set("characterSet", device::kCharEntries[static_cast<std::size_t>(set)])
        .set("characterSetKey", device::kCharList.key(set))
        .set("messages", std::move(messages))
        .set("characters", std::move(characters))
        .set("unusedBytes", std::move(unused))
        .set("hex", hexBytes(std::span<const std::uint8_t>(image.bytes()).subspan(1)));
    return out;
}

}  // namespace vfd::cli
