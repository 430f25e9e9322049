// SPDX-License-Identifier: GPL-3.0-or-later
// The vfdctl program against the virtual display on pseudo-terminals: every command, every exit
// code, the JSON output read back, and settings files passed between it and Zoravel's window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <ostream>

#include "config/config_window.h"
#include "config/message_editor.h"
#include "link/port_names.h"
#include "support/program_run.h"
#include "support/pseudo_terminal.h"
#include "support/scripted_dialogs.h"
#include "support/sim_process.h"

// Declared in whatever namespace Qt's classes live in, so googletest finds this printer by
// argument-dependent lookup and failure messages show a QString as quoted text rather than as raw
// bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace vfd {
namespace {

using testing::ScriptedDialogs;
using testing::SimProcess;

using testing::Ran;

// Runs the built program as a script would, with no display server in its environment.
Ran vfdctl(const QStringList& args) {
    // VFDCTL_PATH is fixed when the tests are built; each call starts a new process and hands back
    // its exit code and captured output as a Ran.
    return testing::runProgram(QStringLiteral(VFDCTL_PATH), args);
}

// A file that cannot be opened reads as an empty array rather than failing the test here, so
// callers pair this with exit-code or existence checks.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets its own temporary folder for settings files and a list of virtual displays; the
// displays are destroyed before the folder, since members go in reverse order of declaration.
class Vfdctl : public ::testing::Test {
protected:
    // Done first in each test so that the displays it starts and the links it makes share one port
    // folder.
    void SetUp() override { testing::usePrivatePortFolder(); }

    // A virtual display on port `number`; the test fails, saying why, when it does not start.
    SimProcess& display(int number, const QStringList& options = {}) {
        // Held through unique_ptr so the reference returned below stays valid when the vector
        // grows for a second display.
        displays.push_back(std::make_unique<SimProcess>(number, options));
        SimProcess& sim = *displays.back();
        // EXPECT rather than ASSERT, because googletest's ASSERT macros can only be used in
        // functions returning void; callers still ASSERT started() before using the display.
        EXPECT_TRUE(sim.started()) << "the virtual display did not start on port " << number << ": "
                                   << sim.output().toStdString();
        return sim;
    }
    // Names a file inside the temporary folder, which is removed with the fixture.
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // A settings file made by vfdctl itself.
    QString made(const char* name, const QStringList& edits) {
        // The edits go between "make" and "-o"; for example, made("a.vfd", {}) runs "vfdctl make
        // -o <dir>/a.vfd".
        const Ran run = vfdctl(QStringList{"make"} + edits + QStringList{"-o", path(name)});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The path is returned even when make failed; the EXPECT above has already recorded that
        // failure with vfdctl's standard error.
        return path(name);
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<SimProcess>> displays;
};

TEST_F(Vfdctl, HelpNamesTheCommandsAndEveryExitCode) {
    const Ran run = vfdctl({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    // Each line is looked for anywhere in standard output, so the help text may grow without
    // breaking the test as long as these lines stay word for word.
    for (const char* part :
         {"download FILE.vfd --port PORT [--port PORT ...]", "Exit status:", "  0  success",
          "  4  the display did not answer", "  7  a settings file cannot be read"}) {
        EXPECT_TRUE(run.out.contains(QLatin1String(part))) << part;
    }
}

TEST_F(Vfdctl, PortsListsTheVirtualDisplayWithItsDevice) {
    SimProcess& sim = display(3);
    ASSERT_TRUE(sim.started());
    // The display prints its terminal in parentheses, for example "(/dev/pts/5)"; the capture is
    // the device path that the listing must repeat.
    const QRegularExpressionMatch device =
        QRegularExpression(QStringLiteral("\\((/dev/pts/\\d+)\\)")).match(sim.output());
    ASSERT_TRUE(device.hasMatch()) << sim.output().toStdString();

    const Ran text = vfdctl({"ports"});
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    // MultilineOption lets ^ and $ match each line of the listing, so the row "Com 3", spaces, the
    // device and "virtual display" must stand on a line of its own.
    EXPECT_TRUE(text.out.contains(
        QRegularExpression(QStringLiteral("^Com 3 +%1 +virtual display$").arg(device.captured(1)),
                           QRegularExpression::MultilineOption)))
        << text.out.toStdString();

    // Other ports may also be listed, so the entry is found by its port name rather than by its
    // position.
    const QJsonArray ports = vfdctl({"ports", "--json"}).json()["ports"].toArray();
    const auto found = std::find_if(ports.begin(), ports.end(), [](const QJsonValue& v) {
        return v.toObject()["port"].toString() == "Com 3";
    });
    ASSERT_NE(found, ports.end());
    EXPECT_EQ(found->toObject()["device"].toString(), device.captured(1));
    EXPECT_EQ(found->toObject()["number"].toInt(), 3);
}

// A display killed on Com 97 left its link and its free lock, and its terminal is somebody
// else's now; a terminal linked in by hand on Com 20 is a port like any other.
TEST_F(Vfdctl, ADeadDisplaysLinkIsNeitherWrittenNorListedAndAHandMadeOneIs) {
    namespace fs = std::filesystem;
    const fs::path folder = link::portFolder();
    fs::create_directories(folder);
    // Replace sets the folder's mode to exactly owner read, write and execute, whatever mode it
    // had before.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    const testing::PseudoTerminal somebodys;
    // The link points at a live terminal that no display serves, so writing through it would reach
    // a stranger's device.
    fs::create_symlink(somebodys.device(), folder / "COM97");
    // Together with the link, this free lock is what an ended display leaves behind on port 97.
    const testing::DisplayLock left(folder, 97, testing::DisplayLock::State::Free);
    const testing::PseudoTerminal byHand;
    fs::create_symlink(byHand.device(), folder / "COM20");

    const Ran text = vfdctl({"text", "--port", "Com 97", "HELLO97"});
    // Exit code 3 is the same code the table below gives a port that cannot be opened.
    EXPECT_EQ(text.exitCode, 3);
    EXPECT_EQ(text.err.trimmed().toStdString(),
              "Com 97 can't be opened: there is no such port (the link " +
                  (folder / "COM97").string() + " was left by a virtual display that has ended).");
    const Ran ports = vfdctl({"ports"});
    EXPECT_EQ(ports.exitCode, 0);
    EXPECT_FALSE(ports.out.contains(QLatin1String("Com 97"))) << ports.out.toStdString();
    EXPECT_TRUE(
        ports.out.contains(QRegularExpression(QStringLiteral("^Com 20 +%1 +pseudo-terminal$")
                                                  .arg(QString::fromStdString(byHand.device())),
                                              QRegularExpression::MultilineOption)))
        << ports.out.toStdString();
    // Checked after both the text command and the listing, so neither one may have probed the
    // stale link.
    EXPECT_FALSE(somebodys.heardAnything()) << "the search or the text reached somebody's terminal";

    // Nothing answers on that terminal: the text is sent in the emulation given, unasked.
    EXPECT_EQ(vfdctl({"text", "--port", "Com 20", "--emulation", "epson", "HI"}).exitCode, 0);
    EXPECT_TRUE(byHand.heardAnything());
}

TEST_F(Vfdctl, DownloadsToTwoDisplaysInOneCallWithALinePerPort) {
    SimProcess& first = display(1);
    SimProcess& second = display(2);
    // Both are checked here because display() only records a failed start without stopping the
    // test.
    ASSERT_TRUE(first.started() && second.started());
    const QString file = made("shop.vfd", {"--set", "emulation=CD5220", "--message1", "TWO AT ONCE",
                                           "--set", "scroll1=off"});
    const Ran run = vfdctl({"download", file, "--port", "Com 1", "--port", "com2"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Each line begins with the port name as typed, padded to one column: "Com 1" (5 characters)
    // and "com2" (4) each get spaces up to 7 before the result.
    EXPECT_EQ(run.out,
              "Com 1  Download O.K ! Please restart !\n"
              "com2   Download O.K ! Please restart !\n");
    EXPECT_EQ(run.err, "");
    for (SimProcess* sim : {&first, &second}) {
        // The display's stored state must match the settings file byte for byte.
        EXPECT_EQ(contents(sim->statePath()), contents(file));
        ASSERT_TRUE(sim->restart());
        // The welcome text fills a 20-cell row: the 11 characters of "TWO AT ONCE" followed by 9
        // spaces.
        EXPECT_TRUE(sim->waitForOutputAfterMark("|TWO AT ONCE         |"))
            << sim->output().toStdString();
    }
}

TEST_F(Vfdctl, ADownloadToSeveralPortsGoesOnPastOneThatFailsAndSaysWhichFailed) {
    SimProcess& sim = display(1);
    ASSERT_TRUE(sim.started());
    const QString file = made("a.vfd", {});
    const Ran run =
        vfdctl({"download", file, "--port", "/dev/vfd-no-such-port", "--port", "Com 1", "--json"});
    // The process exits with the failing port's code even though the second port succeeded.
    EXPECT_EQ(run.exitCode, 3);
    const QJsonObject o = run.json();
    const QJsonArray ports = o["ports"].toArray();
    ASSERT_EQ(ports.size(), 2);
    EXPECT_EQ(ports[0].toObject()["exitCode"].toInt(), 3);
    EXPECT_EQ(ports[0].toObject()["message"].toString(),
              "/dev/vfd-no-such-port can't be opened: the port does not exist.");
    EXPECT_EQ(ports[1].toObject()["outcome"].toString(), "success");
    // Only ports that succeeded are counted, here 1 of 2.
    EXPECT_EQ(o["downloaded"].toInt(), 1);
    EXPECT_EQ(run.firstError(), ports[0].toObject()["message"].toString());
    EXPECT_EQ(contents(sim.statePath()), contents(file));
}

// "Write, then check": each display is read back after its download and named by its serial
// number; one whose read-back differs says which fields, by the window's captions.
TEST_F(Vfdctl, DownloadVerifyReadsEachDisplayBackAndNamesWhatDiffers) {
    SimProcess& good = display(1, {"--serial", "VD000001"});
    // This display hands back settings that differ from what it was sent, so verification must
    // fail on Com 2 only.
    SimProcess& garbled = display(2, {"--serial", "VD000002", "--garble-settings"});
    ASSERT_TRUE(good.started() && garbled.started());
    const QString file = made("shop.vfd", {"--set", "charset=GERMANY", "--message1", "CHECKED"});
    const Ran run = vfdctl({"download", file, "--port", "Com 1", "--port", "Com 2", "--verify"});
    // A download that lands but reads back differently exits with 1, the same code diff uses for
    // "differs".
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_EQ(lines[0], "Com 1  Download O.K ! Please restart !  verified, serial number VD000001");
    EXPECT_TRUE(lines[1].startsWith(
        "Com 2  Download O.K ! Please restart !  not as sent: Character Type, Command Mode"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("; serial number VD000002")) << lines[1].toStdString();
    // The first error names the port in words, while the line on standard output lists the
    // differing fields by caption.
    EXPECT_EQ(run.firstError(), "The display on Com 2 does not hold the settings that were sent.");

    const QJsonArray ports =
        vfdctl({"download", file, "--port", "Com 1", "--port", "Com 2", "--verify", "--json"})
            .json()["ports"]
            .toArray();
    ASSERT_EQ(ports.size(), 2);
    EXPECT_TRUE(ports[0].toObject()["verified"].toBool());
    EXPECT_EQ(ports[0].toObject()["serialNumber"].toString(), "VD000001");
    EXPECT_FALSE(ports[1].toObject()["verified"].toBool());
    // Each difference carries the window's caption, vfdctl's key, and for the sent value its list
    // entry, lowercase key and position in the list.
    const QJsonObject first = ports[1].toObject()["differences"].toArray()[0].toObject();
    EXPECT_EQ(first["field"].toString(), "Character Type");
    EXPECT_EQ(first["key"].toString(), "charset");
    EXPECT_EQ(first["sent"].toObject()["entry"].toString(), "GERMANY");
    EXPECT_EQ(first["sent"].toObject()["key"].toString(), "germany");
    EXPECT_EQ(first["sent"].toObject()["position"].toInt(), 2);
}

TEST_F(Vfdctl, DiffSaysWhetherADisplayOrAFileHoldsTheSameSettings) {
    SimProcess& sim = display(1);
    ASSERT_TRUE(sim.started());
    const QString held = made("held.vfd", {"--message1", "ON THE DISPLAY"});
    const QString other = made("other.vfd", {"--message1", "SOMETHING ELSE"});
    // The display must hold "held" before the comparisons below mean anything.
    ASSERT_EQ(vfdctl({"download", held, "--port", "Com 1"}).exitCode, 0);

    const Ran same = vfdctl({"diff", held, "--port", "Com 1"});
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString();
    // Equal settings give exit 0 and a one-line sentence naming both sides as they were given.
    EXPECT_EQ(same.out, held + " and Com 1 hold the same settings\n");
    const Ran differ = vfdctl({"diff", other, "--port", "Com 1", "--json"});
    EXPECT_EQ(differ.exitCode, 1) << differ.err.toStdString();
    const QJsonArray found = differ.json()["differences"].toArray();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].toObject()["field"].toString(), "Welcome Msg 1");
    EXPECT_EQ(found[0].toObject()["key"].toString(), "message1");
    // The 14 characters of "SOMETHING ELSE" are padded with 6 spaces to the message's 20 cells.
    EXPECT_EQ(found[0].toObject()["first"].toObject()["text"].toString(), "SOMETHING ELSE      ");
    EXPECT_EQ(found[0].toObject()["second"].toObject()["text"].toString(), "ON THE DISPLAY      ");
    EXPECT_TRUE(
        found[0].toObject()["second"].toObject()["hex"].toString().startsWith("4F 4E 20 54 48 45"));
    EXPECT_TRUE(differ.err.isEmpty()) << "differences are an answer, not an error";

    // Two files can also be compared: different files exit 1, and a file compared with itself
    // exits 0.
    EXPECT_EQ(vfdctl({"diff", held, other}).exitCode, 1);
    EXPECT_EQ(vfdctl({"diff", held, held}).exitCode, 0);
    // With only one side given, or with three, diff exits with 2, the usage code.
    EXPECT_EQ(vfdctl({"diff", held}).exitCode, 2);
    EXPECT_EQ(vfdctl({"diff", held, other, "--port", "Com 1"}).exitCode, 2);
}

// A reader that goes away (| head -c0) must not stop a batch halfway.
TEST_F(Vfdctl, ABatchWhoseOutputPipeClosesStillDownloadsIntoEveryDisplay) {
    SimProcess& first = display(1);
    SimProcess& second = display(2);
    ASSERT_TRUE(first.started() && second.started());
    const QString file = made("batch.vfd", {"--message1", "EVERY ONE"});
    QProcess p;
    // bash receives "bash" as $0, the program as $1 and the file as $2; head -c0 reads nothing and
    // exits, closing the pipe while vfdctl may still be writing.
    p.start(QStringLiteral("bash"),
            {"-c",
             "\"$1\" download \"$2\" --port \"Com 1\" --port \"Com 2\" | head -c0; "
             "exit ${PIPESTATUS[0]}",
             "bash", QStringLiteral(VFDCTL_PATH), file});
    // Thirty seconds for two downloads; if the wait times out, the test stops here.
    ASSERT_TRUE(p.waitForFinished(30000));
    // Not 141, killed by SIGPIPE: every display done, and the output said lost.
    EXPECT_EQ(p.exitCode(), 8) << p.readAllStandardError().toStdString();
    for (SimProcess* sim : {&first, &second}) {
        EXPECT_EQ(contents(sim->statePath()), contents(file));
    }
}

// A file name is taken as the bytes given: an old Latin-1 name is found in a UTF-8 locale.
TEST_F(Vfdctl, AFileNameThatIsNotUtf8IsFound) {
    const QString file = made("plain.vfd", {"--message1", "LATIN ONE"});
    // Byte 0xE9 standing alone is not valid UTF-8, so this name cannot be written as an ordinary
    // QString.
    const std::string latin1 = dir.path().toStdString() + "/caf\xe9.vfd";
    std::filesystem::copy_file(file.toStdString(), latin1);
    QProcess p;
    // printf builds the byte inside the shell (octal 351 is 0xE9), so the argument reaches vfdctl
    // as raw bytes instead of passing through QProcess's QString arguments.
    p.start(QStringLiteral("bash"), {"-c", "exec \"$1\" show \"$2/$(printf 'caf\\351.vfd')\"",
                                     "bash", QStringLiteral(VFDCTL_PATH), dir.path()});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().contains("|LATIN ONE"));
    // Qt's own removal of the folder would not find it by its name.
    std::filesystem::remove(latin1);
}

TEST_F(Vfdctl, UploadSavesWhatTheDisplayHolds) {
    SimProcess& sim = display(1);
    ASSERT_TRUE(sim.started());
    // The UDC spec is slot:code:dots; slot 9 shows up below as characters[8], so slots are counted
    // from 1.
    const QString file = made("in.vfd", {"--set", "charset=GREEK", "--udc", "9:7E:7F7F7F7F7F"});
    ASSERT_EQ(vfdctl({"download", file, "--port", "Com 1"}).exitCode, 0);

    const Ran run = vfdctl({"upload", path("back.vfd"), "--port", "Com 1", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // An upload must give back, byte for byte, the file that was downloaded.
    EXPECT_EQ(contents(path("back.vfd")), contents(file));
    const QJsonObject image = run.json()["image"].toObject();
    EXPECT_EQ(image["settings"].toObject()["charset"].toObject()["entry"].toString(), "GREEK");
    EXPECT_EQ(image["characters"].toArray()[8].toObject()["code"].toInt(), 0x7E);
}

TEST_F(Vfdctl, IdentifyAndSerialPrintTheAnswers) {
    SimProcess& sim = display(1, {"--serial", "SN123456"});
    ASSERT_TRUE(sim.started());
    const Ran identity = vfdctl({"identify", "--port", "Com 1"});
    EXPECT_EQ(identity.exitCode, 0);
    EXPECT_EQ(identity.out, "PID:3524\n");
    const Ran serial = vfdctl({"serial", "--port", "Com 1", "--json"});
    EXPECT_EQ(serial.exitCode, 0);
    EXPECT_EQ(serial.json()["serialNumber"].toString(), "SN123456");
    // The hex is the serial number's bytes, one pair per character of "SN123456".
    EXPECT_EQ(serial.json()["hex"].toString(), "53 4E 31 32 33 34 35 36");
}

TEST_F(Vfdctl, TextShowsOnTheDisplayInEitherCommandSet) {
    SimProcess& sim = display(1);
    ASSERT_TRUE(sim.started());
    // Later waits then look only at output printed after this point, not at the display's earlier
    // output.
    sim.markOutput();
    Ran run = vfdctl({"text", "--port", "Com 1", "HELLO", "WORLD", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // ESC @, the first line, US $ 1 2, the second.
    EXPECT_EQ(run.json()["sent"].toString(), "1B 40 48 45 4C 4C 4F 1F 24 01 02 57 4F 52 4C 44");
    // Both rows are padded to 20 cells, and the display echoes them between bars.
    EXPECT_TRUE(sim.waitForOutputAfterMark("display |HELLO               |WORLD               |"))
        << sim.output().toStdString();

    // The display shows codes in its own character set: text for it is written in that set.
    ASSERT_EQ(vfdctl({"download",
                      made("cd.vfd", {"--set", "emulation=CD5220", "--set", "charset=GERMANY"}),
                      "--port", "Com 1"})
                  .exitCode,
              0);
    ASSERT_TRUE(sim.restart());
    sim.markOutput();
    // The emulation name is accepted in lower case, and --charset says which character set the
    // text must be converted into.
    run = vfdctl({"text", "--port", "Com 1", "--emulation", "cd5220", "--charset", "GERMANY",
                  QString::fromUtf8("Grüße"), "Tschüss"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(sim.waitForOutputAfterMark(
        QString::fromUtf8("display |Grüße               |Tschüss             |").toUtf8()))
        << sim.output().toStdString();

    // Unannounced: the display is asked what it holds, and the second line still lands on the
    // second row, in its own characters.
    sim.markOutput();
    // With neither --emulation nor --charset given, vfdctl has to find out both from the display
    // before sending.
    run = vfdctl({"text", "--port", "Com 1", "Hello", QString::fromUtf8("Zeile zwei: Ü")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Without --json a successful text command prints nothing on standard output.
    EXPECT_EQ(run.out, QString());
    EXPECT_TRUE(sim.waitForOutputAfterMark(
        QString::fromUtf8("display |Hello               |Zeile zwei: Ü       |").toUtf8()))
        << sim.output().toStdString();
}

// One row of the exit-code table: the display's options, vfdctl's arguments, and the exit code and
// first error expected.
struct ExitCase {
    const char* what;
    QStringList displayOptions;
    QStringList args;  // FILE stands for a good settings file, SHORT for a short one
    int code;
    const char* message;
    // True only for the success row, where the upload must create out.vfd.
    bool fileWritten = false;
};

TEST_F(Vfdctl, EveryOutcomeHasItsExitCodeAndTheWindowsMessage) {
    const ExitCase cases[] = {
        {"unknown command",
         {},
         {"frobnicate"},
         2,
         "vfdctl: \"frobnicate\" is not a command; vfdctl --help lists them"},
        {"unknown option",
         {},
         {"identify", "--colour", "red"},
         2,
         "vfdctl: unknown option --colour"},
        {"missing port",
         {},
         {"identify", "--port", "Com 200"},
         3,
         "Com 200 can't be opened: the port does not exist (...)."},
        {"no answer",
         {"--no-reply"},
         {"download", "FILE", "--port", "Com 1"},
         4,
         "Download Fail ! Please retry again !"},
        {"no answer to an upload",
         {"--no-reply"},
         {"upload", "OUT", "--port", "Com 1"},
         4,
         "Com 1 can't be open !!"},
        {"wrong check byte",
         {"--wrong-check"},
         {"download", "FILE", "--port", "Com 1"},
         5,
         "IRC check error ! Please retry again !"},
        {"wrong identity",
         {"--pid", "PID:9999"},
         {"identify", "--port", "Com 1"},
         5,
         "VFD PID is Error."},
        {"hang-up",
         {"--hang-up-after", "5"},
         {"download", "FILE", "--port", "Com 1"},
         6,
         "Download Fail ! Please retry again !"},
        {"short file", {}, {"show", "SHORT"}, 7, "Error"},
        {"success", {}, {"upload", "OUT", "--port", "Com 1"}, 0, "", true},
    };
    const QString good = made("good.vfd", {});
    QFile shortFile(path("short.vfd"));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    // A file far too short to be a settings file, used by the "short file" row.
    shortFile.write("only twenty-two bytes.");
    shortFile.close();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList args;
        for (const QString& a : c.args) {
            // The placeholders FILE, SHORT and OUT become full paths in the temporary folder; any
            // other argument passes through unchanged.
            args << (a == "FILE"    ? good
                     : a == "SHORT" ? path("short.vfd")
                     : a == "OUT"   ? path("out.vfd")
                                    : a);
        }
        // Every case runs twice, plain and with --json, and both runs must give the same code and
        // first error.
        for (const bool json : {false, true}) {
            // A fresh display each time: one that has hung up stays silent.
            displays.clear();
            ASSERT_TRUE(display(1, c.displayOptions).started());
            // A port number whose link leads nowhere, as a pulled-out adapter leaves it.
            const QString folder = QString::fromStdString(link::portFolder());
            // QFile::link does not replace an existing file, so the link from the previous run is
            // removed first.
            QFile::remove(folder + "/COM200");
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/vfd-gone"), folder + "/COM200"));
            // Removed before each run so the existence check at the end reflects only this run.
            QFile::remove(path("out.vfd"));

            const Ran run = vfdctl(json ? args + QStringList{"--json"} : args);
            EXPECT_EQ(run.exitCode, c.code) << run.err.toStdString();
            const QString expected = QString::fromUtf8(c.message);
            // "(...)" marks a message whose tail varies; only the text before it is compared, for
            // example "Com 200 can't be opened: the port does not exist ".
            if (expected.contains("(...)")) {
                EXPECT_TRUE(run.firstError().startsWith(expected.section("(...)", 0, 0)))
                    << run.err.toStdString();
            } else {
                EXPECT_EQ(run.firstError(), expected);
            }
            if (json) {
                const QJsonObject o = run.json();
                // The JSON object repeats the process's exit code, and its first error matches
                // what firstError() read from the run.
                EXPECT_EQ(o["exitCode"].toInt(), c.code);
                EXPECT_EQ(o["errors"].toArray().at(0).toObject()["message"].toString(),
                          run.firstError());
            }
            EXPECT_EQ(QFile::exists(path("out.vfd")), c.fileWritten);
        }
    }
}

// Zoravel's window, its dialogs answered from a script.
class VfdctlAndZoravel : public Vfdctl {
protected:
    // The window is built with scripted dialogs, so its file prompts are answered from
    // dialogs.files and its messages land in dialogs.messages and dialogs.details.
    void SetUp() override {
        Vfdctl::SetUp();
        config::ConfigWindowServices services;
        services.dialogs = &dialogs;
        window = std::make_unique<config::ConfigWindow>(services);
    }
    template <typename T>
    T* child(const QString& name) {
        // Widgets are found by object name; a missing name is recorded as a test failure, and the
        // pointer is returned as found.
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Declared before the window so it is destroyed after the window that points to it.
    ScriptedDialogs dialogs;
    std::unique_ptr<config::ConfigWindow> window;
};

// The window's lists by the keys vfdctl uses for them.
const std::pair<const char*, const char*> kLists[] = {{"charset", "Char"},
                                                      {"emulation", "Command"},
                                                      {"speed", "BaudRate"},
                                                      {"passthru", "Passthru"},
                                                      {"standby", "standby"}};

TEST_F(VfdctlAndZoravel, ShowNamesEverySettingOfAFileZoravelSavedAsTheWindowShowsIt) {
    // The indexes pick list entries directly; the test then compares whatever the boxes show with
    // what vfdctl reports, so it does not depend on which entries these are.
    child<QComboBox>("Char")->setCurrentIndex(13);
    child<QComboBox>("Command")->setCurrentIndex(4);
    child<QComboBox>("BaudRate")->setCurrentIndex(1);
    child<QComboBox>("Passthru")->setCurrentIndex(2);
    child<QComboBox>("standby")->setCurrentIndex(3);
    child<QCheckBox>("Scrolllowline")->setChecked(false);
    window->message1().selectAscii();
    window->message1().setCharacters("SAVED BY ZORAVEL");
    // This writes straight into the window's settings image, at the start of user character 1's
    // record and three bytes further on.
    window->image().set(device::udcRecordStart(1), 0x41);
    window->image().set(device::udcRecordStart(1) + 3, 0x7F);
    // Each queued path answers one file dialog: this one Save's, and the one below Load's.
    dialogs.files.push_back(path("zoravel.vfd"));
    child<QPushButton>("Save")->click();
    // Loaded back, the window shows the file as it holds it: an empty cell as 00.
    dialogs.files.push_back(path("zoravel.vfd"));
    child<QPushButton>("Load")->click();
    // Any message here means the window refused its own file.
    ASSERT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();

    const Ran run = vfdctl({"show", path("zoravel.vfd"), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject image = run.json()["image"].toObject();
    const QJsonObject settings = image["settings"].toObject();
    // For each list, vfdctl's caption must equal the box's accessible name, its entry the box's
    // current text, and its list name the box's object name.
    for (const auto& [key, list] : kLists) {
        SCOPED_TRACE(key);
        const auto* box = child<QComboBox>(list);
        const QJsonObject setting = settings[key].toObject();
        EXPECT_EQ(setting["caption"].toString(), box->accessibleName());
        EXPECT_EQ(setting["entry"].toString(), box->currentText());
        EXPECT_EQ(setting["list"].toString(), list);
    }
    const QJsonArray messages = image["messages"].toArray();
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        const QJsonObject message = messages[m].toObject();
        const char* line = m == 0 ? "L1H" : "L2H";
        QStringList cells;
        // Message 1 has 20 cells, L1H(1) to L1H(20), and message 2 has 40, all joined with spaces
        // to match the hex field.
        for (int k = 1; k <= (m == 0 ? 20 : 40); ++k) {
            cells << child<QLineEdit>(QStringLiteral("%1(%2)").arg(line).arg(k))->text();
        }
        EXPECT_EQ(message["hex"].toString(), cells.join(' '));
        EXPECT_EQ(message["scroll"].toBool(),
                  child<QCheckBox>(m == 0 ? "Scrollupline" : "Scrolllowline")->isChecked());
    }
    // The 16 characters of "SAVED BY ZORAVEL" are padded with 4 spaces to 20 cells.
    EXPECT_EQ(messages[0].toObject()["text"].toString(), "SAVED BY ZORAVEL    ");
    EXPECT_EQ(image["characters"].toArray()[0].toObject()["dots"].toArray()[0].toString(), "..#..");

    const Ran text = vfdctl({"show", path("zoravel.vfd")});
    // The plain listing puts each caption in a padded column followed by its entry.
    EXPECT_TRUE(text.out.contains("Character Type                 GREEK\n"))
        << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("  Text    |SAVED BY ZORAVEL    |\n"));
}

TEST_F(VfdctlAndZoravel, MakeThenLoadShowsTheWindowTheScriptAskedFor) {
    const Ran run =
        vfdctl({"make", "--set", "emulation=CD5220", "--set", "charset=GERMANY", "--set",
                "standby=5", "--set", "scroll2=off", "--message1", QString::fromUtf8("Grüße"),
                "--udc", "1:41:7E0909097E", "-o", path("script.vfd"), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // In the JSON the message is given back as text in the display's character set, padded to 20
    // cells.
    EXPECT_EQ(run.json()["image"].toObject()["messages"].toArray()[0].toObject()["text"],
              QString::fromUtf8("Grüße               "));

    dialogs.files.push_back(path("script.vfd"));
    child<QPushButton>("Load")->click();
    ASSERT_TRUE(dialogs.messages.isEmpty()) << dialogs.details.join('\n').toStdString();
    EXPECT_EQ(child<QComboBox>("Command")->currentText(), "CD5220");
    EXPECT_EQ(child<QComboBox>("Char")->currentText(), "GERMANY");
    EXPECT_EQ(child<QComboBox>("standby")->currentText(), "5 minutes");
    // Passthru was not set, so the file keeps the first entry of that list.
    EXPECT_EQ(child<QComboBox>("Passthru")->currentIndex(), 0);
    EXPECT_TRUE(child<QCheckBox>("Scrollupline")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("Scrolllowline")->isChecked());
    // G, r and e keep their ASCII codes, the two letters outside ASCII take their codes from the
    // GERMANY set, and cell six, past the text, shows 00.
    const QStringList expected = {"47", "72", "7D", "7E", "65", "00"};
    for (int k = 1; k <= expected.size(); ++k) {
        EXPECT_EQ(child<QLineEdit>(QStringLiteral("L1H(%1)").arg(k))->text(), expected[k - 1]);
    }
    // The window shows the code given in "--udc 1:41:…" for user character 1.
    EXPECT_EQ(child<QLineEdit>("UDC_TEXT")->text(), "41");
}

TEST_F(VfdctlAndZoravel, MakeRefusesWhatLoadRefusesAndWritesNothing) {
    QFile foreign(path("foreign.vfd"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write(QByteArray(126, '\x0C'));  // 12 is a position of no list but "Char"
    foreign.close();
    const Ran run = vfdctl({"make", "--from", path("foreign.vfd"), "-o", path("new.vfd")});
    // Exit 7, the same code a short file gets in the table above.
    EXPECT_EQ(run.exitCode, 7);
    dialogs.files.push_back(path("foreign.vfd"));
    child<QPushButton>("Load")->click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    // vfdctl's standard error must be the window's message and then its details, each on a line of
    // its own.
    EXPECT_EQ(run.err, dialogs.messages[0] + "\n" + dialogs.details[0] + "\n");
    // A refused source must not leave a partial output file behind.
    EXPECT_FALSE(QFile::exists(path("new.vfd")));
}

}  // namespace
}  // namespace vfd
