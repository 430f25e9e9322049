// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Hexadecimal digits, the one place they are read and written: both editors, the configuration
// window's fill, vfdctl, the records and the generators. Written in upper case with two digits a
// byte; read in either case.
namespace vfd::device {

inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// The value of one hexadecimal digit; nothing for any other character.
constexpr std::optional<std::uint8_t> hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    return std::nullopt;
}

constexpr bool isHexDigit(char c) {
    return hexDigitValue(c).has_value();
}

// The display tools' own reading of one digit, given as a text of at most one character:
// anything that is not a digit (the empty text, a blank, G) is 0. The welcome-message cells never
// report a bad digit, they count it 0.
constexpr std::uint8_t strToDec(std::string_view s) {
    return s.size() == 1 ? hexDigitValue(s[0]).value_or(0) : 0;
}

// Two upper-case digits, "0" in front of a single digit: 0x0A gives "0A".
inline std::string hexByte(std::uint8_t value) {
    return {kHexDigits[value >> 4U], kHexDigits[value & 0x0FU]};
}

// Upper-case digits without a leading zero: 0x05 gives "5".
inline std::string hexNoPad(std::uint8_t value) {
    return value < 0x10 ? std::string(1, kHexDigits[value]) : hexByte(value);
}

// The bytes as pairs of digits with `separator` between them: "1B 40" (or "1B40").
inline std::string hexBytes(std::span<const std::uint8_t> bytes, std::string_view separator = " ") {
    std::string out;
    out.reserve(bytes.size() * (2 + separator.size()));
    for (const std::uint8_t b : bytes) {
        if (!out.empty()) {
            out += separator;
        }
        out += hexByte(b);
    }
    return out;
}

// A number written in hexadecimal digits alone ("E9", "00C4"), at most eight of them; nothing for
// an empty text or any other character.
constexpr std::optional<std::uint32_t> parseHexNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        const auto digit = hexDigitValue(c);
        if (!digit) {
            return std::nullopt;
        }
        value = value * 16 + *digit;
    }
    return value;
}

// Pairs of digits, blanks and tabs between them allowed: "2A 2A 20" or "2a2a20". Nothing for a
// text with any other character or an odd number of digits.
inline std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    // The first digit of a pair, -1 between pairs. (An optional here is taken by GCC's -O3 for
    // one that may be read uninitialised once inlined.)
    int high = -1;
    for (const char c : text) {
        if (c == ' ' || c == '\t') {
            continue;
        }
        const auto value = hexDigitValue(c);
        if (!value) {
            return std::nullopt;
        }
        if (high < 0) {
            high = *value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + *value));
            high = -1;
        }
    }
    if (high >= 0) {
        return std::nullopt;
    }
    return bytes;
}

// The welcome-message rule: the cells' texts are joined first and the joined text is then read
// in pairs, so an empty or one-digit cell moves every later digit up. Gives exactly `count`
// bytes; digits past the end of the joined text count 0, and so does anything not a digit.
inline std::vector<std::uint8_t> joinAndPair(const std::vector<std::string>& cells, int count) {
    std::string joined;
    for (const auto& cell : cells) {
        joined += cell;
    }
    auto digitAt = [&joined](std::size_t pos) -> std::uint8_t {
        return pos < joined.size() ? strToDec(std::string_view(joined).substr(pos, 1)) : 0;
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
        bytes.push_back(static_cast<std::uint8_t>(digitAt(2 * k) * 16 + digitAt(2 * k + 1)));
    }
    return bytes;
}

}  // namespace vfd::device
