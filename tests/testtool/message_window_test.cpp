// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <vector>

#include "support/fake_clock.h"
#include "support/fake_port.h"
#include "support/scripted_dialogs.h"
#include "testtool/message_window.h"
#include "testtool/tymbrik_window.h"
#include "tymbrik_fixture.h"

namespace vfd::testtool {
namespace {

using testing::named;

// Builds one TymbrikWindow over scripted dialogs, a fake clock and a fake port, and reaches its
// message window through it. Members are built in declaration order: port needs clock, and window
// comes last because services() hands it the addresses of the three fakes above it.
class MessageWindowTest : public ::testing::Test {
protected:
    // The port lookup's exists always answers false, so the window's port search finds nothing and
    // no device of the machine is touched; range files are looked for under a folder that is not
    // read either.
    TymbrikWindowServices services() {
        TymbrikWindowServices s;
        s.dialogs = &dialogs;
        s.port = &port;
        s.clock = &clock;
        s.ports.folder = "/fake-ports";
        s.ports.exists = [](const std::string&) { return false; };
        s.rangeFolders = {"/fake-ranges"};
        return s;
    }

    // The message window belongs to the test window, so every test reaches the same one rather
    // than making its own.
    MessageWindow& messages() { return window.messageWindow(); }
    QLabel* label(const char* name) { return named<QLabel>(messages(), name); }
    // The OK button keeps the object name Command1, so the lookups by name depend on it.
    QPushButton* ok() { return named<QPushButton>(messages(), "Command1"); }

    testing::ScriptedDialogs dialogs;
    testing::FakeClock clock;
    testing::FakePort port{clock};
    TymbrikWindow window{services()};
};

// Checks the state before anything is shown. It being non-modal is what lets the test window keep
// taking input during a wait, as TheTestWindowStaysUsableWhileItWaits relies on.
TEST_F(MessageWindowTest, LooksAsDesigned) {
    EXPECT_EQ(messages().windowTitle(), "Message");
    EXPECT_EQ(messages().palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_TRUE(messages().autoFillBackground());
    for (const char* name : {"Label1", "Label2", "Label3"}) {
        EXPECT_EQ(label(name)->palette().color(QPalette::Window), QColor(255, 0, 0)) << name;
    }
    EXPECT_EQ(ok()->text(), "&OK");
    EXPECT_TRUE(ok()->isDefault());
    EXPECT_EQ(label("Label2")->text(), "0");
    EXPECT_TRUE(label("Label3")->text().isEmpty());
    EXPECT_FALSE(messages().isModal());
    EXPECT_FALSE(messages().isVisible());
}

// Every way the operator can acknowledge the message ends the caller's wait.
TEST_F(MessageWindowTest, ShowAndWaitReturnsWithinASecondOfTheOperatorsOk) {
    // Each case carries a name for SCOPED_TRACE and an action that acknowledges the shown window.
    struct Case {
        const char* how;
        std::function<void(MessageWindow&)> acknowledge;
    };
    auto okOf = [](MessageWindow& w) { return named<QPushButton>(w, "Command1"); };
    const Case cases[] = {
        {"OK clicked", [&](MessageWindow& w) { okOf(w)->click(); }},
        {"Enter", [](MessageWindow& w) { QTest::keyClick(&w, Qt::Key_Return); }},
        {"Space on OK", [&](MessageWindow& w) { QTest::keyClick(okOf(w), Qt::Key_Space); }},
        {"Escape", [](MessageWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"window closed", [](MessageWindow& w) { w.close(); }},
    };
    // All five cases reuse one window, so each must leave it hidden with its wait value back at 0
    // for the next case to start clean.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Label2 is set to a marker first, so the later check for "0" proves the wait put it back
        // rather than it being left alone.
        named<QLabel>(window, "Label2")->setText("Label2");
        QString shownText;
        QString waitValue;
        bool shown = false;
        const auto start = clock.elapsed();
        // The callback is due 2500 ms from now on the fake clock and runs while showAndWait is
        // waiting. It samples what the window shows at that moment and only then acknowledges.
        clock.after(2500, [&] {
            shownText = messages().message();
            waitValue = label("Label2")->text();
            shown = messages().isVisible();
            c.acknowledge(messages());
        });

        window.showAndWait("VFD PID is Error.");

        // The callback fires at start + 2500, so waited must lie between 2500 and 3500: the wait
        // must notice the acknowledgement within one second of clock time.
        const auto waited = clock.elapsed() - start;
        EXPECT_GE(waited, 2500);
        EXPECT_LE(waited, 3500);
        EXPECT_TRUE(shown);
        EXPECT_EQ(shownText, "VFD PID is Error.");
        // During the wait the message window's Label2 reads "1". Afterwards waitValue() is back to
        // 0.
        EXPECT_EQ(waitValue, "1");
        EXPECT_FALSE(messages().isVisible());
        EXPECT_EQ(messages().waitValue(), 0);
        EXPECT_EQ(named<QLabel>(window, "Label2")->text(), "0");
    }
}

// A carriage return in the text becomes a newline, so the number follows "S/N:" on a line of its
// own.
TEST_F(MessageWindowTest, TheSerialNumberStandsOnItsOwnLine) {
    clock.after(10, [&] { ok()->click(); });
    window.showAndWait("S/N:\r12345678");
    EXPECT_EQ(messages().message(), "S/N:\n12345678");
}

// What a screen reader finds under an accessible object: each shown descendant's role and name,
// in tree order.
QStringList readAloud(QAccessibleInterface* face) {
    QStringList heard;
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        // A hidden child is skipped together with its whole subtree, so only what is shown is
        // heard.
        if (child->state().invisible) {
            continue;
        }
        heard << QString::number(child->role()) + " " + child->text(QAccessible::Name);
        // The recursion is depth first, so each entry comes before those of its descendants, in
        // child order.
        heard << readAloud(child);
    }
    return heard;
}

// Formats one expected entry exactly as readAloud writes it: numeric role, a space, then the name.
QString heardAs(QAccessible::Role role, const QString& name) {
    return QString::number(role) + " " + name;
}

TEST_F(MessageWindowTest, AScreenReaderIsAlertedAndHearsTheVerdictAndOk) {
    struct Heard {
        QAccessible::Event type;
        QObject* object;
        bool visible;
        QAccessible::Role role;
        QStringList tree;
    };
    std::vector<Heard> alerts;
    // The announcer receives each accessibility event the window would post. Beside the event it
    // records whether the window was visible at that instant and a snapshot of the tree as read
    // aloud.
    messages().setAnnouncer([&](QAccessibleEvent* event) {
        QAccessibleInterface* face = event->accessibleInterface();
        alerts.push_back({event->type(), event->object(), messages().isVisible(), face->role(),
                          readAloud(face)});
    });
    struct Case {
        const char* shown;
        const char* heard;
        const char* detail;
    };
    // The heard text replaces a carriage return, or a carriage return with its line feed, by one
    // space; for example "S/N:\r\n0042" is heard as "S/N: 0042". An empty detail adds no entry.
    const Case cases[] = {
        {"OK!", "OK!", ""},
        {"Error!", "Error!", ""},
        {"VFD PID is Error.", "VFD PID is Error.", "com 1 opened, but the display sent nothing."},
        {"S/N:\r12345678", "S/N: 12345678", ""},
        {"S/N:\r\n0042", "S/N: 0042", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Alerts left from the previous case are dropped, so each case counts only its own.
        alerts.clear();
        clock.after(10, [&] { ok()->click(); });
        window.showAndWait(c.shown, c.detail);
        QStringList tree{heardAs(QAccessible::StaticText, c.heard)};
        // The detail is heard only when it is non-empty, and then between the message and the
        // button.
        if (*c.detail != '\0') {
            tree << heardAs(QAccessible::StaticText, c.detail);
        }
        tree << heardAs(QAccessible::Button, "OK");

        // One alert, for the window, once it is in front with the message in it; the wait value
        // ("1" just then) and the blank label are not read.
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].type, QAccessible::Alert);
        EXPECT_EQ(alerts[0].object, &messages());
        EXPECT_TRUE(alerts[0].visible);
        EXPECT_EQ(alerts[0].role, QAccessible::AlertMessage);
        EXPECT_EQ(alerts[0].tree, tree);
    }
}

// At 1500 ms, while showAndWait is still waiting, a radio button on the test window is clicked and
// must stay checked. OK follows at 2000 ms to end the wait.
TEST_F(MessageWindowTest, TheTestWindowStaysUsableWhileItWaits) {
    bool clicked = false;
    clock.after(1500, [&] {
        named<QRadioButton>(window, "Option_EPSON_NR400")->click();
        clicked = true;
    });
    clock.after(2000, [&] { ok()->click(); });
    window.showAndWait("OK!");
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(named<QRadioButton>(window, "Option_EPSON_NR400")->isChecked());
}

// present() shows the window so the label has its laid-out size. The close() at the end hides it
// again.
TEST_F(MessageWindowTest, EveryMessageFitsTheWindowInLargeType) {
    messages().present();
    QLabel* text = label("Label1");
    for (const char* message : {"OK!", "Error!", "NO S/N", "VFD PID is Error.", "S/N:\r12345678",
                                "Download O.K ! Please restart VFD!"}) {
        SCOPED_TRACE(message);
        messages().setMessage(QString::fromLatin1(message));
        // The label's contents rect is the room there is. The centred, word-wrapped bounding rect
        // of its text in its current font must fit inside it both across and down.
        const QRect room = text->contentsRect();
        const QRect needed =
            QFontMetrics(text->font())
                .boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, text->text());
        EXPECT_LE(needed.width(), room.width());
        EXPECT_LE(needed.height(), room.height());
        // setMessage picks the point size within 24 to 72, and the shortest verdict "OK!" gets the
        // full 72.
        EXPECT_LE(messages().messagePointSize(), 72);
        EXPECT_GE(messages().messagePointSize(), 24);
    }
    messages().setMessage("OK!");
    EXPECT_EQ(messages().messagePointSize(), 72);
    messages().close();
}

// Passed is true only for "OK!", which turns the window and Label1 green (0, 200, 0) for the wait.
// The two failing texts keep red.
TEST_F(MessageWindowTest, APassingVerdictIsGreenAndEverythingElseRed) {
    struct Case {
        const char* text;
        bool passed;
        QColor colour;
    };
    for (const Case& c : {Case{"OK!", true, QColor(0, 200, 0)}, Case{"Error!", false, Qt::red},
                          Case{"Test not finished!", false, Qt::red}}) {
        SCOPED_TRACE(c.text);
        QColor during;
        QColor label;
        // Colours are sampled 1000 ms into the wait, before OK ends it.
        clock.after(1000, [&] {
            during = messages().background();
            label = named<QLabel>(messages(), "Label1")->palette().color(QPalette::Window);
            ok()->click();
        });
        window.showVerdict({c.text, {}}, c.passed);
        EXPECT_EQ(during, c.colour);
        EXPECT_EQ(label, c.colour);
        // Every other message keeps the red window.
        EXPECT_EQ(messages().background(), QColor(Qt::red));
    }
}

// The visual test asks the operator: "Pass" and "Fail" stand where OK stood, each on its key.
TEST_F(MessageWindowTest, AQuestionIsAnsweredOnlyByPassOrFailAndNotByAKeyHeldFromBefore) {
    struct Case {
        const char* what;
        std::function<void(MessageWindow&)> act;
        Judgement answer;
    };
    // Each call returns an action that sends one key press straight to the window with sendEvent,
    // bypassing focus. It can mark the press as an auto-repeat, as a key already held down would
    // be.
    auto key = [](int k, bool repeat = false) {
        return [k, repeat](MessageWindow& box) {
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
            QCoreApplication::sendEvent(&box, &press);
        };
    };
    const Case cases[] = {
        {"P", key(Qt::Key_P), Judgement::Pass},
        {"F", key(Qt::Key_F), Judgement::Fail},
        {"the Pass button", [](MessageWindow& b) { named<QPushButton>(b, "Pass")->click(); },
         Judgement::Pass},
        {"the Fail button", [](MessageWindow& b) { named<QPushButton>(b, "Fail")->click(); },
         Judgement::Fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool stillAsking = false;
        // At 300 ms the repeats, Return, Escape and a close request are all sent before any
        // answer. stillAsking records that none of them hid the window or moved its wait value off
        // 1; only then is the case's answer given.
        clock.after(300, [&] {
            // A key held down from before, Enter (a scanner's last key) and Escape answer nothing.
            key(Qt::Key_P, true)(messages());
            key(Qt::Key_F, true)(messages());
            key(Qt::Key_Return)(messages());
            key(Qt::Key_Escape)(messages());
            messages().close();
            stillAsking = messages().isVisible() && messages().waitValue() == 1;
            EXPECT_FALSE(ok()->isVisible());
            EXPECT_TRUE(named<QPushButton>(messages(), "Pass")->isVisible());
            c.act(messages());
        });
        // judge returns only once Pass or Fail has been chosen, and gives that choice.
        EXPECT_EQ(window.judge({"All dots lit?", "Look at the display."}), c.answer);
        EXPECT_TRUE(stillAsking);
        EXPECT_FALSE(messages().isVisible());
        // The next message is acknowledged with OK again.
        clock.after(100, [&] { ok()->click(); });
        window.showAndWait("OK!");
        EXPECT_TRUE(ok()->isDefault());
    }
}

}  // namespace
}  // namespace vfd::testtool
