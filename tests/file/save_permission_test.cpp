// SPDX-License-Identifier: GPL-3.0-or-later
// Saving where the user's rights decide: a read-only file is refused and left as it was, and a
// writable file in a folder the user may not write is still saved (in place). Root may write
// anything, so under root the probe runs as the unprivileged user "nobody".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Outcome of one probe run: its exit code and its trimmed standard output.
struct Probe {
    int exitCode = -1;
    QString said;
};

class SavePermission : public ::testing::Test {
protected:
    // The probe is copied into the shared folder, and both get mode 0755, so that user 65534 can
    // reach and run it after run() drops root.
    void SetUp() override {
        ASSERT_TRUE(shared.isValid());
        probe = shared.filePath(QStringLiteral("save_probe"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SAVE_PROBE), probe));
        ::chmod(QFile::encodeName(shared.path()).constData(), 0755);
        ::chmod(QFile::encodeName(probe).constData(), 0755);
    }
    // A file of `size` bytes 0x11 with the given mode, in `folder`.
    QString place(const QString& folder, const char* name, mode_t mode, int size = 126) {
        const QString file = folder + QLatin1Char('/') + QLatin1String(name);
        QFile f(file);
        // EXPECT rather than ASSERT is used here because gtest's ASSERT macros only work in
        // functions that return void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, '\x11'));
        // The bytes are written before `mode` is applied, so even a 0444 or 0200 file starts with
        // its content.
        f.close();
        ::chmod(QFile::encodeName(file).constData(), mode);
        return file;
    }
    // As root, setpriv runs the probe as user and group 65534, with either no supplementary groups
    // or only `group`; otherwise the current user's own rights decide.
    Probe run(const QString& file, const QString& group = {}) {
        QProcess p;
        if (::geteuid() == 0) {
            const QString groups =
                group.isEmpty() ? QStringLiteral("--clear-groups") : "--groups=" + group;
            p.start(QStringLiteral("setpriv"),
                    {"--reuid=65534", "--regid=65534", groups, probe, file});
        } else {
            p.start(probe, {file});
        }
        EXPECT_TRUE(p.waitForFinished(10000));
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed()};
    }
    // A file that cannot be opened gives an empty array, which never equals any content a test
    // expects.
    static QByteArray contentOf(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir shared{QStringLiteral("/tmp/vfd-save-XXXXXX")};
    QString probe;
};

// No one has the write bit, so neither the owner nor 65534 may write; the probe must exit 1, say
// "not writable" and leave all 126 bytes as they were.
TEST_F(SavePermission, AReadOnlyFileIsRefusedAndKeepsItsBytes) {
    const QString file = place(shared.path(), "locked.vfd", 0444);
    const Probe p = run(file);
    EXPECT_EQ(p.exitCode, 1);
    EXPECT_NE(p.said.indexOf(QStringLiteral("not writable")), -1) << p.said.toStdString();
    EXPECT_EQ(contentOf(file), QByteArray(126, '\x11'));
}

TEST_F(SavePermission, AWritableFileInAReadOnlyFolderIsWrittenInPlace) {
    const QString folder = shared.filePath(QStringLiteral("locked-folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // The file is placed before the folder becomes 0555, since after that no entry can be added;
    // the file's own 0666 still lets the probe write it.
    const QString file = place(folder, "open.vfd", 0666, 200);
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    const Probe p = run(file);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The folder was reopened before any check so that cleanup can delete it; the 200-byte file
    // must keep its last 200 − 126 = 74 bytes.
    EXPECT_EQ(p.exitCode, 0) << p.said.toStdString();
    // The settings are new and the longer file's tail is kept.
    EXPECT_EQ(contentOf(file), QByteArray(126, '\x5A') + QByteArray(74, '\x11'));
    // Exactly one entry, counting hidden ones, so no temporary file was left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A shared folder of the group "users" (100), and a saver who is in it: what colleagues rely on
// stays as it was. Acting as another user with another group takes root.
class SharedFolder : public SavePermission {
protected:
    // This fixture runs only as root; the setgid bit in 02775 makes new files in the folder take
    // group 100, and that group may add entries.
    void SetUp() override {
        SavePermission::SetUp();
        ASSERT_EQ(::geteuid(), 0u) << "saving as a member of a shared group is tried as root, "
                                      "which can act as another user";
        folder = shared.filePath(QStringLiteral("line"));
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, kUsers), 0);
        ::chmod(QFile::encodeName(folder).constData(), 02775);
    }
    static struct stat statOf(const QString& file) {
        struct stat info {};
        ::stat(QFile::encodeName(file).constData(), &info);
        return info;
    }
    static constexpr gid_t kUsers = 100;
    QString folder;
};

// The probe, as 65534 in group 100, may write this root-owned file only through its group bit; the
// same inode, owner, group and mode, and equal bytes under both links, show the file was written
// in place and not replaced.
TEST_F(SharedFolder, AColleaguesFileKeepsItsOwnerGroupModeAndLinks) {
    const QString file = place(folder, "shop.vfd", 0664);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, kUsers), 0);
    const QString other = folder + QStringLiteral("/shop-copy.vfd");
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
    const struct stat before = statOf(file);
    const Probe p = run(file, QStringLiteral("100"));
    EXPECT_EQ(p.exitCode, 0) << p.said.toStdString();
    EXPECT_EQ(contentOf(file), QByteArray(126, '\x5A'));
    EXPECT_EQ(contentOf(other), contentOf(file)) << "the hard link was broken";
    const struct stat after = statOf(file);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, kUsers);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
}

// Here 65534 owns the file; group 100 and mode 0664 must both survive the save, and no second
// entry may remain.
TEST_F(SharedFolder, TheSaversOwnFileKeepsTheSharedGroupAndItsMode) {
    const QString file = place(folder, "mine.vfd", 0664);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, kUsers), 0);
    const Probe p = run(file, QStringLiteral("100"));
    EXPECT_EQ(p.exitCode, 0) << p.said.toStdString();
    EXPECT_EQ(contentOf(file), QByteArray(126, '\x5A'));
    const struct stat after = statOf(file);
    EXPECT_EQ(after.st_gid, kUsers) << "colleagues would lose write access";
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Mode 0200 lets the owner 65534 write the 200 bytes but not read them; the save must still keep
// the 74 bytes it cannot read. The test process, as root, reads the file back whatever its mode.
TEST_F(SharedFolder, ALongerFileThatMayBeWrittenButNotReadIsNotCut) {
    const QString file = place(folder, "sealed.vfd", 0200, 200);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, kUsers), 0);
    const Probe p = run(file, QStringLiteral("100"));
    EXPECT_EQ(p.exitCode, 0) << p.said.toStdString();
    EXPECT_EQ(contentOf(file), QByteArray(126, '\x5A') + QByteArray(74, '\x11'));
}

}  // namespace
