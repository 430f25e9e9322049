// SPDX-License-Identifier: GPL-3.0-or-later
// Two lines of text in each emulation's own commands, as docs/emulations.md lists them with the
// references they come from.
#include "cli/text_commands.h"

#include <string_view>

#include "device/protocol.h"

namespace vfd::cli {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<Bytes>;

// UTC standard mode and LogicControl: US resets the display (a clear glass, the power-on modes),
// DC1 is the overwrite mode, and DLE p puts the cursor on position p, 0x00 to 0x27, so that 0x14
// is the first cell of the lower row.
constexpr std::uint8_t kReset = 0x1F;
constexpr std::uint8_t kOverwriteMode = 0x11;
constexpr std::uint8_t kCursorPosition = 0x10;
constexpr std::uint8_t kUpperRowPosition = 0x00;
constexpr std::uint8_t kLowerRowPosition = device::kDisplayColumns;

// UTC enhanced mode, AEDEX and EMAX: an attention code, a function and its text up to CR; the
// functions put a whole row, so an empty text clears it. These are the attention codes the
// displays start with (a program may change them; a display so changed is not reached here).
constexpr std::string_view kUtcAttention = "\x1Bu";
constexpr std::uint8_t kUtcUpperRow = 'A';
constexpr std::uint8_t kUtcLowerRow = 'B';
constexpr std::string_view kAedexAttention = "!#";
constexpr std::uint8_t kAedexUpperRow = '1';
constexpr std::uint8_t kAedexLowerRow = '2';

// ADM788: SLE1 and SLE2 clear the upper or the lower row and put the cursor at its start.
constexpr std::uint8_t kClearUpperRow = 0x0E;
constexpr std::uint8_t kClearLowerRow = 0x0F;

// DSP800: EOT SOH, a command letter, its parameters, ETB. Positions are characters, '1' the
// first cell of the upper row to 'X' the last of the lower one.
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEtb = 0x17;
constexpr std::uint8_t kDspClear = 'C';
constexpr std::uint8_t kDspCursor = 'P';
constexpr std::uint8_t kFirstCell = '1';
constexpr std::uint8_t kLastCell = kFirstCell + device::kDisplayColumns * device::kDisplayRows - 1;
constexpr std::uint8_t kLowerRowCell = kFirstCell + device::kDisplayColumns;

void append(Bytes& out, const Bytes& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Both rows by a row command each: the lower one is written empty when there is no second
// line, so that nothing of what stood there is left.
Bytes byRowCommands(const Lines& lines, const Bytes& upper, const Bytes& lower, std::uint8_t end) {
    Bytes out;
    for (std::size_t row = 0; row < 2; ++row) {
        append(out, row == 0 ? upper : lower);
        if (row < lines.size()) {
            append(out, lines[row]);
        }
        out.push_back(end);
    }
    return out;
}

Bytes attention(std::string_view code, std::uint8_t function) {
    Bytes out(code.begin(), code.end());
    out.push_back(function);
    return out;
}

// Each line after the command that takes the cursor to the start of its row.
Bytes byCursor(const Lines& lines, Bytes start, const Bytes& upper, const Bytes& lower) {
    for (std::size_t row = 0; row < lines.size(); ++row) {
        append(start, row == 0 ? upper : lower);
        append(start, lines[row]);
    }
    return start;
}

}  // namespace

std::vector<std::uint8_t> textCommands(device::Emulation emulation, const Lines& lines) {
    using device::Emulation;
    const Bytes initialise(device::kInitialise.begin(), device::kInitialise.end());
    switch (emulation) {
        case Emulation::Qv310:
        case Emulation::Epson:
            return byCursor(lines, initialise, {},
                            {device::kUs, device::kCursorCommand, 1, device::kDisplayRows});
        case Emulation::Cd5220: {
            Bytes out = initialise;
            append(out, byRowCommands(
                            lines, {device::kEsc, device::kLineCommand, device::kUpperRow},
                            {device::kEsc, device::kLineCommand, device::kLowerRow}, device::kCr));
            return out;
        }
        case Emulation::UtcStandard:
            return byCursor(lines, {kReset}, {kCursorPosition, kUpperRowPosition},
                            {kCursorPosition, kLowerRowPosition});
        case Emulation::LogicControl:
            // It starts writing on the lower row, scrolling upwards.
            return byCursor(lines, {kReset, kOverwriteMode}, {kCursorPosition, kUpperRowPosition},
                            {kCursorPosition, kLowerRowPosition});
        case Emulation::UtcEnhanced:
            return byRowCommands(lines, attention(kUtcAttention, kUtcUpperRow),
                                 attention(kUtcAttention, kUtcLowerRow), device::kCr);
        case Emulation::Aedex:
        case Emulation::Emax:
            return byRowCommands(lines, attention(kAedexAttention, kAedexUpperRow),
                                 attention(kAedexAttention, kAedexLowerRow), device::kCr);
        case Emulation::Adm788: {
            Bytes out = byCursor(lines, {}, {kClearUpperRow}, {kClearLowerRow});
            if (lines.size() < 2) {
                out.push_back(kClearLowerRow);
            }
            return out;
        }
        case Emulation::Dsp800:
            return byCursor(lines, {kEot, kSoh, kDspClear, kFirstCell, kLastCell, kEtb},
                            {kEot, kSoh, kDspCursor, kFirstCell, kEtb},
                            {kEot, kSoh, kDspCursor, kLowerRowCell, kEtb});
    }
    return {};
}

}  // namespace vfd::cli
