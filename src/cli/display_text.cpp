// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/display_text.h"

#include "device/hex.h"

#include <cctype>

#include "device/character_sets.h"

namespace vfd::cli {

namespace {

// Encodes one code point in one to four bytes, chosen by its size: below 0x80 one byte, below
// 0x800 two, below 0x10000 three, else four. For example U+00E9 becomes C3 A9, that is 0xC0|0x03
// and 0x80|0x29.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6U));
        out += static_cast<char>(0x80 | (c & 0x3FU));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12U));
        out += static_cast<char>(0x80 | ((c >> 6U) & 0x3FU));
        out += static_cast<char>(0x80 | (c & 0x3FU));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18U));
        out += static_cast<char>(0x80 | ((c >> 12U) & 0x3FU));
        out += static_cast<char>(0x80 | ((c >> 6U) & 0x3FU));
        out += static_cast<char>(0x80 | (c & 0x3FU));
    }
}

// The characters of UTF-8 `text`; false for a text that is not UTF-8.
bool decodeUtf8(std::string_view text, std::vector<char32_t>& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int more = 0;
        char32_t c = 0;
        // The lead byte tells how many continuation bytes follow and carries the top bits of the
        // character: 110xxxxx means one more, 1110xxxx two, 11110xxx three. A stray continuation
        // byte or any other lead fails the whole text.
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0U) == 0xC0) {
            more = 1;
            c = lead & 0x1FU;
        } else if ((lead & 0xF0U) == 0xE0) {
            more = 2;
            c = lead & 0x0FU;
        } else if ((lead & 0xF8U) == 0xF0) {
            more = 3;
            c = lead & 0x07U;
        } else {
            return false;
        }
        // A sequence cut short at the end fails instead of reading past it: with a three-byte lead
        // and only two bytes left, i + 2 equals the size.
        if (i + static_cast<std::size_t>(more) >= text.size()) {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0U) != 0x80) {
                return false;
            }
            // Each continuation byte must be 10xxxxxx and adds its six low bits below the bits
            // already gathered.
            c = (c << 6U) | (b & 0x3FU);
        }
        out.push_back(c);
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

}  // namespace

// Maps each stored code through the set's table and appends it as UTF-8, so the text has exactly
// one character per code, blanks and control codes included.
std::string displayedText(std::span<const std::uint8_t> codes, int characterSet) {
    std::string out;
    for (const std::uint8_t code : codes) {
        appendUtf8(out, device::characterOf(code, characterSet, device::kStoredCodeTable));
    }
    return out;
}

EncodedText encodeForDisplay(std::string_view text, int characterSet) {
    EncodedText result;
    std::vector<char32_t> characters;
    if (!decodeUtf8(text, characters)) {
        result.error = "the text is not valid UTF-8";
        return result;
    }
    // A set the display lacks shows as USA.
    const auto set = characterSet >= 0 && characterSet < device::kCharacterSetCount
                         ? static_cast<device::CharacterSet>(characterSet)
                         : device::CharacterSet::UsaEurope;
    // Stops at the first character the set cannot show and clears the codes, so a caller gets
    // either a complete encoding or an error, never part of one.
    for (const char32_t c : characters) {
        if (const auto code = device::codeOf(c, set)) {
            result.codes.push_back(*code);
        } else {
            std::string shown;
            appendUtf8(shown, c);
            result.error = "the character \"" + shown + "\" is not in the display's character set";
            result.codes.clear();
            return result;
        }
    }
    return result;
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    return device::hexBytes(bytes);
}

std::string printableBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (const std::uint8_t b : bytes) {
        // Printable ASCII stays as it is, except the backslash, which is escaped too so that every
        // backslash in the output begins an escape. For example the bytes 41 0A give A, then \x
        // and the hexadecimal digits of 0A.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += static_cast<char>(b);
        } else {
            out += "\\x" + device::hexByte(b);
        }
    }
    return out;
}

// out is replaced only when the whole text parses, so on failure it keeps what it held.
bool parseHexBytes(std::string_view text, std::vector<std::uint8_t>& out) {
    auto bytes = device::parseHexBytes(text);
    if (!bytes) {
        return false;
    }
    out = std::move(*bytes);
    return true;
}

}  // namespace vfd::cli
