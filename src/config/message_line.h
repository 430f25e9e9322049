// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ui/code_page.h"

namespace vfd::config {

// One welcome-message line as its cells hold it, with no widgets: a row of hexadecimal cells (up
// to two digits each, as typed) and a row of character cells (a code each, or empty), of which
// one is in use: the line's entry. Only the hexadecimal cells carry the message into or out of
// the settings image; the character cells are an entry aid, converted whenever the line is
// switched. A character cell holds the display's code, and shows the character the display's
// character set draws for it, so a code keeps its place when the set changes.
class MessageLine {
public:
    enum class Entry { Hex, Ascii };

    explicit MessageLine(int length);

    int length() const { return static_cast<int>(hex_.size()); }
    Entry entry() const { return entry_; }

    // The character set the character cells are shown and typed in.
    void setCharacterSet(const ui::CodePage& page) { page_ = &page; }
    const ui::CodePage& characterSet() const { return *page_; }

    // Cell i counts from 0.
    const QString& hexText(int i) const { return hex_[index(i)]; }
    std::optional<std::uint8_t> charCode(int i) const { return chars_[index(i)]; }
    // What character cell i shows: the character of its code, empty for none.
    QString charText(int i) const;

    // A hexadecimal cell as typed: at most two characters, kept as they are.
    void setHexText(int i, const QString& text);
    // A character cell as typed: its code in the character set; false (and nothing changed) for
    // a character the set does not have. An empty text empties the cell.
    bool setCharText(int i, const QString& text);
    void setCharCode(int i, std::optional<std::uint8_t> code);

    // The switches between the entries, as the display's configuration tool makes them: a
    // hexadecimal cell becomes the character of its digits (nothing for 00 or an empty cell),
    // a character cell the two digits of its code (an empty one leaves its hexadecimal cell as
    // it was). Selecting the entry the line is in changes nothing.
    void switchTo(Entry entry);

    // Empties the cells of the entry in use.
    void clear();

    // The line's bytes: the hexadecimal cells' texts joined and read in pairs (a character cell
    // counts as the two digits it would become). takeBytes switches the line to hexadecimal entry
    // first, as a download or a save does.
    std::vector<std::uint8_t> peekBytes() const;
    std::vector<std::uint8_t> takeBytes();
    // Hexadecimal entry, every cell two digits; cells past the end of `bytes` get 00.
    void showBytes(std::span<const std::uint8_t> bytes);
    // Character cell i takes character i of `text` (a character the set has not, or none,
    // empties it). Meant for the defaults, which are in character entry.
    void setCharacters(const QString& text);

private:
    std::size_t index(int i) const { return static_cast<std::size_t>(i); }

    Entry entry_ = Entry::Hex;
    std::vector<QString> hex_;
    std::vector<std::optional<std::uint8_t>> chars_;
    const ui::CodePage* page_ = &ui::CodePage::of(device::CharacterSet::UsaEurope);
};

}  // namespace vfd::config
