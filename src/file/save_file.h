// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace vfd::file {

// Writes `content` as the whole file so that a failure never leaves it half-written: the new
// content goes to a temporary file beside the target that then replaces it, or, where no
// temporary file can be made there (a folder the user may not write), straight into the target.
// A link is followed and the file it names is written; permissions are kept; a file the user
// may not write, or something that is not a regular file, is refused. Gives an empty text on
// success, otherwise the reason.
//
// Replacing an existing file would change what others rely on when the file belongs to another
// user, has a group the saver may not give a new file, or has other names (hard links): such a
// file is written in place instead, keeping its owner, group, mode and links. Otherwise the new
// file takes the old one's group and mode.
std::string saveFile(const std::filesystem::path& path, std::span<const std::uint8_t> content);

// Writes `content` over the start of an existing file, in place, and leaves the rest of it as it
// is, read or not. For a longer settings file that the user may write but not read.
std::string overwriteStart(const std::filesystem::path& path,
                           std::span<const std::uint8_t> content);

// What the file system object at `path` is when it is not a regular file ("a folder", "a named
// pipe", ...); empty for a regular file or nothing at all. Looks without opening it.
std::string notARegularFile(const std::filesystem::path& path);

}  // namespace vfd::file
