// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/sim_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <csignal>
#include <memory>
#include <vector>

namespace vfd::testing {

void usePrivatePortFolder() {
    // A fresh folder every time: a display that had to be killed leaves its link behind, and a
    // link to a pseudo-terminal number that has since been reused looks like a live port.
    static std::vector<std::unique_ptr<QTemporaryDir>> folders;
    folders.push_back(std::make_unique<QTemporaryDir>());
    qputenv("XDG_RUNTIME_DIR", folders.back()->path().toLocal8Bit());
}

SimProcess::SimProcess(int number, const QStringList& options) : number_(number) {
    start(QStringList{QStringLiteral("--port"), QString::number(number)} + options,
          "Virtual display on");
}

SimProcess::SimProcess(const QString& listen, const QStringList& options, const QString& where)
    : number_(0) {
    start(QStringList{listen, where} + options, "Virtual display listening on");
}

void SimProcess::start(const QStringList& args, const QByteArray& ready) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(
        QStringLiteral(VFDSIM_PATH),
        QStringList{QStringLiteral("--headless"), QStringLiteral("--state"), statePath()} + args);
    // The display counts as started only when the process launches within 5 s and then prints its
    // ready text within another 5 s.
    started_ = process_.waitForStarted(5000) && waitForOutput(ready, 5000);
}

QString SimProcess::address() {
    const QByteArray text = output();
    const QByteArray lead = "listening on ";
    const qsizetype start = text.indexOf(lead);
    const qsizetype end = start < 0 ? -1 : text.indexOf(' ', start + lead.size());
    return end < 0 ? QString()
                   : QString::fromLatin1(text.mid(start + lead.size(), end - start - lead.size()));
}

void SimProcess::send(const QByteArray& line) {
    process_.write(line + '\n');
    process_.waitForBytesWritten(1000);
}

SimProcess::~SimProcess() {
    stop();
}

bool SimProcess::restart(int ms) {
    // The mark is set before the signal, so a "restarted: " printed by an earlier restart does not
    // end the wait.
    markOutput();
    ::kill(static_cast<pid_t>(process_.processId()), SIGHUP);
    return waitForOutputAfterMark("restarted: ", ms);
}

void SimProcess::stop() {
    if (process_.state() != QProcess::NotRunning) {
        // The display gets 3 s to end on a polite signal before it is killed.
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
}

void SimProcess::kill() {
    process_.kill();
    process_.waitForFinished(3000);
}

QString SimProcess::device() {
    const QByteArray text = output();
    // "(/dev/pts/5)" gives "/dev/pts/5": the text between the first "(/dev/" and the next ")",
    // without the parentheses.
    const qsizetype start = text.indexOf("(/dev/");
    const qsizetype end = start < 0 ? -1 : text.indexOf(')', start);
    return end < 0 ? QString() : QString::fromLocal8Bit(text.mid(start + 1, end - start - 1));
}

QByteArray SimProcess::output() {
    // readAll consumes what it returns, so everything read is kept here, and every search covers
    // the whole output so far.
    output_ += process_.readAll();
    return output_;
}

bool SimProcess::waitForOutput(const QByteArray& text, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!output().contains(text)) {
        const auto left = ms - timer.elapsed();
        // If the time is spent or the display has exited, one last read decides the answer.
        if (left <= 0 || process_.state() == QProcess::NotRunning) {
            return output().contains(text);
        }
        process_.waitForReadyRead(static_cast<int>(left));
    }
    return true;
}

bool SimProcess::waitForOutputAfterMark(const QByteArray& text, int ms) {
    QElapsedTimer timer;
    timer.start();
    // The search starts at the mark, so only text printed after markOutput() counts.
    while (output().indexOf(text, mark_) < 0) {
        const auto left = ms - timer.elapsed();
        if (left <= 0 || process_.state() == QProcess::NotRunning) {
            return output().indexOf(text, mark_) >= 0;
        }
        process_.waitForReadyRead(static_cast<int>(left));
    }
    return true;
}

}  // namespace vfd::testing
