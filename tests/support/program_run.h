// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vfd::testing {

// How a program run from a test ended.
struct Ran {
    int exitCode = -1;
    QString out;
    QString err;
    // Parses all of standard output as one document; if it does not parse, the test gets a
    // non-fatal failure showing the output and the result is an empty object.
    QJsonObject json() const {
        QJsonParseError error{};
        const auto doc = QJsonDocument::fromJson(out.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << out.toStdString();
        return doc.object();
    }
    // The text before the first newline of standard error, or all of it if there is none.
    QString firstError() const { return err.section(QLatin1Char('\n'), 0, 0); }
};

// Runs a built program as a script would, with no display server in its environment.
inline Ran runProgram(const QString& program, const QStringList& args, int ms = 30000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these the program cannot reach a display, so it behaves as it would in a script.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QLatin1String(name));
    }
    p.setProcessEnvironment(env);
    p.start(program, args);
    Ran run;
    // exitCode stays -1 and both outputs stay empty.
    if (!p.waitForStarted(5000)) {
        ADD_FAILURE() << program.toStdString()
                      << " did not start: " << p.errorString().toStdString();
        return run;
    }
    // Output is still collected after a kill, and a killed program reports -1 as its exit code.
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(3000);
        ADD_FAILURE() << program.toStdString()
                      << " did not end in time: " << args.join(' ').toStdString();
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

}  // namespace vfd::testing
