// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration window against the virtual display, through the operating system's serial
// layer: Download, Get Setting, Save and Load as an operator would use them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "config/config_window.h"
#include "config/display_preview.h"
#include "config/message_editor.h"
#include "config/udc_editor.h"
#include "device/settings_image.h"
#include "link/qt/qt_clock.h"
#include "link/qt/qt_serial_port.h"
#include "support/scripted_dialogs.h"
#include "support/sim_process.h"

namespace vfd::config {
namespace {

using testing::ScriptedDialogs;
using testing::SimProcess;

// Each test starts its own simulated display on port 1 and a fresh configuration window whose
// message boxes go to the scripted dialogs, so each test reads what the operator was told from
// dialogs.messages and dialogs.details.
class ZoravelOnVirtualDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        testing::usePrivatePortFolder();
        // options() is virtual and is called here in SetUp, not in the constructor, so the
        // overrides in SilentDisplay and WrongCheckDisplay reach the simulator.
        sim = std::make_unique<SimProcess>(1, options());
        // An assertion in SetUp ends the test; the simulator's output is printed to show why it
        // did not start.
        ASSERT_TRUE(sim->started()) << sim->output().toStdString();
        ConfigWindowServices services;
        services.dialogs = &dialogs;
        window = std::make_unique<ConfigWindow>(services);
    }
    void TearDown() override {
        // The window is destroyed before the simulated display, the reverse of the order they were
        // made in.
        window.reset();
        sim.reset();
    }
    virtual QStringList options() const { return {}; }

    template <typename T>
    T* child(const char* name) {
        // Looks the widget up by object name and gives nullptr when there is none, so a misspelt
        // name fails where the pointer is used.
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    void click(const char* name) { child<QPushButton>(name)->click(); }

    QByteArray storedSettings() {
        // The simulator's state file holds the display's stored memory; an empty array comes back
        // when it cannot be opened, so a size check fails instead of a read going out of range.
        QFile f(sim->statePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<ConfigWindow> window;
};

TEST_F(ZoravelOnVirtualDisplay, DownloadStoresTheSettingsAndTheDisplayShowsTheMessages) {
    window->message1().selectAscii();
    window->message1().setCharacters("HELLO FROM ZORAVEL");
    child<QComboBox>("Command")->setCurrentIndex(7);
    // Marked before the download, so waitForOutputAfterMark ignores anything the display printed
    // earlier.
    sim->markOutput();
    click("Download");
    ASSERT_EQ(dialogs.messages, QStringList{"Download O.K ! Please restart !"});
    EXPECT_FALSE(window->port().isOpen());
    ASSERT_TRUE(sim->restart()) << "Please restart !";
    ASSERT_TRUE(sim->waitForOutputAfterMark("HELLO FROM ZORAVEL")) << sim->output().toStdString();

    const QByteArray stored = storedSettings();
    // 126 bytes is the size of the display's memory, the same size the empty memories and the
    // saved file use below.
    ASSERT_GE(stored.size(), 126);
    EXPECT_EQ(stored[5], 7);  // image byte 6
    // "HELLO FROM ZORAVEL" is 18 characters, so mid(6, 18) covers exactly the message, right after
    // the command byte at offset 5.
    EXPECT_EQ(stored.mid(6, 18), QByteArray("HELLO FROM ZORAVEL"));
}

TEST_F(ZoravelOnVirtualDisplay, GetSettingReadsBackWhatWasDownloaded) {
    child<QComboBox>("Char")->setCurrentIndex(9);
    child<QComboBox>("standby")->setCurrentIndex(6);
    window->image().set(69, 0x41);  // a user-defined character as the editor stores it
    window->image().set(70, 0x7F);
    click("Download");
    ASSERT_EQ(dialogs.messages.value(0), "Download O.K ! Please restart !");

    // Defaults, combo positions and a cleared image wipe the window's copy, so the values checked
    // after GetSetting can only come from the display.
    click("SetAllDefault");
    child<QComboBox>("Char")->setCurrentIndex(0);
    child<QComboBox>("standby")->setCurrentIndex(0);
    window->image().clear();
    click("GetSetting");
    ASSERT_EQ(dialogs.messages.value(1), "Upload O.K!");
    EXPECT_EQ(child<QComboBox>("Char")->currentIndex(), 9);
    EXPECT_EQ(child<QComboBox>("standby")->currentIndex(), 6);
    EXPECT_EQ(window->image().at(69), 0x41);
    // The character code 0x41 stored at image position 69 shows as two hex digits, "41".
    EXPECT_EQ(child<QLineEdit>("UDC_TEXT")->text(), "41");
    EXPECT_EQ(child<QLineEdit>("L1H(1)")->text(), "2A");
    EXPECT_FALSE(window->port().isOpen());
}

// Each push_back into dialogs.files answers one file dialog in turn; Save and Load ask once each,
// so the same path is queued twice. The downloaded memory's first 126 bytes must match the saved
// file byte for byte.
TEST_F(ZoravelOnVirtualDisplay, SaveLoadAndDownloadCarryTheSameBytes) {
    QTemporaryDir dir;
    const QString file = dir.filePath("counter.vfd");
    child<QComboBox>("Passthru")->setCurrentIndex(2);
    dialogs.files.push_back(file);
    click("Save");
    click("SetAllDefault");
    child<QComboBox>("Passthru")->setCurrentIndex(0);
    dialogs.files.push_back(file);
    click("Load");
    EXPECT_EQ(child<QComboBox>("Passthru")->currentIndex(), 2);
    click("Download");
    ASSERT_EQ(dialogs.messages, QStringList{"Download O.K ! Please restart !"});
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(storedSettings().left(126), saved.readAll());
}

// The screen the display printed first after its last restart, trailing blanks dropped, as the
// preview gives it: "upper\nlower".
QString firstScreenAfterRestart(SimProcess& sim) {
    // Polls the simulator's output for up to 5000 ms, processing events every 20 ms so new output
    // arrives; it gives back a sentence no preview can equal, so a timeout shows in the failed
    // comparison.
    const QByteArray marker("display |");
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        const QByteArray out = sim.output();
        // lastIndexOf makes only the latest restart count; the screen wanted is the first "display
        // |" line after it.
        const qsizetype restarted = out.lastIndexOf("restarted: ");
        const qsizetype at = restarted < 0 ? -1 : out.indexOf(marker, restarted);
        const qsizetype end = at < 0 ? -1 : out.indexOf('\n', at);
        if (end >= 0) {
            // The text between the marker and the line end is split on bars into rows: "HI
            // |THERE  |" gives "HI   " and "THERE  ", trimmed and joined as "HI\nTHERE". A missing
            // row becomes an empty string through value().
            const QStringList parts =
                QString::fromUtf8(out.mid(at + marker.size(), end - at - marker.size()))
                    .split(QLatin1Char('|'));
            QStringList lines;
            for (int row = 0; row < 2; ++row) {
                QString line = parts.value(row);
                // Both plain spaces and no-break spaces (U+00A0) count as trailing blanks.
                while (line.endsWith(QLatin1Char(' ')) || line.endsWith(QChar(0xA0))) {
                    line.chop(1);
                }
                lines << line;
            }
            return lines.join(QLatin1Char('\n'));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return QStringLiteral("(the display printed no screen after its restart)");
}

TEST_F(ZoravelOnVirtualDisplay, ThePreviewIsWhatTheDisplayShowsAfterADownloadAndARestart) {
    // An empty memory first, so that the display's first screen after each restart differs from
    // the one before and is printed.
    {
        QFile memory(sim->statePath());
        ASSERT_TRUE(memory.open(QIODevice::WriteOnly));
        memory.write(QByteArray(126, '\0'));
    }
    ASSERT_TRUE(sim->restart());

    struct Case {
        const char* what;
        std::function<void(ConfigWindow&)> edit;
    };
    const Case cases[] = {
        {"the default settings",
         [](ConfigWindow& w) { w.findChild<QPushButton*>("SetAllDefault")->click(); }},
        {"user-defined characters in both messages",
         [](ConfigWindow& w) {
             UdcEditor& udc = w.characterEditor();
             udc.codeBox()->setText("41");
             for (int row = 0; row < 7; ++row) {
                 // dot(3, row) for rows 0 to 6 lights one whole column of code 0x41's character;
                 // Next then pages on before code 0x5A is drawn.
                 udc.dot(3, row)->click();
             }
             udc.nextButton()->click();
             udc.codeBox()->setText("5A");
             udc.dot(1, 0)->click();
             udc.nextButton()->click();
             // Raw bytes, so the 'A' and 'Z' cells use the user-defined characters 0x41 and 0x5A
             // drawn above.
             w.message1().showBytes(std::vector<std::uint8_t>{'A', 'B', 'A', ' ', 'Z'});
             w.message2().selectAscii();
             w.message2().setCharacters(QStringLiteral("ZAZA total"));
             // Scrolling is turned off in both messages so the first screen after the restart
             // holds the static text the preview shows.
             w.message1().scrollBox()->setChecked(false);
             w.message2().scrollBox()->setChecked(false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.edit(*window);
        // Lets the preview update from the edits before its text is read.
        QCoreApplication::processEvents();
        const QString preview = window->preview().text();
        // A blank preview would match a blank screen, so it is ruled out first.
        ASSERT_FALSE(preview.trimmed().isEmpty());
        // Cleared so that each case's check sees only its own download's message.
        dialogs.messages.clear();
        click("Download");
        ASSERT_EQ(dialogs.messages, QStringList{"Download O.K ! Please restart !"});
        ASSERT_TRUE(sim->restart());
        EXPECT_EQ(firstScreenAfterRestart(*sim), preview);
    }
}

// A character drawn on the grid goes with a download and a save even when the operator never paged
// away from it.
TEST_F(ZoravelOnVirtualDisplay, ACharacterDrawnWithoutPagingIsDownloadedAndSaved) {
    {
        // An empty memory and a restart, as in the preview test, so the screen after the next
        // restart is printed.
        QFile memory(sim->statePath());
        ASSERT_TRUE(memory.open(QIODevice::WriteOnly));
        memory.write(QByteArray(126, '\0'));
    }
    ASSERT_TRUE(sim->restart());

    UdcEditor& udc = window->characterEditor();
    udc.codeBox()->setText("23");
    // Ten dots in rows 0 to 4 drawn for code 0x23; Next is never pressed, so the character is
    // still on the grid when Download runs.
    const int heart[][2] = {{1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1},
                            {1, 2}, {5, 2}, {2, 3}, {4, 3}, {3, 4}};
    for (const auto& dot : heart) {
        udc.dot(dot[0], dot[1])->click();
    }
    window->message1().showBytes(std::vector<std::uint8_t>{'I', ' ', 0x23, ' ', 'U'});
    window->message1().scrollBox()->setChecked(false);
    QCoreApplication::processEvents();
    const QString preview = window->preview().text();
    // A preview starting "I # U" would mean the undrawn character set's '#' was used instead of
    // the heart.
    EXPECT_FALSE(preview.startsWith(QStringLiteral("I # U"))) << "the heart, not #";

    click("Download");
    ASSERT_EQ(dialogs.messages, QStringList{"Download O.K ! Please restart !"});
    ASSERT_TRUE(sim->restart());
    EXPECT_EQ(firstScreenAfterRestart(*sim), preview);
    const int record = device::udcRecordStart(1);
    // Image positions count from 1 and file offsets from 0, so image byte record is file byte
    // record - 1, the same shift as stored[5] for image byte 6.
    EXPECT_EQ(storedSettings().at(record - 1), 0x23);

    QTemporaryDir dir;
    const QString file = dir.filePath("heart.vfd");
    dialogs.files.push_back(file);
    click("Save");
    click("SetAllDefault");
    // The image is cleared as well as defaulted, so the code, the hex box and the grid can only
    // come back from the loaded file.
    window->image().clear();
    dialogs.files.push_back(file);
    click("Load");
    EXPECT_EQ(window->image().at(record), 0x23);
    EXPECT_EQ(child<QLineEdit>("UDC_TEXT")->text(), "23");
    // (3, 4) is in the heart's dot list and (3, 0) is not, so the grid was redrawn from the file,
    // not left as it was.
    EXPECT_TRUE(udc.dotOn(3, 4));
    EXPECT_FALSE(udc.dotOn(3, 0));
}

// Text typed in the operator's own language reaches the glass as typed: the cells store the codes
// that the display's character set shows it with.
TEST_F(ZoravelOnVirtualDisplay, TypedTextShowsOnTheGlassInTheDisplaysCharacterSet) {
    struct Case {
        // Position in the `Char` box, which selects the display's character set for the typed
        // text.
        int charSet;  // `Char` position
        QString typed;
    };
    const Case cases[] = {
        {0, QString::fromUtf8("Gr\u00FC\u00DFe")},           // code page 437
        {2, QString::fromUtf8("M\u00FCller \u20AC\u00DF")},  // GERMANY; no euro sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        child<QComboBox>("Char")->setCurrentIndex(c.charSet);
        MessageEditor& line = window->message1();
        // The line's cells are emptied through the hex view, then it goes back to ASCII for
        // typing.
        line.selectHex();
        line.clear();
        line.selectAscii();
        line.scrollBox()->setChecked(false);
        // k counts cells from 1 and moves on only when the cell took the character, so a character
        // the set cannot show (the euro sign under position 2) leaves no gap.
        int k = 1;
        for (const QChar ch : c.typed) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(line.charCell(k), &press);
            if (!line.charCell(k)->text().isEmpty()) {
                ++k;
            }
        }
        // The expected line is the typed text without the euro sign; for the code page 437 case
        // nothing is removed.
        const QString expected = QString(c.typed).remove(QChar(0x20AC));
        QCoreApplication::processEvents();
        EXPECT_EQ(window->preview().text().section(QLatin1Char('\n'), 0, 0), expected);
        dialogs.messages.clear();
        click("Download");
        ASSERT_EQ(dialogs.messages, QStringList{"Download O.K ! Please restart !"});
        sim->markOutput();
        ASSERT_TRUE(sim->restart());
        // The display's screen line must begin with the typed text right after the marker, in
        // UTF-8.
        ASSERT_TRUE(sim->waitForOutputAfterMark(QByteArray("display |") + expected.toUtf8()))
            << sim->output().toStdString();
    }
}

// The most common field fault: the display was set to 19200 and restarted, and the tool still
// talks at 9600. At the display's own speed everything works again.
TEST_F(ZoravelOnVirtualDisplay, ADisplaySetTo19200AnswersOnlyAt19200) {
    // BaudRate position 1 is 19200; the download still goes at the tool's 9600, and only after the
    // restart does the display answer at 19200.
    child<QComboBox>("BaudRate")->setCurrentIndex(1);
    click("Download");
    ASSERT_EQ(dialogs.messages, QStringList{"Download O.K ! Please restart !"});
    ASSERT_TRUE(sim->restart());
    ASSERT_TRUE(sim->output().contains("19200 baud")) << sim->output().toStdString();

    // BaudRate goes back to position 0 here so the later check can tell whether the failed upload
    // changed it.
    child<QComboBox>("BaudRate")->setCurrentIndex(0);
    dialogs.messages.clear();
    dialogs.details.clear();
    click("GetSetting");
    ASSERT_EQ(dialogs.messages, QStringList{"Com 1 can't be open !!"});
    EXPECT_TRUE(dialogs.details.value(0).contains("Baud Rate (9600,n,8,1)"))
        << dialogs.details.value(0).toStdString();
    EXPECT_EQ(child<QComboBox>("BaudRate")->currentIndex(), 0) << "a failed upload changed it";

    // The tool's own speed in the Baud box, position 1, matches the display's 19200; the upload
    // then reads BaudRate position 1 back from the display.
    child<QComboBox>("Baud")->setCurrentIndex(1);
    dialogs.messages.clear();
    click("GetSetting");
    EXPECT_EQ(dialogs.messages, QStringList{"Upload O.K!"});
    EXPECT_EQ(child<QComboBox>("BaudRate")->currentIndex(), 1);
    dialogs.messages.clear();
    click("Download");
    EXPECT_EQ(dialogs.messages, QStringList{"Download O.K ! Please restart !"});
}

TEST_F(ZoravelOnVirtualDisplay, AMissingPortIsNamedAndNothingHangs) {
    // The check asserts a single message whose start names the typed port, and the test reaching
    // its end shows the call returned.
    child<QComboBox>("Comm")->setEditText("Com 200");
    click("GetSetting");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Com 200 can't be opened"))
        << dialogs.messages[0].toStdString();
}

// A display on the network, its address typed into the port list: the same exchanges, and the
// line parameters travel with RFC 2217, so the 9600-baud display does not understand 19200.
TEST_F(ZoravelOnVirtualDisplay, ADisplayOnTheNetworkIsReachedByTheAddressTypedAsItsPort) {
    SimProcess network(QStringLiteral("--rfc2217"), {});
    ASSERT_TRUE(network.started()) << network.output().toStdString();
    const QString port = QStringLiteral("rfc2217://") + network.address();
    child<QComboBox>("Comm")->setEditText(port);
    window->message1().selectAscii();
    window->message1().setCharacters("OVER RFC 2217");
    click("Download");
    ASSERT_EQ(dialogs.messages, QStringList{"Download O.K ! Please restart !"});
    click("GetSetting");
    EXPECT_EQ(dialogs.messages.value(1), "Upload O.K!");
    EXPECT_FALSE(window->port().isOpen());

    // Over RFC 2217 the speed goes to the display with the line parameters; a 9600-baud display
    // then does not answer, and the message names the whole typed address.
    child<QComboBox>("Baud")->setCurrentIndex(1);
    dialogs.messages.clear();
    click("GetSetting");
    EXPECT_EQ(dialogs.messages, QStringList{port + QStringLiteral(" can't be open !!")});
}

// The simulated display is started with --no-reply, so downloads and uploads get no answer.
class SilentDisplay : public ZoravelOnVirtualDisplay {
    QStringList options() const override { return {"--no-reply"}; }
};

// Both operations end after the wait with their failure messages in order, and the port is closed
// afterwards.
TEST_F(SilentDisplay, NoAnswerEndsAfterTheWaitWithTheOperatorsMessages) {
    click("Download");
    click("GetSetting");
    EXPECT_EQ(dialogs.messages,
              (QStringList{"Download Fail ! Please retry again !", "Com 1 can't be open !!"}));
    EXPECT_FALSE(window->port().isOpen());
}

TEST_F(SilentDisplay, TheWindowAnswersAllThroughATwoSecondWait) {
    window->show();
    int ticks = 0;
    QTimer ticker;
    // A 100 ms ticker can fire about 20 times in the 2 s wait; at least 15 ticks show the event
    // loop kept running while Download waited.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    QString spokenDuring;
    QString statusDuring;
    int charDuring = -1;
    // A second into the wait: what a screen reader and an impatient operator would do.
    QTimer::singleShot(1000, [&] {
        QAccessibleInterface* button =
            QAccessible::queryAccessibleInterface(child<QPushButton>("Download"));
        // queryAccessibleInterface may give null; an empty name then fails the comparison below
        // instead of crashing.
        spokenDuring = button != nullptr ? button->text(QAccessible::Name) : QString();
        statusDuring = child<QLabel>("Status")->text();
        child<QComboBox>("Char")->setFocus();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        // A Down key to the Char box in the middle of the wait; its index must not move, during
        // the wait or after the processEvents below.
        QCoreApplication::sendEvent(child<QComboBox>("Char"), &down);
        charDuring = child<QComboBox>("Char")->currentIndex();
    });
    const int charBefore = child<QComboBox>("Char")->currentIndex();
    click("Download");
    EXPECT_GE(ticks, 15) << "the window's timers ran during the 2 s wait";
    EXPECT_EQ(spokenDuring, "Download Setting To VFD");
    EXPECT_EQ(statusDuring, "Waiting up to 2 s for the display's answer on Com 1");
    EXPECT_EQ(charDuring, charBefore);
    QCoreApplication::processEvents();
    EXPECT_EQ(child<QComboBox>("Char")->currentIndex(), charBefore);
    EXPECT_EQ(dialogs.messages, QStringList{"Download Fail ! Please retry again !"});
}

// The simulated display answers with a wrong check value; the download is refused and the stored
// memory must stay byte for byte as it was.
class WrongCheckDisplay : public ZoravelOnVirtualDisplay {
    QStringList options() const override { return {"--wrong-check"}; }
};

TEST_F(WrongCheckDisplay, IsRefusedAndKeepsItsSettings) {
    const QByteArray before = storedSettings();
    click("Download");
    EXPECT_EQ(dialogs.messages, QStringList{"IRC check error ! Please retry again !"});
    EXPECT_EQ(storedSettings(), before);
}

}  // namespace
}  // namespace vfd::config
