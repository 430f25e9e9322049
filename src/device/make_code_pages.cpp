// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the C++ source of the code pages of device/code_pages.h from glibc's charmaps, so that
// no code page is typed in by hand:
//
//   make_code_pages OUTPUT.cpp NAME=CHARMAP.gz ...
//
// NAME is the variable that gets the upper half of the page in CHARMAP (gzip-compressed, as the
// locales package installs them).
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "device/generated_source.h"
#include "device/hex.h"

namespace {

using vfd::generated::hex;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

// One byte, one Unicode character: the CHARMAP section of a glibc charmap, as "<U0410> /x80 ...".
std::array<char32_t, 256> readCharmap(const std::filesystem::path& path) {
    // The unique_ptr closes the file with gzclose on every way out of this function, including the
    // throws from fail below.
    const std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(path.c_str(), "rb"), gzclose);
    if (!file) {
        fail(path.string() + ": cannot be read");
    }
    // Bytes that no entry names stay 0 in page and are written out as 0.
    std::array<char32_t, 256> page{};
    std::array<bool, 256> seen{};
    bool inMap = false;
    std::array<char, 512> buffer{};
    int number = 0;
    // number counts gzgets calls, which match file lines as long as no line is longer than the 511
    // characters the buffer takes.
    while (gzgets(file.get(), buffer.data(), static_cast<int>(buffer.size())) != nullptr) {
        ++number;
        const std::string line(buffer.data());
        // Lines before the "CHARMAP" header are skipped by inMap; "END CHARMAP" does not start
        // with "CHARMAP", so the two tests cannot be confused.
        if (line.starts_with("CHARMAP")) {
            inMap = true;
            continue;
        }
        if (line.starts_with("END CHARMAP")) {
            break;
        }
        // Only single-byte entries: "<Uxxxx>", blank space, one /xNN and then blank space.
        if (!inMap || !line.starts_with("<U")) {
            continue;
        }
        const std::size_t close = line.find('>');
        const std::size_t slash = line.find("/x", close == std::string::npos ? 0 : close);
        // For "<U0410>     /xc0   CYRILLIC ..." close is 6, only blanks lie between it and slash,
        // and the character after "/xc0" is a blank, so the entry is kept. Multi-byte entries such
        // as "/xc0/x80" fail the last test, and ranges such as "<U0041>..<U005A>" fail the
        // blanks-only test.
        if (close == std::string::npos || slash == std::string::npos || slash + 4 >= line.size() ||
            line.find_first_not_of(" \t", close + 1) != slash ||
            std::string(" \t\n").find(line[slash + 4]) == std::string::npos) {
            continue;
        }
        // The digits between "<U" and ">" are the code point; an entry whose digits do not parse
        // is skipped, not reported.
        const auto unicode =
            vfd::device::parseHexNumber(std::string_view(line).substr(2, close - 2));
        const auto byte = vfd::device::parseHexNumber(std::string_view(line).substr(slash + 2, 2));
        if (!unicode || !byte) {
            continue;
        }
        const auto character = *unicode;
        const auto code = *byte;
        // A byte named twice is an error with its line number, not a silent last-one-wins.
        if (seen[code]) {
            fail(path.string() + ":" + std::to_string(number) + ": a second entry for one byte");
        }
        seen[code] = true;
        page[code] = static_cast<char32_t>(character);
    }
    // Only the upper half goes into the output, so a charmap whose printable lower half (0x20 to
    // 0x7E) is not ASCII is refused; control bytes are not checked.
    for (char32_t code = 0x20; code < 0x7F; ++code) {
        if (page[code] != code) {
            fail(path.string() + ": its lower half is not ASCII");
        }
    }
    return page;
}

void writePages(const std::filesystem::path& output,
                const std::vector<std::pair<std::string, std::filesystem::path>>& pages) {
    // The whole source is built in memory, so a charmap that throws stops everything before
    // writeWhole is called.
    std::ostringstream out;
    out << "// Written by make_code_pages from glibc's charmaps; made afresh by every build.\n"
        << "#include \"device/code_pages.h\"\n\nnamespace vfd::device::code_pages {\n";
    for (const auto& [name, path] : pages) {
        const std::array<char32_t, 256> page = readCharmap(path);
        out << "\n// " << path.filename().string() << "\nconst UpperHalf " << name << " = {";
        for (int code = 0x80; code < 0x100; ++code) {
            // Entries 0x80 to 0xFF, eight to a line: 0x80, 0x88 and so on each start a new
            // indented line.
            out << ((code % 8 == 0) ? "\n    " : " ") << hex(page[code], 4) << ",";
        }
        out << "\n};\n";
    }
    out << "\n}  // namespace vfd::device::code_pages\n";
    vfd::generated::writeWhole(output, out.str());
}

}  // namespace

int main(int argc, char** argv) {
    // Only OUTPUT.cpp is required; with no NAME=CHARMAP.gz arguments the file holds just the
    // namespace.
    if (argc < 2) {
        std::cerr << "usage: make_code_pages OUTPUT.cpp NAME=CHARMAP.gz ...\n";
        return 2;
    }
    try {
        std::vector<std::pair<std::string, std::filesystem::path>> pages;
        for (int i = 2; i < argc; ++i) {
            const std::string argument = argv[i];
            const std::size_t equals = argument.find('=');
            // "=x.gz" is refused for its empty NAME, but an empty path after "=" passes here and
            // fails later at gzopen.
            if (equals == std::string::npos || equals == 0) {
                fail("\"" + argument + "\" is not NAME=CHARMAP.gz");
            }
            // Tables are written in argument order; the same NAME twice is not checked here.
            pages.emplace_back(argument.substr(0, equals), argument.substr(equals + 1));
        }
        writePages(argv[1], pages);
    } catch (const std::exception& e) {
        std::cerr << "make_code_pages: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
