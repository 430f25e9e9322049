// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/save_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#ifdef _WIN32
#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vfd::file {

namespace fs = std::filesystem;

namespace {

// Pieces are gathered to this size before they go to the system: an exporter writes a row at a
// time.
constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

WriteOutcome refusedAs(WriteProblem problem, std::string reason) {
    return {problem, std::move(reason)};
}

std::string notRegular(const std::string& what) {
    return "it is " + what + ", not a regular file";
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

// The usual bound of the system's path walk.
constexpr int kMostLinks = 40;

WriteOutcome systemFailure(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return {WriteProblem::DiskFull, std::strerror(error)};
        case EACCES:
        case EPERM:
        case EROFS:
            return {WriteProblem::NotWritable, std::strerror(error)};
        default:
            return {WriteProblem::Failed, std::strerror(error)};
    }
}

std::string whatIs(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a named pipe";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

struct Followed {
    fs::path path;
    WriteOutcome refused;
};

// The path with its links followed, each only where the kernel's protected_symlinks rule would
// follow it: in a sticky folder that everyone may write into, only a link that belongs to the
// follower or to the folder's owner. Many systems leave the rule off (containers, older
// kernels), and the tools write where their user points them, /tmp included.
Followed followLinks(const fs::path& path) {
    Followed result;
    std::error_code ec;
    const fs::path absolute = path.is_absolute() ? path : fs::current_path(ec) / path;
    std::vector<std::string> rest;
    for (const fs::path& part : absolute.relative_path()) {
        rest.push_back(part.string());
    }
    std::reverse(rest.begin(), rest.end());  // the next part last
    fs::path done = absolute.root_path();
    int links = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.back());
        rest.pop_back();
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            done = done.parent_path();
            continue;
        }
        const fs::path next = done / part;
        struct stat link {};
        if (::lstat(next.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            done = next;  // a missing part is left for the open to name
            continue;
        }
        if (++links > kMostLinks) {
            result.refused = systemFailure(ELOOP);
            return result;
        }
        struct stat folder {};
        if (::stat(done.c_str(), &folder) != 0) {
            result.refused = systemFailure(errno);
            return result;
        }
        const bool sharedSticky =
            (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
        if (sharedSticky && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) {
            result.refused =
                refusedAs(WriteProblem::UnsafeLink,
                          next.string() + " is a link that another user put into " + done.string() +
                              ", a folder everyone may write into: it is not followed");
            return result;
        }
        const fs::path target = fs::read_symlink(next, ec);
        if (ec) {
            result.refused = systemFailure(ec.value());
            return result;
        }
        std::vector<std::string> parts;
        for (const fs::path& p : target.relative_path()) {
            parts.push_back(p.string());
        }
        rest.insert(rest.end(), parts.rbegin(), parts.rend());
        if (target.is_absolute()) {
            done = target.root_path();
        }
    }
    result.path = done;
    return result;
}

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

std::string temporaryName(const fs::path& target) {
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = "." + target.filename().string() + ".";
    for (int i = 0; i < 6; ++i) {
        name += kLetters[generator() % (sizeof kLetters - 1)];
    }
    return (target.parent_path() / name).string();
}

}  // namespace

struct FileWriter::State {
    fs::path asked;
    WriteMode mode = WriteMode::Whole;
    fs::path target;
    std::string temporary;  // empty when written in place
    int fd = -1;
    std::uint64_t written = 0;
    std::vector<std::uint8_t> block;
    WriteOutcome failure;

    bool fail(WriteOutcome outcome) {
        if (failure.ok()) {
            failure = std::move(outcome);
        }
        return false;
    }

    bool writeOut(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = mode == WriteMode::OverStart
                                  ? ::pwrite(fd, data, size, static_cast<off_t>(written))
                                  : ::write(fd, data, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return fail(systemFailure(n < 0 ? errno : EIO));
            }
            data += n;
            size -= static_cast<std::size_t>(n);
            written += static_cast<std::uint64_t>(n);
        }
        return true;
    }

    bool flush() {
        const bool done = block.empty() || writeOut(block.data(), block.size());
        block.clear();
        return done;
    }

    void drop() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
            temporary.clear();
        }
    }

    // Into the file as it stands: the same inode, owner, group, mode and links.
    WriteOutcome openInPlace(const struct stat& present) {
        if (::access(target.c_str(), W_OK) != 0) {
            return refusedAs(WriteProblem::NotWritable,
                             "not writable: " + std::string(std::strerror(errno)));
        }
        // No link is followed any more, and a named pipe swapped in meanwhile does not block.
        fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            return systemFailure(errno);
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
            opened.st_ino != present.st_ino || opened.st_dev != present.st_dev) {
            drop();
            return refusedAs(WriteProblem::Failed, "it was replaced while it was being opened");
        }
        return {};
    }

    // A new file beside the target, renamed over it at the end. Mode 0666 less the umask for a
    // new file; a file that replaces another is private until it has the old one's group and
    // mode.
    WriteOutcome openBeside(const struct stat* present) {
        int error = EEXIST;
        for (int tries = 0; tries < 100 && error == EEXIST; ++tries) {
            temporary = temporaryName(target);
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        present != nullptr ? 0600 : 0666);
            error = fd < 0 ? errno : 0;
        }
        if (fd < 0) {
            temporary.clear();
            return systemFailure(error);
        }
        if (present != nullptr) {
            const uid_t owner = ::geteuid() == 0 ? present->st_uid : static_cast<uid_t>(-1);
            if (::fchown(fd, owner, present->st_gid) != 0 ||
                ::fchmod(fd, present->st_mode & 07777) != 0) {
                WriteOutcome failed = systemFailure(errno);
                drop();
                return failed;
            }
        }
        return {};
    }
};

WriteOutcome FileWriter::open() {
    Followed followed = followLinks(d_->asked);
    if (!followed.refused.ok()) {
        d_->fail(followed.refused);
        return followed.refused;
    }
    d_->target = std::move(followed.path);
    struct stat present {};
    const bool exists = ::lstat(d_->target.c_str(), &present) == 0;
    WriteOutcome opened;
    if (exists && !S_ISREG(present.st_mode)) {
        opened = refusedAs(WriteProblem::NotAFile, notRegular(whatIs(present.st_mode)));
    } else if (d_->mode == WriteMode::OverStart) {
        opened = exists ? d_->openInPlace(present) : systemFailure(ENOENT);
    } else if (exists && replacingChangesIt(present)) {
        opened = d_->openInPlace(present);
    } else {
        opened = d_->openBeside(exists ? &present : nullptr);
        // In a folder the user may not write, a file the user may write is written in place.
        if (exists && opened.problem == WriteProblem::NotWritable) {
            opened = d_->openInPlace(present);
        }
    }
    if (!opened.ok()) {
        d_->fail(opened);
    }
    return opened;
}

bool FileWriter::write(std::span<const std::uint8_t> piece) {
    if (d_->fd < 0 || !d_->failure.ok()) {
        return d_->fail(refusedAs(WriteProblem::Failed, "the file is not open"));
    }
    if (d_->block.size() + piece.size() > kBlockSize && !d_->flush()) {
        return false;
    }
    if (piece.size() >= kBlockSize) {
        return d_->writeOut(piece.data(), piece.size());
    }
    d_->block.insert(d_->block.end(), piece.begin(), piece.end());
    return true;
}

WriteOutcome FileWriter::commit() {
    State& d = *d_;
    if (d.fd < 0 && d.failure.ok()) {
        d.fail(refusedAs(WriteProblem::Failed, "the file is not open"));
    }
    if (d.failure.ok() && d.flush()) {
        // Written in place, a shorter content than the old leaves no old bytes behind it.
        if (d.mode == WriteMode::Whole && d.temporary.empty() &&
            ::ftruncate(d.fd, static_cast<off_t>(d.written)) != 0) {
            d.fail(systemFailure(errno));
        }
        // Where the system keeps writes back, a full disk shows only here.
        if (d.failure.ok() && ::fsync(d.fd) != 0 && errno != EINVAL && errno != ENOTSUP) {
            d.fail(systemFailure(errno));
        }
        const int fd = d.fd;
        d.fd = -1;
        if (::close(fd) != 0) {
            d.fail(systemFailure(errno));
        }
        if (d.failure.ok() && !d.temporary.empty()) {
            if (::rename(d.temporary.c_str(), d.target.c_str()) != 0) {
                d.fail(systemFailure(errno));
            } else {
                d.temporary.clear();
            }
        }
    }
    d.drop();
    return d.failure;
}

void FileWriter::cancel() {
    d_->block.clear();
    d_->drop();
}

#else  // Windows: no links in the way, and Qt's save file replaces a file as the system lets it.

struct FileWriter::State {
    fs::path asked;
    WriteMode mode = WriteMode::Whole;
    fs::path target;  // no links are followed here: always the path asked for
    std::unique_ptr<QSaveFile> whole;
    std::unique_ptr<QFile> start;
    std::vector<std::uint8_t> block;
    WriteOutcome failure;

    QFileDevice* device() const {
        return whole ? static_cast<QFileDevice*>(whole.get()) : start.get();
    }
    bool fail(WriteOutcome outcome) {
        if (failure.ok()) {
            failure = std::move(outcome);
        }
        return false;
    }
    bool failFromDevice() {
        QFileDevice* file = device();
        const WriteProblem problem = file != nullptr && file->error() == QFileDevice::ResourceError
                                         ? WriteProblem::DiskFull
                                         : WriteProblem::Failed;
        return fail({problem, file != nullptr ? file->errorString().toStdString() : std::string()});
    }
    bool flush() {
        QFileDevice* file = device();
        const auto size = static_cast<qint64>(block.size());
        const bool done =
            block.empty() || file->write(reinterpret_cast<const char*>(block.data()), size) == size;
        block.clear();
        return done || failFromDevice();
    }
};

WriteOutcome FileWriter::open() {
    if (const std::string what = notARegularFile(d_->asked); !what.empty()) {
        d_->fail(refusedAs(WriteProblem::NotAFile, notRegular(what)));
        return d_->failure;
    }
    const QString name = QFile::decodeName(QByteArray::fromStdString(d_->asked.string()));
    if (d_->mode == WriteMode::OverStart) {
        d_->start = std::make_unique<QFile>(name);
        // Read and write: Qt shortens a file opened for writing alone.
        if (!d_->start->open(QIODevice::ReadWrite | QIODevice::ExistingOnly |
                             QIODevice::Unbuffered)) {
            d_->failFromDevice();
        }
        return d_->failure;
    }
    d_->whole = std::make_unique<QSaveFile>(name);
    d_->whole->setDirectWriteFallback(true);
    // Unbuffered, so that a failed write is seen when it happens: Qt's own buffer would meet
    // the failure only while committing, and replace the file all the same.
    if (!d_->whole->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        d_->fail({WriteProblem::NotWritable, d_->whole->errorString().toStdString()});
    }
    return d_->failure;
}

bool FileWriter::write(std::span<const std::uint8_t> piece) {
    if (d_->device() == nullptr || !d_->failure.ok()) {
        return d_->fail(refusedAs(WriteProblem::Failed, "the file is not open"));
    }
    if (d_->block.size() + piece.size() > kBlockSize && !d_->flush()) {
        return false;
    }
    d_->block.insert(d_->block.end(), piece.begin(), piece.end());
    return d_->block.size() < kBlockSize || d_->flush();
}

WriteOutcome FileWriter::commit() {
    State& d = *d_;
    if (d.device() == nullptr && d.failure.ok()) {
        d.fail(refusedAs(WriteProblem::Failed, "the file is not open"));
    }
    if (d.failure.ok() && d.flush()) {
        if (d.whole && !d.whole->commit()) {
            d.failFromDevice();
        }
        if (d.start && !d.start->flush()) {
            d.failFromDevice();
        }
        if (d.start) {
            d.start->close();
        }
    }
    cancel();
    return d.failure;
}

void FileWriter::cancel() {
    d_->block.clear();
    if (d_->whole) {
        d_->whole->cancelWriting();
        d_->whole.reset();
    }
    d_->start.reset();
}

#endif

FileWriter::FileWriter(fs::path path, WriteMode mode) : d_(std::make_unique<State>()) {
    d_->asked = std::move(path);
    d_->mode = mode;
}

FileWriter::~FileWriter() {
    cancel();
}

const fs::path& FileWriter::target() const {
    return d_->target.empty() ? d_->asked : d_->target;
}

bool FileWriter::write(std::string_view piece) {
    return write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(piece.data()),
                                               piece.size()));
}

std::string saveFile(const fs::path& path, std::span<const std::uint8_t> content) {
    FileWriter out(path);
    if (WriteOutcome opened = out.open(); !opened.ok()) {
        return opened.reason;
    }
    out.write(content);
    return out.commit().reason;
}

std::string overwriteStart(const fs::path& path, std::span<const std::uint8_t> content) {
    FileWriter out(path, WriteMode::OverStart);
    if (WriteOutcome opened = out.open(); !opened.ok()) {
        return opened.reason;
    }
    out.write(content);
    return out.commit().reason;
}

}  // namespace vfd::file
