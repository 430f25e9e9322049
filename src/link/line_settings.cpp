// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/line_settings.h"

#include <cctype>
#include <string>
#include <vector>

namespace vfd::link {

namespace {
// Starts with one empty field and opens another at each comma, so n commas give n+1 fields. Blanks
// and tabs are dropped anywhere, so "96 00" reads as "9600". An empty text gives one empty field.
std::vector<std::string> splitFields(std::string_view text) {
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == ',') {
            fields.emplace_back();
        } else if (c != ' ' && c != '\t') {
            fields.back() += c;
        }
    }
    return fields;
}

// At most seven digits, so the value stays below 10,000,000 and the int sum cannot overflow. A
// sign or any non-digit refuses the text, and both bounds are inclusive.
std::optional<int> wholeNumber(const std::string& s, int low, int high) {
    if (s.empty() || s.size() > 7) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}
}  // namespace

std::optional<LineSettings> parseLineSettings(std::string_view text) {
    const auto fields = splitFields(text);
    // Exactly four fields are needed: "9600,n,8" or a trailing comma is refused. "9600, E ,7,2"
    // gives 9600, Even, 7, Two.
    if (fields.size() != 4) {
        return std::nullopt;
    }
    LineSettings s;
    const auto baud = wholeNumber(fields[0], 50, 4000000);
    if (!baud) {
        return std::nullopt;
    }
    s.baud = *baud;
    if (fields[1].size() != 1) {
        return std::nullopt;
    }
    switch (std::tolower(static_cast<unsigned char>(fields[1][0]))) {
        case 'n':
            s.parity = Parity::None;
            break;
        case 'e':
            s.parity = Parity::Even;
            break;
        case 'o':
            s.parity = Parity::Odd;
            break;
        case 'm':
            s.parity = Parity::Mark;
            break;
        case 's':
            s.parity = Parity::Space;
            break;
        default:
            return std::nullopt;
    }
    const auto bits = wholeNumber(fields[2], 5, 8);
    if (!bits) {
        return std::nullopt;
    }
    s.dataBits = *bits;
    // Stop bits must match exactly, so "2.0" is refused, while data bits "08" pass wholeNumber as
    // 8.
    if (fields[3] == "1") {
        s.stopBits = StopBits::One;
    } else if (fields[3] == "1.5") {
        s.stopBits = StopBits::OneAndHalf;
    } else if (fields[3] == "2") {
        s.stopBits = StopBits::Two;
    } else {
        return std::nullopt;
    }
    return s;
}

// For 9600,n,8,1 this gives 2×9 + 0 + 2 = 20 half bits and 500000×20/9600 = 1041 µs, truncated.
// The 64-bit product keeps large speeds from overflowing.
int characterTimeUs(const LineSettings& s) {
    // Counted in half bits so that 1.5 stop bits stays exact.
    int halfBits = 2 * (1 + s.dataBits);
    if (s.parity != Parity::None) {
        halfBits += 2;
    }
    halfBits += s.stopBits == StopBits::One ? 2 : s.stopBits == StopBits::OneAndHalf ? 3 : 4;
    return static_cast<int>(500000LL * halfBits / s.baud);
}

// Parity is always written in lower case, so parsing "9600,N,8,1" and writing it back gives
// "9600,n,8,1".
std::string lineSettingsText(const LineSettings& settings) {
    char parity = 'n';
    switch (settings.parity) {
        case Parity::Even:
            parity = 'e';
            break;
        case Parity::Odd:
            parity = 'o';
            break;
        case Parity::Mark:
            parity = 'm';
            break;
        case Parity::Space:
            parity = 's';
            break;
        case Parity::None:
            break;
    }
    const char* stop = settings.stopBits == StopBits::Two          ? "2"
                       : settings.stopBits == StopBits::OneAndHalf ? "1.5"
                                                                   : "1";
    return std::to_string(settings.baud) + "," + parity + "," + std::to_string(settings.dataBits) +
           "," + stop;
}

}  // namespace vfd::link
