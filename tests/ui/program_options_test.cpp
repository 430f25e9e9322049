// SPDX-License-Identifier: GPL-3.0-or-later
// The programs answer --help and --version on standard output and end, with no display server
// and no window; what their tables do not hold they refuse with their usage, before a window.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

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
        // --trace takes its file as every other option its value: the command is no file name.
        {VFDCTL_PATH,
         {"identify", "--port", "Com 1", "--trace"},
         "vfdctl: --trace needs a value (FILE)"},
        {ZORAVEL_PATH, {"--trace"}, "zoravel: --trace needs a value (FILE)"},
        {TYMBRIK_PATH,
         {"--port", "socket://127.0.0.1:4001", "--trace"},
         "tymbrik: --trace needs a value (FILE)"},
#ifdef VFDSIM_PATH
        {VFDSIM_PATH, {"--headless", "--no-replies"}, "vfdsim: unknown option --no-replies"},
        {VFDSIM_PATH, {"--port", "3", "extra"}, "vfdsim: unexpected argument \"extra\""},
        {VFDSIM_PATH, {"--headless", "--listen"}, "vfdsim: --listen needs a value ([HOST:]PORT)"},
        // The fault switches come from the display's own table, and are checked as its rows.
        {VFDSIM_PATH,
         {"--headless", "--first-try-only=yes"},
         "vfdsim: --first-try-only takes no value"},
        {VFDSIM_PATH, {"--headless", "--dark-dots"}, "vfdsim: --dark-dots needs a value (CELLS)"},
        // --clear is a word for the running display's input and menu, no option.
        {VFDSIM_PATH, {"--headless", "--clear"}, "vfdsim: unknown option --clear"},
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

// The network ports and the trace are rows of every table: each program starts with them, and
// the trace file is there before any exchange, as the programs open it first.
TEST(ProgramOptions, NetworkPortsAndTheTraceAreTaken) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString offscreen[] = {QStringLiteral("-platform"), QStringLiteral("offscreen")};
    struct Case {
        const char* program;
        QStringList arguments;  // the trace file is added
        // What the program prints once it runs; none for a window, which must stay open.
        const char* ready;
    };
    const Case cases[] = {
        {ZORAVEL_PATH,
         {offscreen[0], offscreen[1], QStringLiteral("--port"),
          QStringLiteral("rfc2217://127.0.0.1:4001")},
         nullptr},
        {TYMBRIK_PATH,
         {offscreen[0], offscreen[1], QStringLiteral("--records"),
          dir.filePath(QStringLiteral("records.sqlite")), QStringLiteral("--port"),
          QStringLiteral("socket://127.0.0.1:4001")},
         nullptr},
#ifdef VFDSIM_PATH
        {VFDSIM_PATH,
         {QStringLiteral("--headless"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
          QStringLiteral("--state"), dir.filePath(QStringLiteral("raw.vfd")),
          QStringLiteral("--first-try-only"), QStringLiteral("--dark-dots"),
          QStringLiteral("3,21")},
         "Virtual display listening on 127.0.0.1:"},
        {VFDSIM_PATH,
         {QStringLiteral("--headless"), QStringLiteral("--rfc2217=127.0.0.1:0"),
          QStringLiteral("--state"), dir.filePath(QStringLiteral("rfc.vfd")),
          QStringLiteral("--hang-up-in-reply")},
         "Virtual display listening on 127.0.0.1:"},
#endif
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString trace = dir.filePath(QStringLiteral("trace%1.log").arg(++n));
        const QStringList arguments = c.arguments + QStringList{QStringLiteral("--trace"), trace};
        SCOPED_TRACE(QString::fromLatin1(c.program).section(QLatin1Char('/'), -1).toStdString() +
                     " " + arguments.join(QLatin1Char(' ')).toStdString());
        QProcess program;
        program.start(QString::fromLatin1(c.program), arguments);
        ASSERT_TRUE(program.waitForStarted(5000));
        if (c.ready == nullptr) {
            EXPECT_FALSE(program.waitForFinished(1500))
                << program.readAllStandardError().toStdString();
        } else {
            QByteArray out;
            while (!out.contains(c.ready) && program.waitForReadyRead(10000)) {
                out += program.readAllStandardOutput();
            }
            EXPECT_TRUE(out.contains(c.ready))
                << out.toStdString() << program.readAllStandardError().toStdString();
        }
        EXPECT_TRUE(QFileInfo::exists(trace));
        program.kill();
        program.waitForFinished(5000);
    }

    // vfdctl takes --trace with every command, and one that never opens a port writes nothing.
    const QString trace = dir.filePath(QStringLiteral("make.log"));
    const vfd::testing::Ran made = vfd::testing::runProgram(
        QStringLiteral(VFDCTL_PATH),
        {QStringLiteral("make"), QStringLiteral("-o"), dir.filePath(QStringLiteral("shop.vfd")),
         QStringLiteral("--trace"), trace});
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("shop.vfd"))));
    EXPECT_EQ(QFileInfo(trace).size(), 0);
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
