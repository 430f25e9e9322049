// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/message_line.h"

#include <string>

#include "device/hex.h"

namespace vfd::config {

namespace {

// Hexadecimal cells take any text here; whatever is not a digit counts 0 when they are read. A
// character outside ASCII is never a digit, and it must still take exactly one place in the
// joined text, or every later pair would shift differently from what the operator sees.
std::string digitText(const QString& cell) {
    std::string out;
    out.reserve(static_cast<std::size_t>(cell.size()));
    for (const QChar c : cell) {
        out += c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '?';
    }
    return out;
}

}  // namespace

MessageLine::MessageLine(int length)
    : hex_(static_cast<std::size_t>(length)), chars_(static_cast<std::size_t>(length)) {}

QString MessageLine::charText(int i) const {
    const auto code = chars_[index(i)];
    return code ? QString(page_->toChar(*code)) : QString();
}

void MessageLine::setHexText(int i, const QString& text) {
    hex_[index(i)] = text.left(2);
}

bool MessageLine::setCharText(int i, const QString& text) {
    if (text.isEmpty()) {
        chars_[index(i)].reset();
        return true;
    }
    const auto code = page_->toCode(text.front());
    if (!code) {
        return false;
    }
    chars_[index(i)] = *code;
    return true;
}

void MessageLine::setCharCode(int i, std::optional<std::uint8_t> code) {
    // A code 0 is an empty cell: the display shows nothing there.
    chars_[index(i)] = code && *code != 0 ? code : std::nullopt;
}

void MessageLine::switchTo(Entry entry) {
    if (entry == entry_) {
        return;
    }
    entry_ = entry;
    for (std::size_t i = 0; i < hex_.size(); ++i) {
        if (entry == Entry::Ascii) {
            const std::uint8_t code = device::joinAndPair({digitText(hex_[i])}, 1).front();
            chars_[i] = code != 0 ? std::optional<std::uint8_t>(code) : std::nullopt;
            hex_[i].clear();
        } else {
            // An empty character cell leaves its hexadecimal cell as it is; by the time the row
            // is switched that cell is empty anyway.
            if (chars_[i]) {
                hex_[i] = QString::fromStdString(device::hexByte(*chars_[i]));
            }
            chars_[i].reset();
        }
    }
}

void MessageLine::clear() {
    for (std::size_t i = 0; i < hex_.size(); ++i) {
        if (entry_ == Entry::Ascii) {
            chars_[i].reset();
        } else {
            hex_[i].clear();
        }
    }
}

std::vector<std::uint8_t> MessageLine::peekBytes() const {
    std::vector<std::string> cells;
    cells.reserve(hex_.size());
    for (std::size_t i = 0; i < hex_.size(); ++i) {
        if (entry_ == Entry::Hex) {
            cells.push_back(digitText(hex_[i]));
        } else {
            cells.push_back(chars_[i] ? device::hexByte(*chars_[i]) : std::string());
        }
    }
    return device::joinAndPair(cells, length());
}

std::vector<std::uint8_t> MessageLine::takeBytes() {
    switchTo(Entry::Hex);
    return peekBytes();
}

void MessageLine::showBytes(std::span<const std::uint8_t> bytes) {
    switchTo(Entry::Hex);
    for (std::size_t i = 0; i < hex_.size(); ++i) {
        hex_[i] = QString::fromStdString(device::hexByte(i < bytes.size() ? bytes[i] : 0));
    }
}

void MessageLine::setCharacters(const QString& text) {
    for (std::size_t i = 0; i < chars_.size(); ++i) {
        const auto at = static_cast<qsizetype>(i);
        chars_[i] = at < text.size() ? page_->toCode(text[at]) : std::nullopt;
    }
}

}  // namespace vfd::config
