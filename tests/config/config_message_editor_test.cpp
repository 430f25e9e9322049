// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <vector>

#include "config/message_editor.h"
#include "config_test_support.h"
#include "ui/widgets.h"

namespace vfd::config {
namespace {

using testing::cellName;
using testing::named;

// The prefix is taken by value and padded with zero bytes to the full line length, so an expected
// message is written as its leading codes only: {0x48, 0x45} with length 20 gives those two bytes
// followed by eighteen zeros.
std::vector<std::uint8_t> bytesWithPrefix(std::vector<std::uint8_t> prefix, std::size_t length) {
    prefix.resize(length, 0);
    return prefix;
}

// QTest's key clicks know only ASCII; a key press that carries the text reaches a cell the way a
// keyboard layout with that character would deliver it.
void typeInto(QWidget* widget, const QString& text) {
    // Each character becomes one press and one release with Qt::Key_unknown and the character as
    // the event text. Both are sent straight to the given widget, not to whatever has the focus,
    // and each is handled before the next is sent.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Each test gets a fresh upper-line editor of 20 cells. It is never shown, so tests here drive
// cells directly rather than through the focus.
class MessageEditorTest : public ::testing::Test {
protected:
    // Cell numbers are 1-based, as in the control names; 0 and length+1 name no cell.
    QLineEdit* hex(int k) { return editor.hexCell(k); }
    QLineEdit* chr(int k) { return editor.charCell(k); }

    // Checks that exactly one of the two rows is visible and that each ruler follows its row. Pass
    // true after a switch to hex entry and false after a switch to characters.
    void expectHexVisible(bool hexVisible) {
        for (int k = 1; k <= editor.length(); ++k) {
            EXPECT_EQ(hex(k)->isHidden(), !hexVisible) << "hex cell " << k;
            EXPECT_EQ(chr(k)->isHidden(), hexVisible) << "character cell " << k;
            // The hidden row is always empty.
            EXPECT_TRUE((hexVisible ? chr(k) : hex(k))->text().isEmpty()) << "cell " << k;
        }
        for (QLabel* label : editor.hexRuler()) {
            EXPECT_EQ(label->isHidden(), !hexVisible) << label->objectName().toStdString();
        }
        for (QLabel* label : editor.charRuler()) {
            EXPECT_EQ(label->isHidden(), hexVisible) << label->objectName().toStdString();
        }
    }

    MessageEditor editor{1};
};

// Table-driven over both lines. Object names, title, cell count and captions must match exactly.
// Hex cells hold two characters and character cells one.
TEST(MessageEditorNames, BothLinesCarryTheirControlNamesCaptionsAndRulers) {
    struct Case {
        int line;
        int cells;
        const char* frame;
        const char* title;
        const char* scroll;
        const char* clear;
        const char* hexOption;
        const char* asciiOption;
        const char* hexCells;
        const char* charCells;
        const char* hexRuler;
        const char* charRuler;
        QStringList marks;
    };
    const Case cases[] = {
        {1,
         20,
         "Frame1",
         "Welcome Msg 1",
         "Scrollupline",
         "CLR_MSG1",
         "Op_L1H",
         "Op_L1A",
         "L1H",
         "L1A",
         "Label_L1H1",
         "Label_L1A1",
         {"0", "5", "10", "15", "20"}},
        {2,
         40,
         "Frame2",
         "Welcome Msg 2 ",
         "Scrolllowline",
         "CLR_MSG2",
         "Op_L2H",
         "Op_L2A",
         "L2H",
         "L2A",
         "Label_L2H1",
         "Label_L2A1",
         {"0", "5", "10", "15", "20", "21", "25", "30", "35", "40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        MessageEditor editor(c.line);
        EXPECT_EQ(editor.objectName(), c.frame);
        EXPECT_EQ(editor.title(), c.title);
        EXPECT_EQ(editor.length(), c.cells);
        // The captions as specified; the underlined keyboard letter is the only addition.
        using ui::plainCaption;
        EXPECT_EQ(plainCaption(named<QCheckBox>(editor, c.scroll)->text()), "Scroll");
        EXPECT_EQ(plainCaption(named<QPushButton>(editor, c.clear)->text()), "Clear");
        EXPECT_EQ(plainCaption(named<QRadioButton>(editor, c.hexOption)->text()), "Hex");
        EXPECT_EQ(plainCaption(named<QRadioButton>(editor, c.asciiOption)->text()), "ASCII");
        for (int k = 1; k <= c.cells; ++k) {
            EXPECT_EQ(named<QLineEdit>(editor, cellName(c.hexCells, k))->maxLength(), 2);
            EXPECT_EQ(named<QLineEdit>(editor, cellName(c.charCells, k))->maxLength(), 1);
        }
        // Looking up cell 0 and cell length+1 must find nothing, which pins the cell count from
        // both ends.
        EXPECT_EQ(editor.findChild<QLineEdit*>(cellName(c.hexCells, c.cells + 1)), nullptr);
        EXPECT_EQ(editor.findChild<QLineEdit*>(cellName(c.hexCells, 0)), nullptr);
        for (int i = 0; i < c.marks.size(); ++i) {
            EXPECT_EQ(named<QLabel>(editor, cellName(c.hexRuler, i))->text(), c.marks[i]);
            EXPECT_EQ(named<QLabel>(editor, cellName(c.charRuler, i))->text(), c.marks[i]);
        }
        // Ruler labels are numbered from 0, so the index one past the last mark must not exist.
        EXPECT_EQ(editor.findChild<QLabel*>(cellName(c.hexRuler, c.marks.size())), nullptr);
    }
}

// The editor is shown so that layout gives the cells real geometry. Cell 21 starts a new row
// directly under cell 1, and cells 1 to 20 and 21 to 40 each share a row.
TEST(MessageEditorNames, LowerLineStandsInTwoRowsOfTwenty) {
    MessageEditor editor(2);
    editor.show();
    const QLineEdit* first = editor.hexCell(1);
    EXPECT_EQ(editor.hexCell(20)->y(), first->y());
    EXPECT_GT(editor.hexCell(21)->y(), first->y());
    EXPECT_EQ(editor.hexCell(21)->x(), first->x());
    EXPECT_EQ(editor.hexCell(40)->y(), editor.hexCell(21)->y());
}

TEST_F(MessageEditorTest, SwitchingToAsciiAndBackConvertsEachCell) {
    struct Case {
        QString hex;
        QString character;
        QString backToHex;
    };
    // Case i fills hex cell i+1. The character column shows how each text is read: "00" is an
    // empty cell, the lone "4" is the high digit of 0x40 and so "@", and "G1" counts its non-digit
    // as 0, giving code 1.
    const std::vector<Case> cases = {
        {"41", "A", "41"},
        {"4a", "J", "4A"},
        {"00", "", ""},
        {"4", "@", "40"},
        {"G1", QChar(1), "01"},
        {"", "", ""},
        {"7e", "~", "7E"},
        {"20", " ", "20"},
        // The cells show what the display shows: code page 437 in the upper half.
        {"ff", QChar(0xA0), "FF"},
        {"e9", QChar(0x398), "E9"},
        {"81", QChar(0xFC), "81"},
    };
    // Cells past the last case stay empty, and an empty hex cell converts to an empty character
    // cell.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        hex(static_cast<int>(i) + 1)->setText(cases[i].hex);
    }

    editor.selectAscii();
    EXPECT_EQ(editor.entry(), MessageEditor::Entry::Ascii);
    EXPECT_TRUE(editor.asciiOption()->isChecked());
    expectHexVisible(false);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(chr(static_cast<int>(i) + 1)->text(), cases[i].character)
            << "hex " << cases[i].hex.toStdString();
    }

    // Switching back writes every cell from its code, not from the text first typed. So "4"
    // returns as "40", "G1" as "01", lower case comes back upper case, and "00" stays empty.
    editor.selectHex();
    EXPECT_EQ(editor.entry(), MessageEditor::Entry::Hex);
    expectHexVisible(true);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(hex(static_cast<int>(i) + 1)->text(), cases[i].backToHex)
            << "hex " << cases[i].hex.toStdString();
    }
}

TEST_F(MessageEditorTest, ClickingTheOptionsRunsTheSwitch) {
    hex(1)->setText("48");
    editor.asciiOption()->click();
    EXPECT_EQ(chr(1)->text(), "H");
    editor.hexOption()->click();
    EXPECT_EQ(hex(1)->text(), "48");
}

// Selecting the entry already in use converts nothing. The half-valid "G" survives in hex entry,
// and after the second selectAscii the typed "x" and the converted "J" in cell 1 are both kept.
TEST_F(MessageEditorTest, SelectingTheActiveModeChangesNothing) {
    hex(1)->setText("4A");
    hex(2)->setText("G");
    editor.selectHex();
    EXPECT_EQ(hex(1)->text(), "4A");
    EXPECT_EQ(hex(2)->text(), "G");

    editor.selectAscii();
    chr(3)->setText("x");
    editor.selectAscii();
    EXPECT_EQ(chr(1)->text(), "J");
    EXPECT_EQ(chr(3)->text(), "x");
}

// The scroll box is unchecked first so the final check shows that Clear leaves it alone.
TEST_F(MessageEditorTest, ClearEmptiesOnlyTheVisibleRowAndKeepsTheMode) {
    editor.setScrolls(false);
    hex(1)->setText("41");
    hex(20)->setText("7");
    editor.clearButton()->click();
    EXPECT_EQ(editor.entry(), MessageEditor::Entry::Hex);
    expectHexVisible(true);
    EXPECT_TRUE(hex(1)->text().isEmpty());
    EXPECT_TRUE(hex(20)->text().isEmpty());

    editor.selectAscii();
    chr(1)->setText("A");
    chr(20)->setText("Z");
    editor.clearButton()->click();
    EXPECT_EQ(editor.entry(), MessageEditor::Entry::Ascii);
    expectHexVisible(false);
    EXPECT_TRUE(chr(1)->text().isEmpty());
    EXPECT_TRUE(chr(20)->text().isEmpty());
    EXPECT_FALSE(editor.scrolls());
}

// keyClicks goes to each character cell directly. takeBytes returns all 20 bytes and leaves the
// editor in hex entry, with two upper-case digits in each filled cell and the rest empty.
TEST_F(MessageEditorTest, TakingBytesFromTypedCharactersEndsInHexEntry) {
    editor.selectAscii();
    QTest::keyClicks(chr(1), "H");
    QTest::keyClicks(chr(2), "E");
    QTest::keyClicks(chr(3), "L");
    QTest::keyClicks(chr(4), "L");
    QTest::keyClicks(chr(5), "O");

    EXPECT_EQ(editor.takeBytes(), bytesWithPrefix({0x48, 0x45, 0x4C, 0x4C, 0x4F}, 20));
    EXPECT_EQ(editor.entry(), MessageEditor::Entry::Hex);
    expectHexVisible(true);
    EXPECT_EQ(hex(1)->text(), "48");
    EXPECT_EQ(hex(5)->text(), "4F");
    EXPECT_TRUE(hex(6)->text().isEmpty());
}

// One editor serves every case. Selecting hex, clearing, and then switching to characters if the
// case needs it starts each case from empty cells in both rows, since the hidden row is already
// empty.
TEST_F(MessageEditorTest, TakingBytesJoinsTheCellsBeforePairing) {
    struct Case {
        const char* what;
        bool ascii;
        QStringList cells;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty character cell drops out", true, {"A", "", "B"}, {0x41, 0x42}},
        {"empty hex cell drops out", false, {"41", "", "42"}, {0x41, 0x42}},
        {"single digits pair across cells", false, {"4", "14"}, {0x41, 0x40}},
        {"lower and upper case alike", false, {"4f", "4F"}, {0x4F, 0x4F}},
        {"non-ASCII counts 0 and keeps its place",
         false,
         {QString(QChar(0xE9)) + "1", "41"},
         {0x01, 0x41}},
        {"all empty", false, {}, {}},
    };
    // For the non-ASCII case, é counts as digit 0 and keeps its place, so "é1" pairs as 0x01 and
    // the next cell's "41" stays whole.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor.selectHex();
        editor.clear();
        if (c.ascii) {
            editor.selectAscii();
        }
        for (int i = 0; i < c.cells.size(); ++i) {
            (c.ascii ? chr(i + 1) : hex(i + 1))->setText(c.cells[i]);
        }
        EXPECT_EQ(editor.takeBytes(), bytesWithPrefix(c.bytes, 20));
    }
}

// The lower line starts in character entry with "Q" in cell 1. showBytes must switch it to hex
// entry, empty the character row, and write every byte as two digits, 00 included.
TEST_F(MessageEditorTest, ShowingBytesWritesEveryCellInHexEntry) {
    MessageEditor lower(2);
    lower.selectAscii();
    lower.charCell(1)->setText("Q");
    std::vector<std::uint8_t> bytes(40, 0);
    // Byte i lands in cell i+1, so cell 11 shows 0A and cell 16 shows 0F.
    for (std::uint8_t i = 0; i < 16; ++i) {
        bytes[i] = i;
    }
    bytes[16] = 0xFF;
    bytes[17] = 0xA0;
    lower.showBytes(bytes);

    EXPECT_EQ(lower.entry(), MessageEditor::Entry::Hex);
    for (int k = 1; k <= 40; ++k) {
        EXPECT_TRUE(lower.charCell(k)->isHidden());
        EXPECT_TRUE(lower.charCell(k)->text().isEmpty());
    }
    EXPECT_EQ(lower.hexCell(1)->text(), "00");
    EXPECT_EQ(lower.hexCell(11)->text(), "0A");
    EXPECT_EQ(lower.hexCell(16)->text(), "0F");
    EXPECT_EQ(lower.hexCell(17)->text(), "FF");
    EXPECT_EQ(lower.hexCell(18)->text(), "A0");
    EXPECT_EQ(lower.hexCell(40)->text(), "00");
    // Every cell holds exactly two digits, so joining and pairing shifts nothing and the same 40
    // bytes come back.
    EXPECT_EQ(lower.takeBytes(), bytes);
}

// The set is chosen while in hex entry, before the switch, and the text is typed one cell at a
// time through typeInto. peekBytes reads the codes without leaving character entry. The note must
// stay empty because every typed character exists in its set.
TEST_F(MessageEditorTest, TypedCharactersBecomeTheCodesTheDisplayShowsThemWith) {
    struct Case {
        device::CharacterSet set;
        QString typed;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        // Code page 437, the factory's: "Grüße".
        {device::CharacterSet::UsaEurope,
         QString::fromUtf8("Gr\u00FC\u00DFe"),
         {0x47, 0x72, 0x81, 0xE1, 0x65}},
        // GERMANY shows ü, ß and ö in place of }, ~ and |.
        {device::CharacterSet::Germany,
         QString::fromUtf8("M\u00FCller \u00DF\u00F6"),
         {0x4D, 0x7D, 0x6C, 0x6C, 0x65, 0x72, 0x20, 0x7E, 0x7C}},
        {device::CharacterSet::Russia, QString::fromUtf8("\u0414a"), {0x84, 0x61}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        editor.selectHex();
        editor.clear();
        editor.setCharacterSet(c.set);
        editor.selectAscii();
        for (int k = 0; k < c.typed.size(); ++k) {
            typeInto(chr(k + 1), QString(c.typed[k]));
            EXPECT_EQ(chr(k + 1)->text(), QString(c.typed[k]));
        }
        EXPECT_EQ(editor.peekBytes(), bytesWithPrefix(c.bytes, 20));
        EXPECT_TRUE(editor.note()->text().isEmpty());
    }
}

// A character outside the active set is refused: the cell stays empty and the note names the
// character and the set.
TEST_F(MessageEditorTest, CellsRefuseWhatTheyCannotHoldAndSayWhich) {
    editor.selectAscii();
    typeInto(chr(1), QString(QChar(0x20AC)));
    EXPECT_TRUE(chr(1)->text().isEmpty());
    // It says which, and how the display can show it all the same.
    EXPECT_EQ(editor.note()->text(),
              QString::fromUtf8("\u201C\u20AC\u201D is not in the display's character set "
                                "USA/Eurpope. A user-defined character can show it: draw it on "
                                "the character page, give it a code, and type that code."));
    QTest::keyClicks(chr(2), "a");
    EXPECT_TRUE(editor.note()->text().isEmpty()) << "the next keystroke clears the note";

    // With GERMANY, the code of "}" shows ü, so "}" itself has no code and is refused, and the
    // note names the set.
    editor.setCharacterSet(device::CharacterSet::Germany);
    typeInto(chr(3), QStringLiteral("}"));
    EXPECT_TRUE(chr(3)->text().isEmpty()) << "GERMANY shows \u00FC there";
    EXPECT_TRUE(editor.note()->text().contains(QStringLiteral("GERMANY")));

    // Hexadecimal cells take only digits, and write them in upper case.
    editor.selectHex();
    // "1" is accepted and "g" refused with a note. The next keyClicks "z4" has its "z" refused and
    // its "4" fills the cell to "14". Lower-case digits are stored in upper case.
    QTest::keyClicks(hex(4), "1g");
    EXPECT_EQ(editor.note()->text(),
              QString::fromUtf8("\u201Cg\u201D is not a hexadecimal digit (0 to 9, A to F)."));
    QTest::keyClicks(hex(4), "z4");
    EXPECT_EQ(hex(4)->text(), "14");
    QTest::keyClicks(hex(5), "4a");
    EXPECT_EQ(hex(5)->text(), "4A");
}

// Cells keep codes, not characters. After the set changes, 0x5B and 0x8E look alike but peekBytes
// and the return to hex entry still give each its own code.
TEST_F(MessageEditorTest, ChangingTheCharacterSetKeepsTheCodesAndShowsTheirNewCharacters) {
    hex(1)->setText("7D");
    hex(2)->setText("5B");
    hex(3)->setText("8E");
    editor.selectAscii();
    EXPECT_EQ(chr(1)->text(), "}");
    editor.setCharacterSet(device::CharacterSet::Germany);
    EXPECT_EQ(chr(1)->text(), QString(QChar(0xFC)));
    // 0x5B and 0x8E both show \u00C4 with GERMANY; each cell keeps its own code.
    EXPECT_EQ(chr(2)->text(), QString(QChar(0xC4)));
    EXPECT_EQ(chr(3)->text(), QString(QChar(0xC4)));
    EXPECT_EQ(editor.peekBytes(), bytesWithPrefix({0x7D, 0x5B, 0x8E}, 20));
    editor.selectHex();
    EXPECT_EQ(hex(2)->text(), "5B");
    EXPECT_EQ(hex(3)->text(), "8E");
}

// setCharacters fills from cell 1 in order. The shorter second text empties the cells beyond it,
// so cell 3 loses its earlier "*".
TEST_F(MessageEditorTest, CharactersFillTheCellsInOrder) {
    editor.selectAscii();
    editor.setCharacters("*** VFD DISPLAY  ***");
    EXPECT_EQ(chr(1)->text(), "*");
    EXPECT_EQ(chr(16)->text(), " ");
    EXPECT_EQ(chr(20)->text(), "*");

    editor.setCharacters("AB");
    EXPECT_EQ(chr(2)->text(), "B");
    EXPECT_TRUE(chr(3)->text().isEmpty());
}

// The cells of a row type like one text field: keys go wherever the focus is, as a keyboard's do.
class MessageTyping : public ::testing::Test {
protected:
    // The editor is shown and made active so that setFocus really moves QApplication's focus. The
    // helpers below send every key to whatever cell holds the focus at that moment, which is how
    // moving on from a full cell can be observed.
    void SetUp() override {
        editor.show();
        QApplication::setActiveWindow(&editor);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    }
    QLineEdit* focused() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
    void type(const QString& text) {
        for (const QChar c : text) {
            typeInto(QApplication::focusWidget(), QString(c));
        }
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    }
    // Returns the texts of cells first to last inclusive, 1-based, from the hex row or the
    // character row.
    QStringList texts(bool hexRow, int first, int last) {
        QStringList out;
        for (int k = first; k <= last; ++k) {
            out << (hexRow ? editor.hexCell(k) : editor.charCell(k))->text();
        }
        return out;
    }

    MessageEditor editor{2};
};

// From cell 18, "HELLO" fills cells 18 to 22 across the row break after cell 20. The focus ends on
// cell 22, the last one written, and cell 23 stays empty.
TEST_F(MessageTyping, AFullCellPassesTheNextKeystrokeOnAcrossTheRowBreak) {
    editor.selectAscii();
    editor.charCell(18)->setFocus();
    type("HELLO");
    EXPECT_EQ(texts(false, 18, 23), (QStringList{"H", "E", "L", "L", "O", ""}));
    EXPECT_EQ(focused(), editor.charCell(22));

    // Typing on into cells that hold text writes over them.
    editor.charCell(18)->setFocus();
    // With the cursor after the "H" of full cell 18, "J" passes on to cell 19 and "a" to cell 20,
    // each replacing the character already there.
    editor.charCell(18)->end(false);
    type("Ja");
    EXPECT_EQ(texts(false, 18, 20), (QStringList{"H", "J", "a"}));

    editor.selectHex();
    editor.hexCell(1)->setFocus();
    type("48454C");
    EXPECT_EQ(texts(true, 1, 4), (QStringList{"48", "45", "4C", ""}));
    // At the last cell the row ends: the keystroke is refused, nothing wraps.
    editor.hexCell(40)->setFocus();
    type("4142");
    EXPECT_EQ(editor.hexCell(40)->text(), "41");
    EXPECT_EQ(focused(), editor.hexCell(40));
}

// Backspace in the empty cell 3 moves to cell 2 and deletes the digit at its end, leaving "4".
TEST_F(MessageTyping, BackspaceAndTheArrowKeysCrossTheCellEdges) {
    editor.selectHex();
    editor.hexCell(2)->setText("45");
    editor.hexCell(3)->setFocus();
    key(Qt::Key_Backspace);  // the empty cell 3: deletes the last digit of cell 2
    EXPECT_EQ(focused(), editor.hexCell(2));
    EXPECT_EQ(editor.hexCell(2)->text(), "4");

    // With the cursor at 1 in "45", the first Left stays inside cell 2 and the second crosses to
    // cell 1. Right from the empty cell 1 lands at position 0 of cell 2, where "6" replaces "4" to
    // give "65".
    editor.hexCell(2)->setText("45");
    editor.hexCell(2)->setCursorPosition(1);
    key(Qt::Key_Left);  // inside the cell: an ordinary move
    EXPECT_EQ(focused(), editor.hexCell(2));
    key(Qt::Key_Left);  // at its start: to the end of cell 1
    EXPECT_EQ(focused(), editor.hexCell(1));
    key(Qt::Key_Right);  // cell 1 is empty, so its end is its start: on to cell 2
    EXPECT_EQ(focused(), editor.hexCell(2));
    EXPECT_EQ(editor.hexCell(2)->cursorPosition(), 0);
    // Inside a full cell a digit types over the one after the cursor.
    type("6");
    EXPECT_EQ(editor.hexCell(2)->text(), "65");
}

// "TOTAL" fills cells 19 to 23 across the row break, the trailing newline leaves cell 24 empty,
// and the focus ends on cell 24.
TEST_F(MessageTyping, APastedTextSpreadsOverTheFollowingCells) {
    editor.selectAscii();
    QApplication::clipboard()->setText(QStringLiteral("TOTAL\n"));
    editor.charCell(19)->setFocus();
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(texts(false, 19, 24), (QStringList{"T", "O", "T", "A", "L", ""}));
    EXPECT_EQ(focused(), editor.charCell(24));

    // The hex row shows the codes of the pasted characters. "31 32 3" writes no blanks: its digits
    // fill the cells two at a time, and the odd last digit stands alone.
    editor.selectHex();
    EXPECT_EQ(texts(true, 19, 23), (QStringList{"54", "4F", "54", "41", "4C"}));
    QApplication::clipboard()->setText(QStringLiteral("31 32 3"));
    editor.hexCell(1)->setFocus();
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(texts(true, 1, 4), (QStringList{"31", "32", "3", ""}));
    // A text with anything but digits is not pasted: dropping a letter would shift every pair.
    QApplication::clipboard()->setText(QStringLiteral("4l 42"));
    editor.hexCell(5)->setFocus();
    key(Qt::Key_V, Qt::ControlModifier);
    // The whole paste is refused, so cells 5 and 6 stay empty, and the note quotes the offending
    // letter.
    EXPECT_EQ(texts(true, 5, 6), (QStringList{"", ""}));
    EXPECT_TRUE(editor.note()->text().contains(QStringLiteral("\u201Cl\u201D")));
    // Past the row's end the rest is dropped.
    QApplication::clipboard()->setText(QStringLiteral("414243"));
    editor.hexCell(39)->setFocus();
    key(Qt::Key_V, Qt::ControlModifier);
    // Cells 39 and 40 take 41 and 42, and 43 has no cell.
    EXPECT_EQ(texts(true, 39, 40), (QStringList{"41", "42"}));

    // The context menu's Paste does the same.
    QApplication::clipboard()->setText(QStringLiteral("4A4B"));
    // pasted records that the menu had a Paste item and that it was triggered.
    bool pasted = false;
    // A zero-delay timer runs once events are processed. Because pasted must already be true right
    // after sendEvent returns, this callback runs inside the menu's own event loop. It triggers
    // the item whose text starts with "&Paste" and then closes the menu so that sendEvent can
    // return.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text().startsWith(QStringLiteral("&Paste"))) {
                action->trigger();
                pasted = true;
            }
        }
        menu->close();
    });
    // A keyboard-invoked context menu event at point (2, 2) of cell 10, with that point also
    // mapped to screen coordinates.
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                editor.hexCell(10)->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(editor.hexCell(10), &menuEvent);
    EXPECT_TRUE(pasted);
    EXPECT_EQ(texts(true, 10, 12), (QStringList{"4A", "4B", ""}));
}

}  // namespace
}  // namespace vfd::config
