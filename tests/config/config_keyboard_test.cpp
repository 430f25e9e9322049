// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration window from the keyboard alone: every button and check box on a letter of its
// own, a welcome-message line that is one Tab stop, the page keys from anywhere, the focus back
// where the hand expects it, and one display configured with few keys.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "config/message_editor.h"
#include "config_test_support.h"
#include "support/firmware_responder.h"

namespace vfd::config {
namespace {

using testing::named;

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    template <class T>
    T* control(const QString& name) {
        return named<T>(window, name);
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    std::string focusName() const { return focus() ? focus()->objectName().toStdString() : ""; }
    // One key pressed on whatever has the focus; the keys are counted.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ++keys;
        QTest::keyClick(focus() ? focus() : &window, key, modifiers);
        if ((modifiers & Qt::AltModifier) != 0) {
            // A button's letter clicks it after a short flash, as a hand would see it.
            QTest::qWait(200);
        }
    }
    // Characters typed, each to whichever cell has the focus then: the text itself, not counted.
    void type(const QString& text) {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, focus(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    testing::ScriptedDialogs dialogs;
    testing::FakeClock clock;
    testing::FakePort port{clock};
    testing::FirmwareResponder display{port, clock};
    ConfigWindow window{testing::fakeWindowServices(dialogs, port, clock, {2026, 12, 6})};
    int keys = 0;
};

// Every push button and check box can be reached with Alt and a letter of its own, which a
// screen reader reports; the dot grid is one control, reached with Tab.
TEST_F(KeyboardTest, EveryButtonAndCheckBoxHasALetterOfItsOwn) {
    std::map<QString, QString> byKey;
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        const QString name = button->objectName();
        // The tab bar's own scroll arrows appear only when the pages do not fit.
        if (name.startsWith(QStringLiteral("map")) || qobject_cast<QRadioButton*>(button) ||
            button->window() != &window || qobject_cast<QTabBar*>(button->parentWidget())) {
            continue;
        }
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(face->actionInterface(), nullptr) << name.toStdString();
        const QStringList bindings = face->actionInterface()->keyBindingsForAction(
            qobject_cast<QCheckBox*>(button) ? QAccessibleActionInterface::toggleAction()
                                             : QAccessibleActionInterface::pressAction());
        ASSERT_EQ(bindings.size(), 1) << name.toStdString();
        EXPECT_TRUE(byKey.emplace(bindings.front(), name).second)
            << name.toStdString() << " shares " << bindings.front().toStdString() << " with "
            << byKey[bindings.front()].toStdString();
    }
    EXPECT_GE(byKey.size(), 12u);
    EXPECT_EQ(byKey[QStringLiteral("Alt+D")], "Download");
    EXPECT_EQ(byKey[QStringLiteral("Alt+,")], "UDC_UP");
    EXPECT_EQ(byKey[QStringLiteral("Alt+.")], "UDC_NEXT");
}

TEST_F(KeyboardTest, AMessageLineIsOneTabStopWhoseCellsTheArrowsWalk) {
    control<QTabWidget>("SSTab1")->setCurrentIndex(1);
    control<QPushButton>("CLR_MSG1")->click();
    auto* first = control<QLineEdit>("L1H(1)");
    first->setFocus();
    // Tab leaves the line from its first cell, Shift+Tab comes back to it.
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "CLR_MSG1");
    press(Qt::Key_Backtab);
    EXPECT_EQ(focusName(), "L1H(1)");
    // Typing runs on from a full cell to the next.
    type(QStringLiteral("414243"));
    EXPECT_EQ(focusName(), "L1H(3)");
    EXPECT_EQ(control<QLineEdit>("L1H(2)")->text(), "42");
    // Home and End: the first cell, and the cell after the last that holds something.
    press(Qt::Key_Home);
    EXPECT_EQ(focusName(), "L1H(1)");
    press(Qt::Key_End);
    EXPECT_EQ(focusName(), "L1H(4)");
    // Left and Right cross a cell's edge; Shift+Tab leaves the line whichever cell has the
    // focus, for the control before the line's first cell.
    press(Qt::Key_Left);
    EXPECT_EQ(focusName(), "L1H(3)");
    press(Qt::Key_Right);
    EXPECT_EQ(focusName(), "L1H(4)");
    press(Qt::Key_Backtab);
    EXPECT_EQ(focusName(), "Op_L1A");
    // The lower line's second row lies beneath its first.
    control<QLineEdit>("L2H(5)")->setFocus();
    press(Qt::Key_Down);
    EXPECT_EQ(focusName(), "L2H(25)");
    press(Qt::Key_Up);
    EXPECT_EQ(focusName(), "L2H(5)");
    // A screen reader hears which cell it is in.
    EXPECT_EQ(control<QLineEdit>("L1H(2)")->accessibleName(), "Welcome Msg 1 hex cell 2");
}

TEST_F(KeyboardTest, ThePageKeysWorkFromAListAndNeverChangeIt) {
    auto* tabs = control<QTabWidget>("SSTab1");
    auto* command = control<QComboBox>("Command");
    command->setFocus();
    const int before = command->currentIndex();
    press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(command->currentIndex(), before);
    press(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);
    command->setFocus();
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(command->currentIndex(), before);
}

// One display configured without the mouse: GERMANY, CD5220, a message of twenty characters
// typed, downloaded and saved under a new name. The README counts the keys.
TEST_F(KeyboardTest, ADisplayIsConfiguredWithAFewKeysBesidesTheText) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bakery.vfd"));
    press(Qt::Key_Y, Qt::AltModifier);  // Character Type
    press(Qt::Key_G);                   // GERMANY
    press(Qt::Key_M, Qt::AltModifier);  // Command Mode
    press(Qt::Key_C);                   // CD5220
    press(Qt::Key_PageDown, Qt::ControlModifier);
    press(Qt::Key_I, Qt::AltModifier);  // message 1 in characters (ASCII)
    press(Qt::Key_Tab);                 // into the line
    EXPECT_EQ(focusName(), "L1A(1)");
    type(QStringLiteral("B\u00E4ckerei M\u00FCller 1234"));
    press(Qt::Key_D, Qt::AltModifier);  // Download (the message box's Enter is counted below)
    EXPECT_EQ(dialogs.messages, QStringList{"Download O.K ! Please restart !"});
    EXPECT_EQ(focusName(), "Download") << "the focus is back on the button that was pressed";
    dialogs.files.push_back(file);
    press(Qt::Key_S, Qt::AltModifier);  // Save (the name and its Enter are typed in the dialog)
    // Two more keys in the real dialogs: Enter on the message box, Enter in the file chooser.
    const int withDialogs = keys + 2;
    EXPECT_LE(withDialogs, 30);
    EXPECT_EQ(withDialogs, 11) << "the README's keyboard section counts 11";

    const auto& stored = display.firmware().settings();
    EXPECT_EQ(stored[3], 2);  // GERMANY (settings index 3 is image index 4)
    EXPECT_EQ(stored[5], 7);  // CD5220
    // With GERMANY, ä and ü are the codes 0x7B and 0x7D.
    const std::vector<std::uint8_t> message(stored.begin() + 6, stored.begin() + 26);
    EXPECT_EQ(message,
              (std::vector<std::uint8_t>{'B',  0x7B, 'c', 'k', 'e', 'r', 'e', 'i', ' ', 'M',
                                         0x7D, 'l',  'l', 'e', 'r', ' ', '1', '2', '3', '4'}));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray(saved.readAll().mid(6, 20)),
              QByteArray(reinterpret_cast<const char*>(message.data()), 20));
}

}  // namespace
}  // namespace vfd::config
