// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/save_file.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vfd::file {

namespace fs = std::filesystem;

namespace {

QString toQt(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

std::string fromQt(const QString& text) {
    return text.toStdString();
}

}  // namespace

std::string notARegularFile(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    switch (status.type()) {
        case fs::file_type::regular:
        case fs::file_type::not_found:
        case fs::file_type::none:
            return {};
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::fifo:
            return "a named pipe";
        case fs::file_type::character:
        case fs::file_type::block:
            return "a device";
        case fs::file_type::socket:
            return "a socket";
        default:
            return "not a regular file";
    }
}

#ifndef _WIN32
namespace {

bool inGroup(gid_t group) {
    if (group == ::getegid()) {
        return true;
    }
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<std::size_t>(i)] == group) {
            return true;
        }
    }
    return false;
}

// Replacing the file (a new file renamed over it) would change what others rely on: its owner
// (it would become the saver's), its group where the saver may not give the new file that
// group, or its other names (hard links would keep the old bytes).
bool replacingChangesIt(const struct stat& present) {
    if (present.st_nlink > 1) {
        return true;
    }
    if (::geteuid() == 0) {
        return false;  // root gives the new file the old owner and group
    }
    return present.st_uid != ::geteuid() || !inGroup(present.st_gid);
}

// Writes into the file as it stands: the same inode, owner, group, mode and links. Nothing is
// truncated, so a longer file's bytes after the content stay, whether or not they could be read.
std::string writeInPlace(const fs::path& path, std::span<const std::uint8_t> content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::strerror(errno);
    }
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n =
            ::pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            std::string reason = std::strerror(n < 0 ? errno : EIO);
            ::close(fd);
            return reason;
        }
        done += static_cast<std::size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    std::string reason = synced ? std::string() : std::strerror(errno);
    if (::close(fd) != 0 && synced) {
        return std::strerror(errno);
    }
    return reason;
}

}  // namespace
#endif

std::string overwriteStart(const fs::path& path, std::span<const std::uint8_t> content) {
#ifdef _WIN32
    return saveFile(path, content);
#else
    return writeInPlace(path, content);
#endif
}

std::string saveFile(const fs::path& path, std::span<const std::uint8_t> content) {
    if (const std::string what = notARegularFile(path); !what.empty()) {
        return "it is " + what + ", not a regular file";
    }
#ifndef _WIN32
    // The file the path names, a link followed.
    struct stat present {};
    const bool exists = ::stat(path.c_str(), &present) == 0;
    if (exists && replacingChangesIt(present)) {
        if (::access(path.c_str(), W_OK) != 0) {
            return "not writable: " + std::string(std::strerror(errno));
        }
        return writeInPlace(path, content);
    }
#endif
    const QByteArray bytes(reinterpret_cast<const char*>(content.data()),
                           static_cast<qsizetype>(content.size()));
    const QString name = toQt(path);
    QSaveFile out(name);
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly)) {
        return fromQt(out.errorString());
    }
#ifndef _WIN32
    // The new file takes the old one's place with its owner, group and mode.
    if (exists) {
        const uid_t owner = ::geteuid() == 0 ? present.st_uid : static_cast<uid_t>(-1);
        if (::fchown(out.handle(), owner, present.st_gid) != 0 ||
            ::fchmod(out.handle(), present.st_mode & 07777) != 0) {
            std::string reason = std::strerror(errno);
            out.cancelWriting();
            return reason;
        }
    }
#endif
    if (out.write(bytes) != bytes.size()) {
        std::string reason = fromQt(out.errorString());
        out.cancelWriting();
        return reason;
    }
    if (!out.commit()) {
        return fromQt(out.errorString());
    }
    return {};
}

}  // namespace vfd::file
