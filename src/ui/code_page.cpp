// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/code_page.h"

#include <vector>

#include "device/character_sets.h"
#include "device/option_lists.h"

namespace vfd::ui {

namespace {

// A code the set leaves unassigned becomes U+E000 plus the code: code 0xA0 becomes U+E0A0. Each
// byte thus gets a character no other byte has.
constexpr char16_t kPrivateUseBase = 0xE000;

// The characters a display shows all lie in the Basic Multilingual Plane.
QChar qcharOf(char32_t c) {
    return QChar(static_cast<char16_t>(c));
}

}  // namespace

CodePage::CodePage(device::CharacterSet set) : set_(set) {
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        // Codes below the first shown code (the control codes) keep their own value as their
        // character.
        if (byte < device::kFirstShownCode) {
            chars_[byte] = QChar(static_cast<char16_t>(code));
            continue;
        }
        const char32_t shown = device::characterOf(byte, set);
        chars_[byte] = shown == device::kMissingCharacter
                           ? QChar(static_cast<char16_t>(kPrivateUseBase + code))
                           : qcharOf(shown);
    }
}

// One page is built per set, in enum order, on the first call and kept for the program's life; a
// set value outside that range gets the first page.
const CodePage& CodePage::of(device::CharacterSet set) {
    static const std::vector<CodePage> pages = [] {
        std::vector<CodePage> all;
        all.reserve(static_cast<std::size_t>(device::kCharacterSetCount));
        for (int s = 0; s < device::kCharacterSetCount; ++s) {
            all.push_back(CodePage(static_cast<device::CharacterSet>(s)));
        }
        return all;
    }();
    const auto index = static_cast<std::size_t>(set);
    return index < pages.size() ? pages[index] : pages.front();
}

QChar CodePage::toChar(std::uint8_t code) const {
    return chars_[code];
}

std::optional<std::uint8_t> CodePage::toCode(QChar c) const {
    // This mirrors the constructor, so a control character maps straight back to its own code.
    if (c.unicode() < device::kFirstShownCode) {
        return static_cast<std::uint8_t>(c.unicode());
    }
    // The lowest code that shows the character, as the display's tables give it.
    for (int code = device::kFirstShownCode; code < 256; ++code) {
        // The private-use characters that decode gives for unassigned codes are found here too, so
        // decoded bytes encode back to the same bytes.
        if (chars_[static_cast<std::size_t>(code)] == c) {
            return static_cast<std::uint8_t>(code);
        }
    }
    return std::nullopt;
}

std::optional<QChar> CodePage::firstMissing(const QString& text) const {
    for (const QChar c : text) {
        if (!toCode(c)) {
            return c;
        }
    }
    return std::nullopt;
}

QByteArray CodePage::encode(const QString& text) const {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const auto code = toCode(c);
        // Each character gives exactly one byte, so the output is as long as the text.
        out.append(static_cast<char>(code ? *code : '?'));
    }
    return out;
}

QString CodePage::decode(const QByteArray& bytes) const {
    QString out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        // Every byte has a character in the table, so decoding never fails or drops a byte.
        out.append(toChar(static_cast<std::uint8_t>(b)));
    }
    return out;
}

QString CodePage::caption() const {
    const std::string_view name = device::shortName(set_);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString refusedCharacterNote(QChar c, const CodePage& page, UserCharacters where) {
    // The refused character is quoted, and the set is named by the caption the Char list shows.
    QString note = QStringLiteral("\u201C%1\u201D is not in the display's character set %2.")
                       .arg(QString(c), page.caption());
    // Only where user-defined characters can be drawn does the note add how to show the character
    // through one.
    if (where == UserCharacters::OnTheCharacterPage) {
        note += QStringLiteral(
            " A user-defined character can show it: draw it on the character page, give it a "
            "code, and type that code.");
    }
    return note;
}

}  // namespace vfd::ui
