// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/settings_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "file/save_file.h"

namespace vfd::file {

namespace fs = std::filesystem;

namespace {

std::string systemReason() {
    return std::strerror(errno);
}

}  // namespace

ReadResult readSettingsFile(const fs::path& path) {
    ReadResult result;
    // A named pipe or a device would block the read for good: look before opening.
    if (const std::string what = notARegularFile(path); !what.empty()) {
        result.error = "it is " + what + ", not a regular file";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = systemReason();
        return result;
    }
    device::BodyBytes buffer{};
    in.read(reinterpret_cast<char*>(buffer.data()), device::kSettingsFileSize);
    const auto got = static_cast<std::size_t>(in.gcount());
    return device::parseSettingsBytes(std::span<const std::uint8_t>(buffer.data(), got));
}

ReadResult loadSettingsFile(const fs::path& path) {
    ReadResult read = readSettingsFile(path);
    if (!read.body) {
        return read;
    }
    if (std::string problem = device::listByteProblem(*read.body); !problem.empty()) {
        read.error = std::move(problem);
        read.body.reset();
    }
    return read;
}

std::string writeSettingsFile(const fs::path& path, const device::BodyBytes& body) {
    const std::vector<std::uint8_t> settings = device::formatSettingsFile(body, {});
    // A file longer than a settings file is not read at all, whatever its size: the settings go
    // over its first bytes and its rest stays where it is, as the display's own configuration
    // tool left such a file. Reading it whole to keep the rest would take as much memory as the
    // file is long.
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec && size > static_cast<std::uintmax_t>(device::kSettingsFileSize)) {
        return overwriteStart(path, settings);
    }
    return saveFile(path, settings);
}

}  // namespace vfd::file
