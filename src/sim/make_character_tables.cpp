// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the C++ source of the character generator's font (sim/character_tables.h) from a BDF
// font, so that no bitmap is typed in by hand:
//
//   make_character_tables OUTPUT.cpp FONT.bdf
//
// The font must fit kFontColumns by kFontRows cells.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/generated_source.h"
#include "device/hex.h"
#include "sim/character_tables.h"

namespace {

using vfd::generated::hex;

using vfd::sim::tables::kFontColumns;
using vfd::sim::tables::kFontRows;

using Columns = std::array<std::uint8_t, kFontColumns>;

// Every error in reading the font ends up here; `main` catches it, prints the message and returns
// 1.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

// `where` is the file and line number, so a failure names the spot in the font.
int hexValue(const std::string& text, const std::string& where) {
    const auto value = vfd::device::parseHexNumber(text);
    if (!value) {
        fail(where + ": \"" + text + "\" is not a hexadecimal number");
    }
    return static_cast<int>(*value);
}

// The glyphs of a BDF font by code point. Each bitmap is placed in the font's cell by its
// bounding box, the cell's top row being the font's ascent above the baseline.
std::map<char32_t, Columns> readBdf(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) {
        fail(path.string() + ": cannot be read");
    }
    std::map<char32_t, Columns> glyphs;
    int ascent = -1;
    int cellLeft = 0;
    long encoding = -1;
    int width = 0;
    int height = 0;
    int left = 0;
    int bottom = 0;
    int bitmapRow = -1;  // the bitmap line expected next, -1 outside a bitmap
    Columns columns{};
    std::string line;
    int number = 0;
    // A glyph's ENCODING and BBX values stay set from their own lines until its BITMAP, so the
    // order of keywords within a character does not matter before that.
    while (std::getline(in, line)) {
        ++number;
        const std::string where = path.string() + ":" + std::to_string(number);
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        // Inside a bitmap, every line up to ENDCHAR is a row of hex digits, whatever its first
        // word looks like.
        if (bitmapRow >= 0 && keyword != "ENDCHAR") {
            const int bits = hexValue(keyword, where);
            const int digits = static_cast<int>(keyword.size());
            // Row 0 is the cell's top. For example, with ascent 7, BBX height 7 and bottom -1, the
            // glyph's first line lands on row 7 - (-1 + 7) + 0 = 1.
            const int row = ascent - (bottom + height) + bitmapRow;
            for (int x = 0; x < width; ++x) {
                // Dots are read from the leftmost hex digit down. For "F8" (two digits) at width
                // 5, x runs over bits 7 to 3, giving five dots.
                if ((bits >> (digits * 4 - 1 - x) & 1) == 0) {
                    continue;
                }
                // The column is counted from the cell's left edge, which comes from
                // FONTBOUNDINGBOX, not from the glyph's own box.
                const int column = left - cellLeft + x;
                if (row < 0 || row >= kFontRows || column < 0 || column >= kFontColumns) {
                    fail(where + ": character " + std::to_string(encoding) +
                         " has a dot outside the " + std::to_string(kFontColumns) + " by " +
                         std::to_string(kFontRows) + " cell");
                }
                // Each output byte is one column, with bit n set for a dot in row n counted from
                // the top.
                columns[static_cast<std::size_t>(column)] |= static_cast<std::uint8_t>(1U << row);
            }
            ++bitmapRow;
        } else if (keyword == "FONTBOUNDINGBOX") {
            int w = 0;
            int h = 0;
            int bottomOfCell = 0;
            // Only the cell's left offset is kept, for placing columns; the width and height serve
            // just the size check below.
            words >> w >> h >> cellLeft >> bottomOfCell;
            if (w > kFontColumns || h > kFontRows) {
                fail(where + ": the font's cell is larger than " + std::to_string(kFontColumns) +
                     " by " + std::to_string(kFontRows));
            }
        } else if (keyword == "FONT_ASCENT") {
            words >> ascent;
        } else if (keyword == "ENCODING") {
            words >> encoding;
        } else if (keyword == "BBX") {
            words >> width >> height >> left >> bottom;
        } else if (keyword == "BITMAP") {
            // Without the ascent, rows could not be placed relative to the cell's top.
            if (ascent < 0) {
                fail(where + ": a bitmap before FONT_ASCENT");
            }
            bitmapRow = 0;
            // The column bytes are cleared for each glyph, so no dots carry over from the previous
            // character.
            columns = {};
        } else if (keyword == "ENDCHAR") {
            // The count check catches a bitmap with too few or too many lines for its BBX height.
            if (bitmapRow != height) {
                fail(where + ": the bitmap of character " + std::to_string(encoding) + " has " +
                     std::to_string(bitmapRow) + " lines, not " + std::to_string(height));
            }
            // Below the space are the control codes; the font keeps its stand-in for a missing
            // character at 0, which is no character of its own.
            if (encoding >= 0x20) {
                // If two characters share an encoding, the later one replaces the earlier.
                glyphs[static_cast<char32_t>(encoding)] = columns;
            }
            bitmapRow = -1;
            // Resetting the encoding leaves -1 until the next ENCODING line.
            encoding = -1;
        }
    }
    // A file that yields no characters of 0x20 or above is an error, not an empty table.
    if (glyphs.empty()) {
        fail(path.string() + ": no characters");
    }
    return glyphs;
}

void writeTables(const std::filesystem::path& output, const std::filesystem::path& fontPath,
                 const std::map<char32_t, Columns>& glyphs) {
    // The source is built whole in memory and written in one call at the end.
    std::ostringstream out;
    out << "// Written by make_character_tables from " << fontPath.filename().string()
        << "; made afresh by every build.\n"
        << "#include \"sim/character_tables.h\"\n\nnamespace vfd::sim::tables {\n\n"
        << "namespace {\n\nconstexpr std::array<FontGlyph, " << glyphs.size() << "> kGlyphs = {{\n";
    // The map iterates in ascending code point order, so the generated table is sorted by
    // character.
    for (const auto& [character, columns] : glyphs) {
        out << "    {" << hex(character, 4) << ", {{";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            out << (i == 0 ? "" : ", ") << hex(columns[i], 2);
        }
        out << "}}},\n";
    }
    out << "}};\n\n}  // namespace\n\n"
        << "std::span<const FontGlyph> fontGlyphs() {\n    return kGlyphs;\n}\n";
    out << "\n}  // namespace vfd::sim::tables\n";

    vfd::generated::writeWhole(output, out.str());
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong argument count returns 2, which keeps it apart from a font error's 1.
    if (argc != 3) {
        std::cerr << "usage: make_character_tables OUTPUT.cpp FONT.bdf\n";
        return 2;
    }
    try {
        // The font is read completely before anything is written, so a bad font leaves the output
        // file untouched.
        writeTables(argv[1], argv[2], readBdf(argv[2]));
    } catch (const std::exception& e) {
        std::cerr << "make_character_tables: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
