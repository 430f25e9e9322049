// SPDX-License-Identifier: GPL-3.0-or-later
// Download, Get Setting, Save and Load of the configuration window against a scripted port,
// a fixed date and scripted dialogs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <numeric>

#include "config/config_window.h"
#include "config/message_editor.h"
#include "config/udc_editor.h"
#include "config_test_support.h"
#include "device/protocol.h"
#include "support/default_image.h"
#include "support/devices.h"
#include "support/fake_clock.h"
#include "support/fake_port.h"
#include "support/scripted_dialogs.h"
#include "support/widget_lookup.h"

namespace vfd::config {
namespace {

using testing::FakeClock;
using testing::FakePort;
using testing::ScriptedDialogs;

// The window's date; its digits 2, 0, 2, 6, 1, 2, 0, 6 make up bytes 2 to 9 of the download header
// checked in the first test.
constexpr device::Date kDay{2026, 12, 6};
// 0x8A is 138, the check byte that downloadCheckByte gives for this date's stamp in the device
// tests, so a display answering with it lets the download go on to send the body.
constexpr std::uint8_t kCheck = 0x8A;

// Builds one ConfigWindow on scripted dialogs, a scripted port and a clock, and finds its widgets
// by object name. The loop tests call SetUp again for a fresh window, but the port, clock and
// dialogs members live on, so those tests reset the port by hand.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigWindowServices services = testing::fakeWindowServices(dialogs, port, clock, kDay);
        // Closing the window then only counts here instead of ending the test program; the
        // close-during-wait test expects exactly one call.
        services.endProgram = [this] { ++programEnds; };
        window = std::make_unique<ConfigWindow>(services);
    }

    template <typename T>
    T* child(const char* name) {
        // A widget missing under that object name is reported as a failure that names it.
        auto* w = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char* button) { child<QPushButton>(button)->click(); }

    // A display that answers the date stamp with `check` after `delayMs`.
    void displayAnswers(std::uint8_t check, int delayMs = 20) {
        // The responder runs after each write. A total of 10 bytes means the two command bytes and
        // the eight date digits have gone out, so the check byte is fed back after delayMs of
        // clock time.
        port.setResponder([=](FakePort& p, std::span<const std::uint8_t>) {
            if (p.writtenData().size() == 10) {
                p.feedAfter(delayMs, {check});
            }
        });
    }
    // A display that answers the upload request with `reply`.
    void displayReplies(std::vector<std::uint8_t> reply, int delayMs = 20) {
        port.setResponder([=](FakePort& p, std::span<const std::uint8_t>) {
            // A total of 2 bytes is just the upload request, 0x1B 0xEE.
            if (p.writtenData().size() == 2) {
                p.feedAfter(delayMs, reply);
            }
        });
    }

    // The image is 127 bytes with its marker at index 0, so this gives the 126 bytes that a
    // download sends after its 11-byte header and that a save writes.
    static std::vector<std::uint8_t> defaultBody() {
        const device::ImageBytes image = testing::defaultFilledImage();
        return {image.begin() + 1, image.end()};
    }

    FakeClock clock;
    // Built on clock, so its delayed answers run on the same time as the window's waits; clock has
    // to be declared before port.
    FakePort port{clock};
    ScriptedDialogs dialogs;
    int programEnds = 0;
    // Declared last, so it is destroyed first, while the dialogs, port and clock it was given
    // still exist.
    std::unique_ptr<ConfigWindow> window;
};

// ---- Download ----

TEST_F(WindowFixture, DownloadAtTheDefaultsSendsTheDefaultImage) {
    // Answers the stamp with the right check byte, 20 ms later.
    displayAnswers(kCheck);
    std::int64_t shownAt = -1;
    // Records the clock time at which the message is shown, to compare with the time of the last
    // write.
    dialogs.onMessage = [&](const QString&, const QString&) { shownAt = clock.elapsed(); };
    click("Download");

    ASSERT_EQ(dialogs.messages, QStringList{"Download O.K ! Please restart !"});
    EXPECT_EQ(port.openedName(), testing::deviceOf(1));
    EXPECT_EQ(port.openedSettings(), *link::parseLineSettings("9600,n,8,1"));
    const auto& w = port.writtenData();
    // The two command bytes, the eight date digits, then 0xAA, the same marker that an uploaded
    // image starts with.
    const std::vector<std::uint8_t> head = {0x1B, 0xEF, 2, 0, 2, 6, 1, 2, 0, 6, 0xAA};
    // 137 is the 11 header bytes plus the 126 body bytes.
    ASSERT_EQ(w.size(), 137u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), w.begin()));
    EXPECT_EQ(std::vector<std::uint8_t>(w.begin() + 11, w.end()), defaultBody());
    EXPECT_FALSE(port.isOpen());
    // The operator is told a second after the port closed.
    EXPECT_GE(shownAt - port.writeTimes().back(), 1000);
}

TEST_F(WindowFixture, DownloadUsesTheChosenPortAndLineParameters) {
    displayAnswers(kCheck);
    // Comm index 2 is the third port, so deviceOf(3) is opened; Baud index 1 gives 19200.
    child<QComboBox>("Comm")->setCurrentIndex(2);
    child<QComboBox>("Baud")->setCurrentIndex(1);
    click("Download");
    EXPECT_EQ(port.openedName(), testing::deviceOf(3));
    EXPECT_EQ(port.openedSettings().baud, 19200);
    EXPECT_EQ(dialogs.messages.value(0), "Download O.K ! Please restart !");
}

TEST_F(WindowFixture, DownloadFailuresAreToldWithThePortClosed) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString message;
    };
    // The late answer comes at 2100 ms, past the 2 s wait. A check byte one off gets its own
    // message. Open failures name the entry, the kind of failure and the device path.
    const Case cases[] = {
        {"no answer", [] {}, "Download Fail ! Please retry again !"},
        {"late answer", [this] { displayAnswers(kCheck, 2100); },
         "Download Fail ! Please retry again !"},
        {"wrong check byte", [this] { displayAnswers(kCheck + 1); },
         "IRC check error ! Please retry again !"},
        {"port missing", [this] { port.setOpenResult(link::PortError::NotFound); },
         QStringLiteral("Com 1 can't be opened: the port does not exist (%1).")
             .arg(QString::fromStdString(testing::deviceOf(1)))},
        {"port busy", [this] { port.setOpenResult(link::PortError::Busy); },
         QStringLiteral("Com 1 can't be opened: another program is using it (%1).")
             .arg(QString::fromStdString(testing::deviceOf(1)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window for each case; the port's open result, responder and written bytes carry
        // over, so the next three lines reset them.
        SetUp();
        port.setOpenResult(link::PortError::None);
        port.setResponder(nullptr);
        port.clearWritten();
        c.arrange();
        click("Download");
        EXPECT_EQ(dialogs.messages.value(0), c.message);
        EXPECT_EQ(dialogs.messages.size(), 1);
        EXPECT_FALSE(port.isOpen());
        // After every kind of failure the button comes back on, so another try is possible.
        EXPECT_TRUE(child<QPushButton>("Download")->isEnabled());
        dialogs.messages.clear();
    }
}

// A wrong check byte gets 0x55 where 0xAA would follow the stamp, and the body is never sent: 10 +
// 1 = 11 bytes.
TEST_F(WindowFixture, WrongCheckByteIsAnsweredWith55AndNoBody) {
    displayAnswers(kCheck + 1);
    click("Download");
    ASSERT_EQ(port.writtenData().size(), 11u);
    EXPECT_EQ(port.writtenData().back(), 0x55);
}

// "9600,n,8" lacks the stop bits and "printer" is no port; both are refused while parsing, and
// openCount stays 0.
TEST_F(WindowFixture, UnusablePortTextsAreRefusedBeforeAnythingOpens) {
    child<QComboBox>("Baud")->setEditText("9600,n,8");
    click("Download");
    EXPECT_TRUE(dialogs.messages.value(0).startsWith("Com 1 can't be opened: the line parameters"));
    child<QComboBox>("Baud")->setCurrentIndex(0);
    child<QComboBox>("Comm")->setEditText("printer");
    click("GetSetting");
    EXPECT_TRUE(dialogs.messages.value(1).contains("\"printer\" is not a serial port"));
    EXPECT_EQ(port.openCount(), 0);
}

TEST_F(WindowFixture, TypedDevicePathsAndComNumbersAreOpened) {
    // A typed path is opened as it stands, while "com 40" is read as port number 40.
    child<QComboBox>("Comm")->setEditText(QString::fromStdString(testing::typedDevicePath()));
    click("Download");
    EXPECT_EQ(port.openedName(), testing::typedDevicePath());
    child<QComboBox>("Comm")->setEditText("com 40");
    click("Download");
    EXPECT_EQ(port.openedName(), testing::deviceOf(40));
}

TEST_F(WindowFixture, ButtonsAreDisabledWhileTheDownloadWaitsAndComeBack) {
    displayAnswers(kCheck);
    bool enabledDuringDelay = true;
    // Replaces the responder set just above. Once the whole 137-byte frame is out, it looks at the
    // buttons 500 ms later, inside the one-second pause before the message.
    port.setResponder([&](FakePort& p, std::span<const std::uint8_t>) {
        if (p.writtenData().size() == 10) {
            p.feedAfter(5, {kCheck});
        }
        if (p.writtenData().size() == 137) {
            clock.after(500, [&] {
                enabledDuringDelay = child<QPushButton>("Download")->isEnabled() ||
                                     child<QPushButton>("GetSetting")->isEnabled() ||
                                     child<QPushButton>("Load")->isEnabled();
            });
        }
    });
    click("Download");
    EXPECT_FALSE(enabledDuringDelay);
    EXPECT_TRUE(child<QPushButton>("Download")->isEnabled());
}

// ---- Get Setting ----

std::vector<std::uint8_t> uploadReply() {
    // A whole 127-byte image. Bytes 7 and 8 show in L1H(1) and L1H(2), byte 27 in L2H(1), 81 to 86
    // are the dots of character 3, and byte 126 is checked through image().at(126).
    std::vector<std::uint8_t> r(127, 0);
    // The marker that a valid reply has to start with; the failure test changes it to 0xAB.
    r[0] = 0xAA;
    r[1] = 11;  // stand-by outside its list: the list stays
    r[2] = 2;   // line speed outside its list: the list stays
    r[3] = 2;   // lower line does not scroll
    // Shown as Char index 12.
    r[4] = 12;
    r[6] = 3;  // "UTC/P"
    r[7] = 0x05;
    r[8] = 0xA0;
    r[27] = 0x41;
    r[68] = 2;
    const std::uint8_t third[] = {0x41, 0x7F, 0x08, 0x08, 0x08, 0x7F};  // an H for character 3
    std::copy(std::begin(third), std::end(third), r.begin() + 81);
    r[126] = 0x99;
    return r;
}

TEST_F(WindowFixture, DuringAReplyWaitTheWindowSaysWhatItWaitsForAndTakesNoInput) {
    // A display that stays silent: the download waits its full 2 s for the check byte.
    QString statusDuring;
    bool busyCursor = false;
    bool repainted = false;
    // Halfway through the 2 s wait for a check byte that never comes, it samples the status and
    // cursor, then tries a key press, a click and a queued timer.
    clock.after(1000, [&] {
        statusDuring = child<QLabel>("Status")->text();
        busyCursor = QApplication::overrideCursor() != nullptr &&
                     QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        // Typing into the lists and ticking a box meanwhile.
        child<QComboBox>("Char")->setFocus();
        QTest::keyClick(child<QComboBox>("Char"), Qt::Key_Down);
        testing::clickWithMouse(child<QCheckBox>("Scrollupline"));
        // A timer that fires while the wait goes on: the window's events run.
        QTimer::singleShot(0, [&] { repainted = true; });
    });
    // Taken before the download, so the checks after it show that the key and the click during the
    // wait changed nothing.
    const int charBefore = child<QComboBox>("Char")->currentIndex();
    const bool scrollBefore = child<QCheckBox>("Scrollupline")->isChecked();
    click("Download");
    EXPECT_EQ(statusDuring, "Waiting up to 2 s for the display's answer on Com 1");
    EXPECT_TRUE(busyCursor);
    EXPECT_TRUE(repainted);
    // Runs anything still queued, so a key or click delivered late would show in the checks below.
    QApplication::processEvents();
    EXPECT_EQ(child<QComboBox>("Char")->currentIndex(), charBefore);
    EXPECT_EQ(child<QCheckBox>("Scrollupline")->isChecked(), scrollBefore);
    EXPECT_EQ(dialogs.messages, QStringList{"Download Fail ! Please retry again !"});
    // After the wait the status text is cleared and the busy cursor is taken off.
    EXPECT_TRUE(child<QLabel>("Status")->text().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowFixture, ClosingTheWindowDuringAWaitEndsTheProgramWithThePortClosed) {
    window->show();
    bool openAfterClose = true;
    // Closes the window in the middle of the wait and records whether the port is still open when
    // close() returns.
    clock.after(1000, [&] {
        window->close();
        openAfterClose = port.isOpen();
    });
    click("Download");
    EXPECT_EQ(programEnds, 1);
    EXPECT_FALSE(openAfterClose);
}

TEST_F(WindowFixture, GetSettingShowsTheReceivedSettings) {
    // Index 4 is kept, because the reply's stand-by byte 11 is outside the list.
    child<QComboBox>("standby")->setCurrentIndex(4);
    click("UDC_NEXT");  // character 3 is current, nothing stored on the way
    click("UDC_NEXT");
    // Put in ASCII entry first; after the upload it is expected back in Hex entry.
    window->message1().selectAscii();
    displayReplies(uploadReply());
    click("GetSetting");

    EXPECT_EQ(dialogs.messages, QStringList{"Upload O.K!"});
    EXPECT_EQ(child<QComboBox>("Command")->currentText(), "UTC/P");
    EXPECT_EQ(child<QComboBox>("Char")->currentIndex(), 12);
    EXPECT_EQ(child<QComboBox>("BaudRate")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>("standby")->currentIndex(), 4);
    EXPECT_EQ(child<QComboBox>("Passthru")->currentIndex(), 2);
    EXPECT_TRUE(child<QCheckBox>("Scrollupline")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("Scrolllowline")->isChecked());
    EXPECT_EQ(window->message1().entry(), MessageEditor::Entry::Hex);
    EXPECT_EQ(child<QLineEdit>("L1H(1)")->text(), "05");
    EXPECT_EQ(child<QLineEdit>("L1H(2)")->text(), "A0");
    EXPECT_EQ(child<QLineEdit>("L1H(3)")->text(), "00");
    EXPECT_EQ(child<QLineEdit>("L2H(1)")->text(), "41");
    EXPECT_EQ(window->udcNumber(), 3);
    EXPECT_EQ(child<QLineEdit>("UDC_TEXT")->text(), "41");
    EXPECT_TRUE(window->characterEditor().dotOn(1, 0));
    EXPECT_TRUE(window->characterEditor().dotOn(3, 3));
    EXPECT_FALSE(window->characterEditor().dotOn(3, 0));
    EXPECT_EQ(window->image().at(126), 0x99);
    // Get Setting writes only the two-byte request.
    EXPECT_EQ(port.writtenData(), (std::vector<std::uint8_t>{0x1B, 0xEE}));
    EXPECT_FALSE(port.isOpen());
}

TEST_F(WindowFixture, AFailedGetSettingLeavesTheImageAndWindowAsTheyWere) {
    // Bytes 69, 70 and 126 are given values that differ from the reply, so any change a failed
    // upload made would show in the image comparison.
    window->image().set(69, 0x41);
    window->image().set(70, 0x7F);
    window->image().set(126, 0x33);
    const device::SettingsImage before = window->image();
    auto shortReply = uploadReply();
    shortReply.resize(100);
    auto badMarker = uploadReply();
    badMarker[0] = 0xAB;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> reply;
        int delayMs;
        QString message;
    };
    // No answer and an answer at 2500 ms both run past the 2 s wait and give the same message. A
    // 100-byte reply names the count it got, and a bad marker has its own message.
    const Case cases[] = {
        {"no answer", {}, 0, "Com 1 can't be open !!"},
        {"answer after 2500 ms", uploadReply(), 2500, "Com 1 can't be open !!"},
        {"short reply", shortReply, 20,
         "The display answered only 100 of 127 bytes. The settings in the window were not "
         "changed."},
        {"bad marker", badMarker, 20, "Receive Check bit Error !!"},
    };
    // No SetUp between cases: each starts from the window the previous one left, which must still
    // equal before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.messages.clear();
        if (c.reply.empty()) {
            port.setResponder(nullptr);
        } else {
            displayReplies(c.reply, c.delayMs);
        }
        port.clearWritten();
        click("GetSetting");
        EXPECT_EQ(dialogs.messages, QStringList{c.message});
        EXPECT_EQ(window->image(), before);
        // Command stays at its starting index 1, which the reply would have changed.
        EXPECT_EQ(child<QComboBox>("Command")->currentIndex(), 1);
        EXPECT_FALSE(port.isOpen());
    }
}

TEST_F(WindowFixture, NoAnswerNamesTheChosenEntry) {
    // Comm index 1 is the second entry, so the message names Com 2.
    child<QComboBox>("Comm")->setCurrentIndex(1);
    click("GetSetting");
    EXPECT_EQ(dialogs.messages, QStringList{"Com 2 can't be open !!"});
}

// ---- Save and Load ----

class FileFixture : public WindowFixture {
protected:
    // All files live in the temporary directory, which is removed with the fixture.
    QString path(const QString& name) const { return dir.filePath(name); }
    std::vector<std::uint8_t> bytesOf(const QString& name) const {
        std::ifstream in(path(name).toStdString(), std::ios::binary);
        // Reads the whole file; a missing file gives an empty vector.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void writeFile(const QString& name, const std::vector<std::uint8_t>& bytes) const {
        // Replaces any earlier content, so the file is exactly these bytes.
        std::ofstream(path(name).toStdString(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    void save(const QString& name) {
        // An empty name queues a null path, which the window takes as a cancelled save dialog.
        dialogs.files.push_back(name.isEmpty() ? QString() : path(name));
        click("Save");
    }
    void load(const QString& name, bool answer = true) {
        dialogs.files.push_back(path(name));
        // The answer is queued for the confirmation question that Load asks after the file is
        // chosen.
        dialogs.confirmAnswers.push_back(answer);
        click("Load");
    }
    QTemporaryDir dir;
};

TEST_F(FileFixture, SaveThenLoadRestoresEveryField) {
    child<QComboBox>("Char")->setCurrentIndex(5);
    child<QComboBox>("Command")->setCurrentIndex(7);
    child<QComboBox>("BaudRate")->setCurrentIndex(1);
    child<QComboBox>("Passthru")->setCurrentIndex(1);
    child<QComboBox>("standby")->setCurrentIndex(3);
    child<QCheckBox>("Scrollupline")->setChecked(false);
    window->message1().selectAscii();
    window->message1().setCharacters("HELLO");
    for (int n = 1; n <= 9; ++n) {
        for (int b = 0; b < 6; ++b) {
            // Each of the nine character records gets its own bytes, 0x20 + n + b; record 1 starts
            // with 0x21, which UDC_TEXT shows after the load.
            window->image().set(device::udcRecordStart(n) + b,
                                static_cast<std::uint8_t>(0x20 + n + b));
        }
    }
    // Bytes outside the typed fields are set directly, to prove a save keeps them as they are.
    window->image().set(5, 0x55);
    window->image().set(67, 0x67);
    window->image().set(123, 0x7B);
    save("shop.vfd");
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(dialogs.filters.value(0), "VFD Files(*.bin) | *.vfd");
    EXPECT_EQ(window->message1().entry(), MessageEditor::Entry::Hex);  // left in Hex entry
    const auto saved = bytesOf("shop.vfd");
    // The file holds the 126-byte body, without the marker.
    ASSERT_EQ(saved.size(), 126u);
    const device::SettingsImage savedImage = window->image();

    // Change everything, then load the file back.
    child<QPushButton>("SetAllDefault")->click();
    child<QComboBox>("standby")->setCurrentIndex(0);
    child<QCheckBox>("Scrollupline")->setChecked(true);
    window->image().clear();
    click("UDC_NEXT");
    load("shop.vfd");

    EXPECT_EQ(dialogs.filters.value(1), "VFD Files(*.vfd) | *.vfd");
    EXPECT_EQ(dialogs.questions, QStringList{"Load File: Are you sure to Load ?"});
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
    EXPECT_EQ(child<QComboBox>("Char")->currentIndex(), 5);
    EXPECT_EQ(child<QComboBox>("Command")->currentIndex(), 7);
    EXPECT_EQ(child<QComboBox>("BaudRate")->currentIndex(), 1);
    EXPECT_EQ(child<QComboBox>("Passthru")->currentIndex(), 1);
    EXPECT_EQ(child<QComboBox>("standby")->currentIndex(), 3);
    EXPECT_FALSE(child<QCheckBox>("Scrollupline")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("Scrolllowline")->isChecked());
    // "HELLO" comes back as hex, 48 for H up to 4F for O, and the sixth position is 00.
    EXPECT_EQ(child<QLineEdit>("L1H(1)")->text(), "48");
    EXPECT_EQ(child<QLineEdit>("L1H(5)")->text(), "4F");
    EXPECT_EQ(child<QLineEdit>("L1H(6)")->text(), "00");
    EXPECT_EQ(child<QLineEdit>("L2H(1)")->text(), "2A");
    // After a load the character editor is back at character 1.
    EXPECT_EQ(window->udcNumber(), 1);
    EXPECT_EQ(child<QLabel>("UDC_label")->text(), "User Defined Character  1");
    EXPECT_EQ(child<QLineEdit>("UDC_TEXT")->text(), "21");
    // Bytes 1 to 126, since byte 0, the marker, is not in the file.
    for (int i = 1; i < 127; ++i) {
        EXPECT_EQ(window->image().at(i), savedImage.at(i)) << i;
    }
}

TEST_F(FileFixture, VfdDotVfdIsRefusedButOtherCasesAreWritten) {
    // Only this exact spelling is refused; "vfd.vfd" is written, and the message count stays 1.
    save("VFD.vfd");
    EXPECT_EQ(dialogs.messages, QStringList{"VFD.vfd can't be saved"});
    EXPECT_FALSE(QFile::exists(path("VFD.vfd")));
    save("vfd.vfd");
    EXPECT_TRUE(QFile::exists(path("vfd.vfd")));
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(FileFixture, SavingOverALongerFileKeepsItsTail) {
    // A 300-byte file filled with 0xEE.
    writeFile("long.vfd", std::vector<std::uint8_t>(300, 0xEE));
    save("long.vfd");
    const auto now = bytesOf("long.vfd");
    // The save replaces only the first 126 bytes and leaves the rest of the file as it was.
    ASSERT_EQ(now.size(), 300u);
    EXPECT_EQ(std::vector<std::uint8_t>(now.begin(), now.begin() + 126), defaultBody());
    EXPECT_TRUE(std::all_of(now.begin() + 126, now.end(), [](auto b) { return b == 0xEE; }));
    load("long.vfd");  // and it loads from its first 126 bytes
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// Named pipes, links and the system's words for a missing file are Linux's here.
#ifndef _WIN32
TEST_F(FileFixture, CancelsAndBadFilesChangeNothing) {
    // Character 3 current, Command at 4 and byte 75 changed, so any change a failed load made
    // would show.
    click("UDC_NEXT");
    click("UDC_NEXT");
    child<QComboBox>("Command")->setCurrentIndex(4);
    window->image().set(75, 0x42);
    const device::SettingsImage before = window->image();

    auto body = defaultBody();
    // Body byte 1 is image byte 2, the line speed; 2 is past the list's 0 to 1.
    body[1] = 2;  // a line speed the list does not have
    writeFile("foreign.vfd", body);
    // One byte short of a settings file.
    writeFile("short.vfd", std::vector<std::uint8_t>(125, 0));
    // A named pipe under a .vfd name.
    ASSERT_EQ(::mkfifo(path("pipe.vfd").toLocal8Bit().constData(), 0600), 0);

    // The three cancels give no message at all.
    save("");                 // save dialog cancelled
    load("shop.vfd", false);  // load question cancelled
    dialogs.files.push_back(QString());
    click("Load");  // load dialog cancelled
    EXPECT_TRUE(dialogs.messages.isEmpty());
    load("foreign.vfd");
    load("short.vfd");
    load("pipe.vfd");  // refused at once: a read would wait for a writer for good
    load("missing.vfd");
    // Each of the four failed loads shows "Error" with its reason in the details.
    EXPECT_EQ(dialogs.messages, (QStringList{"Error", "Error", "Error", "Error"}));
    // Beneath each "Error": the file, and why.
    ASSERT_EQ(dialogs.details.size(), 4);
    // A file that cannot hold settings says so first, then which byte of it is wrong in the
    // window's words.
    const QString reasons[] = {
        "can't be loaded: it is not a settings file of these tools (byte 2 of the file, "
        "BaudRate Select, is 2; the list has 0 to 1). Nothing was changed.",
        "it is not a settings file of these tools (it holds 125 bytes; a settings file has 126)",
        "named pipe, not a regular file", "No such file"};
    for (int i = 0; i < 4; ++i) {
        // Each detail starts with the file's full path in the temporary directory.
        EXPECT_TRUE(dialogs.details[i].startsWith(path("")));
        EXPECT_NE(dialogs.details[i].indexOf(reasons[i]), -1) << dialogs.details[i].toStdString();
    }
    // Neither the cancels nor the failed loads changed the image, the current character or the
    // Command list.
    EXPECT_EQ(window->image(), before);
    EXPECT_EQ(window->udcNumber(), 3);
    EXPECT_EQ(child<QComboBox>("Command")->currentIndex(), 4);
}

// The display's own tool saved the stand-by byte without a check: its files load, the byte is
// kept as it is (the list keeps its entry, a note says so), and goes out and back unchanged
// until the operator chooses an entry.
TEST_F(FileFixture, AStandbyByteBeyondTheListIsKeptUntilAnEntryIsChosen) {
    child<QComboBox>("standby")->setCurrentIndex(3);
    auto older = defaultBody();
    // Body byte 0 is the stand-by byte; 200 is not in the list. The 'O' at body byte 7 only makes
    // the file's content its own.
    older[0] = 200;
    older[7] = 'O';
    writeFile("older.vfd", older);
    load("older.vfd");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
    // The list keeps the entry it had before the load.
    EXPECT_EQ(child<QComboBox>("standby")->currentIndex(), 3);
    EXPECT_TRUE(child<QLabel>("StandbyNote")
                    ->text()
                    .startsWith("The stand-by byte read is 200, which this list does not have"));
    save("again.vfd");
    // The byte 200 read from the file is written back, so the two files are equal.
    EXPECT_EQ(bytesOf("again.vfd"), bytesOf("older.vfd"));

    // An entry chosen from the list takes its place.
    auto* standby = child<QComboBox>("standby");
    standby->setCurrentIndex(5);
    // setCurrentIndex does not emit activated, so it is emitted here to stand for the operator's
    // choice; only that clears the note.
    emit standby->activated(5);
    EXPECT_TRUE(child<QLabel>("StandbyNote")->text().isEmpty());
    save("chosen.vfd");
    // The chosen index 5 is written as the stand-by byte.
    EXPECT_EQ(bytesOf("chosen.vfd")[0], 5);
}

TEST_F(FileFixture, SavingThroughALinkWritesTheFileItNames) {
    writeFile("real.vfd", std::vector<std::uint8_t>(126, 0xEE));
    // link.vfd points to real.vfd.
    ASSERT_EQ(::symlink(path("real.vfd").toLocal8Bit().constData(),
                        path("link.vfd").toLocal8Bit().constData()),
              0);
    save("link.vfd");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
    // The save writes through the link: the link stays a link and the file it names gets the body.
    EXPECT_TRUE(QFileInfo(path("link.vfd")).isSymLink());
    EXPECT_EQ(bytesOf("real.vfd"), defaultBody());
}

#endif

TEST_F(FileFixture, LoadedScrollByteOutsideZeroToThreeLeavesTheBoxes) {
    auto body = defaultBody();
    // Body byte 2 is image byte 3, the scroll flags; 7 is above 3, the highest valid value.
    body[2] = 7;
    writeFile("seven.vfd", body);
    child<QCheckBox>("Scrollupline")->setChecked(false);
    load("seven.vfd");
    EXPECT_FALSE(child<QCheckBox>("Scrollupline")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("Scrolllowline")->isChecked());
    // The byte is kept as it was read, although the boxes do not show it.
    EXPECT_EQ(window->image().at(3), 7);
}

}  // namespace
}  // namespace vfd::config
