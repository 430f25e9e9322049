// SPDX-License-Identifier: GPL-3.0-or-later
// The programs answer --help and --version on standard output and end, with no display server
// and no window; what their tables do not hold they refuse with their usage, before a window.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "support/program_run.h"

namespace {

TEST(ProgramOptions, HelpAndVersionPrintAndEndWithoutAWindow) {
    struct Case {
        const char* program;
        const char* option;
        const char* starts;
    };
    const Case cases[] = {
        {ZORAVEL_PATH, "--help", "Usage: zoravel"},
        {ZORAVEL_PATH, "-v", "zoravel " VFD_VERSION "\n"},
        {TYMBRIK_PATH, "--version", "tymbrik " VFD_VERSION "\n"},
        {TYMBRIK_PATH, "-h", "Usage: tymbrik"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.option);
        QProcess program;
        // No display server and no offscreen platform: a window could not even be made.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(name));
        }
        program.setProcessEnvironment(environment);
        program.start(QString::fromLatin1(c.program), {QString::fromLatin1(c.option)});
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        // Windows writes its text output with CR LF.
        EXPECT_TRUE(program.readAllStandardOutput().replace("\r\n", "\n").startsWith(c.starts));
    }
}

struct Refused {
    const char* program;
    QStringList arguments;
    const char* problem;  // the first line on standard error
};

TEST(ProgramOptions, UnknownOptionsAndStrayArgumentsAreRefusedWithTheUsageAndNoWindow) {
    const Refused cases[] = {
        {TYMBRIK_PATH, {"--history", "UNIT-B"}, "tymbrik: unknown option --history"},
        {TYMBRIK_PATH, {"--export-xslx", "out.xlsx"}, "tymbrik: unknown option --export-xslx"},
        {TYMBRIK_PATH, {"UNIT-B"}, "tymbrik: unexpected argument \"UNIT-B\""},
        {TYMBRIK_PATH, {"--summary", "--records"}, "tymbrik: --records needs a value (PATH)"},
        {TYMBRIK_PATH, {"--summary=yes"}, "tymbrik: --summary takes no value"},
        {ZORAVEL_PATH, {"--prot", "Com 2"}, "zoravel: unknown option --prot"},
        {ZORAVEL_PATH, {"shop.vfd"}, "zoravel: unexpected argument \"shop.vfd\""},
        {VFDCTL_PATH,
         {"identify", "--port", "Com 1", "--colour", "red"},
         "vfdctl: unknown option --colour"},
        {VFDCTL_PATH,
         {"serial", "extra", "--port", "Com 1"},
         "vfdctl: unexpected argument \"extra\""},
#ifdef VFDSIM_PATH
        {VFDSIM_PATH, {"--headless", "--no-replies"}, "vfdsim: unknown option --no-replies"},
        {VFDSIM_PATH, {"--port", "3", "extra"}, "vfdsim: unexpected argument \"extra\""},
        // Headless there is no window for Qt's options to be meant for.
        {VFDSIM_PATH, {"--headless", "-platform", "offscreen"}, "vfdsim: unknown option -platform"},
#endif
    };
    for (const Refused& c : cases) {
        const QString program = QString::fromLatin1(c.program);
        SCOPED_TRACE(program.section(QLatin1Char('/'), -1).toStdString() + " " +
                     c.arguments.join(QLatin1Char(' ')).toStdString());
        const vfd::testing::Ran run = vfd::testing::runProgram(program, c.arguments, 10000);
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_EQ(run.out, QString());
        EXPECT_EQ(run.firstError().trimmed(), QString::fromUtf8(c.problem));
        EXPECT_TRUE(run.err.contains(QStringLiteral("Usage: ") +
                                     program.section(QLatin1Char('/'), -1).section('.', 0, 0)))
            << run.err.toStdString();
    }
}

// Qt's own options still reach Qt: the window opens on the platform they name and stays.
TEST(ProgramOptions, QtsOwnOptionsStillOpenTheWindow) {
    QProcess zoravel;
    zoravel.start(
        QStringLiteral(ZORAVEL_PATH),
        {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-style=fusion"),
         QStringLiteral("--port"), QStringLiteral("Com 3")});
    ASSERT_TRUE(zoravel.waitForStarted(5000));
    EXPECT_FALSE(zoravel.waitForFinished(1500)) << zoravel.readAllStandardError().toStdString();
    zoravel.kill();
    zoravel.waitForFinished(5000);
}

}  // namespace
