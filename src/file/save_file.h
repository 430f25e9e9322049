// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// The one way the tools write a file: the settings files, the virtual display's memory, and
// (moved here in time) the exports of the production records.
namespace vfd::file {

// Why a file could not be written.
enum class WriteProblem {
    None,
    NotAFile,     // the target is a folder, a named pipe, a device or a socket
    UnsafeLink,   // a link another user put into a folder everyone may write into
    NotWritable,  // the user may not write the file, or make one in its folder
    DiskFull,     // no room left on its file system, or the user's quota is used up
    Failed,       // any other failure of the system
};

struct WriteOutcome {
    WriteProblem problem = WriteProblem::None;
    std::string reason;  // for a person: the system's own words, or the rule that refused
    bool ok() const { return problem == WriteProblem::None; }
};

enum class WriteMode {
    Whole,      // the content written is the whole file
    OverStart,  // the content goes over the start of an existing file, the rest stays unread
};

// A file written in pieces, for content too large to hold at once (an export of a year's
// records), by the rules every file of the tools is written by:
// - Something that is not a regular file (a named pipe, a device, a folder) is refused without
//   being opened.
// - A link is followed only where Linux's protected_symlinks rule would follow it: in a folder
//   that everyone may write into and that has the sticky bit (/tmp), only a link of the user's
//   own or of the folder's owner. Another user's link there could point at any file of the
//   saver's, and the saver would replace it.
// - The new content goes to a temporary file beside the target that then replaces it, so that a
//   write that fails or is abandoned leaves the old file as it was; the new file takes the old
//   one's group and mode. Where replacing would change what others rely on (the file belongs to
//   another user, has a group the saver may not give a new file, or has other names through
//   hard links), or where no temporary file can be made in the folder, the file is written in
//   place instead, keeping its owner, group, mode and links; a failure there leaves it as far as
//   the write got.
// - A failure names the system's reason ("No space left on device").
//
//     FileWriter out(path);
//     if (WriteOutcome opened = out.open(); !opened.ok()) { ...opened.reason... }
//     for (...) { if (!out.write(piece)) break; }
//     WriteOutcome done = out.commit();   // the first failure of open, write or commit
//
// Pieces are gathered and written in blocks; they may be of any size.
class FileWriter {
public:
    explicit FileWriter(std::filesystem::path path, WriteMode mode = WriteMode::Whole);
    // A write that was not committed is abandoned: the temporary file is removed.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    WriteOutcome open();
    // False once anything has failed; commit() then says what.
    bool write(std::span<const std::uint8_t> piece);
    bool write(std::string_view piece);
    // Makes what was written the file. Gives the first failure of the whole write.
    WriteOutcome commit();
    // Abandons the write; the target stays as it was (unless it was being written in place).
    void cancel();

    // The file written to: the path asked for, with the links it was allowed to follow followed.
    const std::filesystem::path& target() const;

private:
    struct State;
    std::unique_ptr<State> d_;
};

// Writes `content` as the whole file by the rules above. Gives an empty text on success,
// otherwise the reason.
std::string saveFile(const std::filesystem::path& path, std::span<const std::uint8_t> content);

// Writes `content` over the start of an existing file, in place, and leaves the rest of it as it
// is, unread. For a settings file longer than the settings.
std::string overwriteStart(const std::filesystem::path& path,
                           std::span<const std::uint8_t> content);

// What the file system object at `path` is when it is not a regular file ("a folder", "a named
// pipe", ...); empty for a regular file or nothing at all. Looks without opening it.
std::string notARegularFile(const std::filesystem::path& path);

}  // namespace vfd::file
