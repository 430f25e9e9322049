// SPDX-License-Identifier: GPL-3.0-or-later
// Serial ports on the network, end to end: vfdctl through Debian's ser2net in front of a virtual
// display, pyserial's clients (Debian's python3-serial) against the virtual display's own
// listeners, fault switches given to a running display, and the trace. Every peer is a real
// program started here; one that cannot be started fails the test with the reason.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <ostream>

#include "support/program_run.h"
#include "support/sim_process.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace vfd {
namespace {

using testing::Ran;
using testing::SimProcess;

constexpr const char* kPython = "/usr/bin/python3";  // Debian's, which sees python3-serial
constexpr const char* kSer2net = "/usr/sbin/ser2net";

Ran vfdctl(const QStringList& args) {
    return testing::runProgram(QStringLiteral(VFDCTL_PATH), args);
}

// A pyserial script; `url` is handed to it as sys.argv[1].
Ran python(const QString& script, const QString& url) {
    return testing::runProgram(QString::fromLatin1(kPython), {QStringLiteral("-c"), script, url},
                               20000);
}

// The address of each socket listening on TCP port `port` on this machine, from the kernel's
// table ("0100007F" is 127.0.0.1, "00000000" every address).
QStringList listenersOn(int port) {
    QStringList found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString wanted = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QStringList fields =
                QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // local_address, and state 0A: listening.
            if (fields.size() > 3 && fields[1].endsWith(wanted) &&
                fields[3] == QLatin1String("0A")) {
                found << fields[1].section(QLatin1Char(':'), 0, 0);
            }
        }
    }
    return found;
}

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class Network : public ::testing::Test {
protected:
    void SetUp() override { testing::usePrivatePortFolder(); }

    SimProcess& display(std::unique_ptr<SimProcess> sim) {
        displays.push_back(std::move(sim));
        SimProcess& d = *displays.back();
        EXPECT_TRUE(d.started()) << "the virtual display did not start: "
                                 << d.output().toStdString();
        return d;
    }
    SimProcess& listening(const char* how, const QStringList& options = {}) {
        return display(std::make_unique<SimProcess>(QLatin1String(how), options));
    }

    // ser2net in front of pseudo-terminals, one connection per line: {accepter, device}.
    bool startSer2net(const QList<QPair<QString, QString>>& connections) {
        QString config;
        int n = 0;
        for (const auto& [accepter, device] : connections) {
            // "local": the virtual display's terminal has no modem lines to wait for.
            config += QStringLiteral(
                          "connection: &c%1\n  accepter: %2\n  connector: "
                          "serialdev,%3,9600n81,local\n")
                          .arg(n++)
                          .arg(accepter, device);
        }
        QFile file(scratch.filePath(QStringLiteral("ser2net.yaml")));
        if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
            ADD_FAILURE() << "cannot write ser2net's configuration";
            return false;
        }
        file.close();
        ser2net.setProcessChannelMode(QProcess::MergedChannels);
        ser2net.start(
            QString::fromLatin1(kSer2net),
            {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), file.fileName(),
             QStringLiteral("-P"), scratch.filePath(QStringLiteral("ser2net.pid"))});
        if (!ser2net.waitForStarted(5000)) {
            ADD_FAILURE() << "ser2net (Debian's ser2net, scripts/setup.sh installs it) did not "
                             "start: "
                          << ser2net.errorString().toStdString();
            return false;
        }
        return true;
    }
    // Waits until something listens on `port`, without connecting to it.
    bool waitForListener(int port) {
        for (int i = 0; i < 100; ++i) {
            if (!listenersOn(port).isEmpty()) {
                return true;
            }
            if (ser2net.state() == QProcess::NotRunning) {
                break;
            }
            QThread::msleep(50);
        }
        ADD_FAILURE() << "nothing listens on port " << port
                      << "; ser2net said: " << ser2net.readAll().toStdString();
        return false;
    }

    void TearDown() override {
        if (ser2net.state() != QProcess::NotRunning) {
            ser2net.terminate();
            if (!ser2net.waitForFinished(3000)) {
                ser2net.kill();
                ser2net.waitForFinished(3000);
            }
        }
    }

    QTemporaryDir scratch;
    QProcess ser2net;
    std::vector<std::unique_ptr<SimProcess>> displays;
};

TEST_F(Network, VfdctlReachesADisplayBehindSer2netByRfc2217AndRawTcp) {
    // Two displays, one behind each kind of accepter: ser2net gives a device to one connection
    // at a time.
    SimProcess& viaRfc = display(std::make_unique<SimProcess>(3));
    SimProcess& viaRaw = display(std::make_unique<SimProcess>(4));
    ASSERT_TRUE(viaRfc.started() && viaRaw.started());
    const int rfcPort = freePort();
    const int rawPort = freePort();
    ASSERT_TRUE(startSer2net(
        {{QStringLiteral("telnet(rfc2217),tcp,127.0.0.1,%1").arg(rfcPort), viaRfc.device()},
         {QStringLiteral("tcp,127.0.0.1,%1").arg(rawPort), viaRaw.device()}}));
    ASSERT_TRUE(waitForListener(rfcPort) && waitForListener(rawPort));
    const QString rfc = QStringLiteral("rfc2217://127.0.0.1:%1").arg(rfcPort);
    const QString raw = QStringLiteral("socket://127.0.0.1:%1").arg(rawPort);

    const QString file = scratch.filePath(QStringLiteral("shop.vfd"));
    ASSERT_EQ(vfdctl({QStringLiteral("make"), QStringLiteral("--message1"),
                      QStringLiteral("OVER THE NETWORK"), QStringLiteral("-o"), file})
                  .exitCode,
              0);
    for (const QString& port : {rfc, raw}) {
        SCOPED_TRACE(port.toStdString());
        const Ran identity = vfdctl({QStringLiteral("identify"), QStringLiteral("--port"), port});
        EXPECT_EQ(identity.exitCode, 0) << identity.err.toStdString();
        EXPECT_EQ(identity.out.trimmed(), QStringLiteral("PID:3524"));

        const Ran download = vfdctl({QStringLiteral("download"), file, QStringLiteral("--verify"),
                                     QStringLiteral("--port"), port});
        EXPECT_EQ(download.exitCode, 0) << download.err.toStdString();
        EXPECT_TRUE(download.out.contains(QStringLiteral("verified, serial number VD000001")))
            << download.out.toStdString();

        SimProcess& sim = port == rfc ? viaRfc : viaRaw;
        sim.markOutput();
        const Ran text = vfdctl({QStringLiteral("text"), QStringLiteral("--port"), port,
                                 QStringLiteral("ON THE GLASS")});
        EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
        EXPECT_TRUE(sim.waitForOutputAfterMark("|ON THE GLASS"));
    }

    // The line settings travel with RFC 2217: the display listens at 9600 baud, so a tool at
    // 19200 is not understood, and what comes back is not the identity.
    const Ran fast = vfdctl({QStringLiteral("identify"), QStringLiteral("--port"), rfc,
                             QStringLiteral("--line"), QStringLiteral("19200,n,8,1")});
    EXPECT_NE(fast.exitCode, 0);
    EXPECT_FALSE(fast.out.contains(QStringLiteral("PID:3524")));
    // ... while the raw port has the server's own settings, whatever the tool says.
    EXPECT_EQ(vfdctl({QStringLiteral("identify"), QStringLiteral("--port"), raw,
                      QStringLiteral("--line"), QStringLiteral("19200,n,8,1")})
                  .exitCode,
              0);
}

const QString kAskIdentity = QStringLiteral(
    "import serial, sys\n"
    "s = serial.serial_for_url(sys.argv[1], baudrate=9600, timeout=3)\n"
    "s.write(b'\\x1d\\x49\\x02')\n"
    "print(s.read(8).decode('latin-1'))\n"
    "s.write(b'\\x1b\\x40FROM PYSERIAL')\n"
    "s.flush()\n"
    "s.close()\n");

TEST_F(Network, PyserialClientsGetTheIdentityAndTheGlassShowsTheirText) {
    for (const char* how : {"--listen", "--rfc2217"}) {
        SCOPED_TRACE(how);
        SimProcess& sim = listening(how);
        ASSERT_TRUE(sim.started());
        const QString address = sim.address();
        const QString url =
            (QLatin1String(how) == QLatin1String("--listen") ? QStringLiteral("socket://")
                                                             : QStringLiteral("rfc2217://")) +
            address;
        const Ran run = python(kAskIdentity, url);
        EXPECT_EQ(run.exitCode, 0)
            << "pyserial (Debian's python3-serial) failed: " << run.err.toStdString();
        EXPECT_EQ(run.out.trimmed(), QStringLiteral("PID:3524"));
        EXPECT_TRUE(sim.waitForOutput("|FROM PYSERIAL"));
        // On the loopback address alone: nobody else on the network reaches it.
        EXPECT_EQ(listenersOn(address.section(QLatin1Char(':'), -1).toInt()),
                  QStringList{QStringLiteral("0100007F")});
    }
}

TEST_F(Network, AClientsNoiseDoesNotEndItAndTheNextClientIsServed) {
    SimProcess& sim = listening("--listen");
    ASSERT_TRUE(sim.started());
    const QString url = QStringLiteral("socket://") + sim.address();
    // 4 KiB of noise, the same every run, and the client gone without a word.
    const Ran noise = python(QStringLiteral("import serial, sys, random\n"
                                            "s = serial.serial_for_url(sys.argv[1])\n"
                                            "s.write(random.Random(42).randbytes(4096))\n"
                                            "s.flush()\n"
                                            "s.close()\n"),
                             url);
    EXPECT_EQ(noise.exitCode, 0) << noise.err.toStdString();
    // A second client waits while the first is served, and is served once it hangs up.
    const Ran queue =
        python(QStringLiteral("import serial, sys, time\n"
                              "first = serial.serial_for_url(sys.argv[1], timeout=3)\n"
                              "time.sleep(0.2)\n"
                              "second = serial.serial_for_url(sys.argv[1], timeout=0.5)\n"
                              "second.write(b'\\x1d\\x49\\x02')\n"
                              "print('while the first is on:', second.read(8))\n"
                              "first.close()\n"
                              "second.timeout = 3\n"
                              "print(second.read(8).decode('latin-1'))\n"),
               url);
    EXPECT_EQ(queue.exitCode, 0) << queue.err.toStdString();
    EXPECT_EQ(queue.out, QStringLiteral("while the first is on: b''\nPID:3524\n"));
}

TEST_F(Network, FaultsSwitchedWhileTheDisplayRunsAreSeenByVfdctl) {
    SimProcess& sim = display(std::make_unique<SimProcess>(5));
    ASSERT_TRUE(sim.started());
    const QStringList identify = {QStringLiteral("identify"), QStringLiteral("--port"),
                                  sim.portText()};
    EXPECT_EQ(vfdctl(identify).exitCode, 0);

    sim.markOutput();
    sim.send("--pid PID:9999");
    ASSERT_TRUE(sim.waitForOutputAfterMark("faults: --pid PID:9999"));
    const Ran wrong = vfdctl(identify);
    EXPECT_EQ(wrong.exitCode, 5);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("PID:9999"))) << wrong.err.toStdString();

    sim.markOutput();
    sim.send("--clear");
    ASSERT_TRUE(sim.waitForOutputAfterMark("faults: none"));
    const Ran healthy = vfdctl(identify);
    EXPECT_EQ(healthy.exitCode, 0) << healthy.err.toStdString();
    EXPECT_EQ(healthy.out.trimmed(), QStringLiteral("PID:3524"));

    // A switch it does not know changes nothing, and it says so.
    sim.markOutput();
    sim.send("--reboot");
    EXPECT_TRUE(sim.waitForOutputAfterMark("not switched: --reboot is not a fault switch"));
}

TEST_F(Network, ADownloadIsTracedOnBothSidesWithTimeStampsAndHex) {
    const QString displayTrace = scratch.filePath(QStringLiteral("display.trace"));
    SimProcess& sim = listening("--rfc2217", {QStringLiteral("--trace"), displayTrace});
    ASSERT_TRUE(sim.started());
    const QString file = scratch.filePath(QStringLiteral("a.vfd"));
    const QString toolTrace = scratch.filePath(QStringLiteral("tool.trace"));
    ASSERT_EQ(vfdctl({QStringLiteral("make"), QStringLiteral("-o"), file}).exitCode, 0);
    const Ran run = vfdctl({QStringLiteral("download"), file, QStringLiteral("--port"),
                            QStringLiteral("rfc2217://") + sim.address(), QStringLiteral("--trace"),
                            toolTrace});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    QFile tool(toolTrace);
    ASSERT_TRUE(tool.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromLatin1(tool.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  rfc2217://127\.0\.0\.1:\d+  )"
                       R"((settings|open|close|write|read)( |$))"));
    for (const QString& line : lines) {
        EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
    }
    // The command and its date stamp, the check byte, the decision and the 126 bytes, each
    // written on its own as the display takes them.
    EXPECT_TRUE(lines.filter(QStringLiteral("  write  1  1B  |.|")).size() >= 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("  write  1  EF  |.|")).size() >= 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("  read  1  ")).size() == 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("  write  1  AA  |.|")).size() >= 1);
    EXPECT_EQ(lines.filter(QStringLiteral("  write  ")).size(), 2 + 8 + 1 + 126);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("settings  9600,n,8,1")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("close")));

    // The display's side holds the same bytes the other way round.
    QFile other(displayTrace);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    const QString seen = QString::fromLatin1(other.readAll());
    EXPECT_TRUE(seen.contains(QStringLiteral("  open  client 127.0.0.1:")));
    EXPECT_TRUE(seen.contains(QStringLiteral("  read  ")));
    EXPECT_TRUE(seen.contains(QStringLiteral("  write  1  ")));
}

TEST_F(Network, AServerThatDoesNotAnswerIsNamedWithinTheDeadline) {
    // Something that takes the connection and then says nothing, as a raw port would to telnet.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QProcess tool;
    tool.start(QStringLiteral(VFDCTL_PATH),
               {QStringLiteral("identify"), QStringLiteral("--port"),
                QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort())});
    ASSERT_TRUE(tool.waitForStarted(5000));
    QElapsedTimer timer;
    timer.start();
    // The server's side has to accept in this thread while the tool waits.
    while (tool.state() != QProcess::NotRunning && timer.elapsed() < 10000) {
        silent.waitForNewConnection(20);
        tool.waitForFinished(20);
    }
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(tool.exitCode(), 3);
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardError())
                    .contains(QStringLiteral("did not take up RFC 2217 within 2 seconds")));

    const int closed = freePort();
    const Ran refused = vfdctl({QStringLiteral("identify"), QStringLiteral("--port"),
                                QStringLiteral("socket://127.0.0.1:%1").arg(closed)});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_EQ(refused.firstError(),
              QStringLiteral("socket://127.0.0.1:%1 can't be opened: 127.0.0.1:%1 refused the "
                             "connection (nothing listens there).")
                  .arg(closed));
}

}  // namespace
}  // namespace vfd
