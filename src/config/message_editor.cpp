// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/message_editor.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "device/hex.h"
#include "device/settings_image.h"
#include "ui/code_page.h"
#include "ui/display_text_validator.h"
#include "ui/operator_texts.h"
#include "ui/widgets.h"

namespace vfd::config {

namespace {

constexpr int kCellsPerRow = 20;
constexpr int kRulerMarksPerRow = 5;

struct LineNames {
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
    const char* spoken;  // what a screen reader calls the line
    std::array<const char*, 10> rulerMarks;
    // The captions with their keyboard letters, none used twice in the window: the lower line's
    // entry options have none left and are reached with Tab.
    const char* scrollCaption;
    const char* clearCaption;
    const char* hexCaption;
    const char* asciiCaption;
};

// Ruler marks: the first mark of a row sits at the row's left edge, the others over every fifth
// cell. The lower line's second row starts its marks at 21, the number of its first cell.
const std::array<LineNames, 2> kLines = {{
    {"Frame1",
     "Welcome Msg 1",
     "Scrollupline",
     "CLR_MSG1",
     "Op_L1H",
     "Op_L1A",
     "L1H",
     "L1A",
     "Label_L1H1",
     "Label_L1A1",
     "Welcome Msg 1",
     {"0", "5", "10", "15", "20", nullptr, nullptr, nullptr, nullptr, nullptr},
     "S&croll",
     "Cl&ear",
     "&Hex",
     "ASC&II"},
    {"Frame2",
     "Welcome Msg 2 ",
     "Scrolllowline",
     "CLR_MSG2",
     "Op_L2H",
     "Op_L2A",
     "L2H",
     "L2A",
     "Label_L2H1",
     "Label_L2A1",
     "Welcome Msg 2",
     {"0", "5", "10", "15", "20", "21", "25", "30", "35", "40"},
     "Scr&oll",
     "Cle&ar",
     "Hex",
     "ASCII"},
}};

QString indexed(const char* array, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(index);
}

bool isHexDigit(QChar c) {
    return c.unicode() < 0x80 && device::isHexDigit(static_cast<char>(c.unicode()));
}

// Hexadecimal cells take only hexadecimal digits, written in upper case; anything else would be
// read as 0 and change the byte behind the operator's back.
class HexDigitValidator : public QValidator {
public:
    HexDigitValidator(std::function<void(QChar)> refused, QObject* parent)
        : QValidator(parent), refused_(std::move(refused)) {}
    State validate(QString& input, int& /*pos*/) const override {
        for (const QChar c : input) {
            if (!isHexDigit(c)) {
                refused_(c);
                return Invalid;
            }
        }
        input = input.toUpper();
        return Acceptable;
    }

private:
    std::function<void(QChar)> refused_;
};

}  // namespace

MessageEditor::MessageEditor(int line, QWidget* parent)
    : QGroupBox(parent),
      line_(line),
      length_(line == 1 ? device::kMessage1Length : device::kMessage2Length),
      cells_(length_) {
    Q_ASSERT(line == 1 || line == 2);
    const LineNames& names = kLines[static_cast<std::size_t>(line - 1)];
    const QString spoken = QLatin1String(names.spoken);

    setObjectName(QLatin1String(names.frame));
    setTitle(QLatin1String(names.title));
    setAccessibleName(spoken);

    scroll_ = new QCheckBox(QLatin1String(names.scrollCaption), this);
    scroll_->setObjectName(QLatin1String(names.scroll));
    scroll_->setAccessibleName(spoken + QStringLiteral(" Scroll"));
    hexOption_ = new QRadioButton(QLatin1String(names.hexCaption), this);
    hexOption_->setObjectName(QLatin1String(names.hexOption));
    hexOption_->setAccessibleName(spoken + QStringLiteral(" Hex entry"));
    asciiOption_ = new QRadioButton(QLatin1String(names.asciiCaption), this);
    asciiOption_->setObjectName(QLatin1String(names.asciiOption));
    asciiOption_->setAccessibleName(spoken + QStringLiteral(" ASCII entry"));
    clear_ = new QPushButton(QLatin1String(names.clearCaption), this);
    clear_->setObjectName(QLatin1String(names.clear));
    clear_->setAccessibleName(QStringLiteral("Clear ") + spoken);

    auto* modes = new QButtonGroup(this);
    modes->addButton(hexOption_);
    modes->addButton(asciiOption_);
    hexOption_->setChecked(true);

    auto* controls = new QHBoxLayout;
    controls->addWidget(scroll_);
    controls->addSpacing(16);
    controls->addWidget(hexOption_);
    controls->addWidget(asciiOption_);
    controls->addStretch(1);
    controls->addWidget(clear_);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const int cellWidth = QFontMetrics(fixed).horizontalAdvance(QStringLiteral("WW")) + 14;
    // A character cell takes only characters the display's character set shows, so every
    // character that reaches a cell has exactly one code and the display shows what was typed.
    auto* charValidator = new ui::DisplayTextValidator(
        [this]() -> const ui::CodePage& { return cells_.characterSet(); },
        [this](QChar c) { refuse(c, Entry::Ascii); }, this);
    auto* hexValidator = new HexDigitValidator([this](QChar c) { refuse(c, Entry::Hex); }, this);

    // Hexadecimal and character cells share their grid places: only one row is ever visible, so
    // switching the mode does not move anything on the page.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(1);
    const int rows = length_ / kCellsPerRow;
    for (int row = 0; row < rows; ++row) {
        for (int mark = 0; mark < kRulerMarksPerRow; ++mark) {
            const int index = row * kRulerMarksPerRow + mark;
            const QString caption =
                QLatin1String(names.rulerMarks[static_cast<std::size_t>(index)]);
            const int column = mark == 0 ? 0 : mark * 5 - 1;
            const Qt::Alignment align =
                Qt::AlignBottom | (mark == 0 ? Qt::AlignLeft : Qt::AlignRight);
            for (const bool hex : {true, false}) {
                auto* label = new QLabel(caption, this);
                label->setObjectName(indexed(hex ? names.hexRuler : names.charRuler, index));
                label->setAccessibleName(caption);
                grid->addWidget(label, 2 * row, column, align);
                (hex ? hexRuler_ : charRuler_).append(label);
            }
        }
        for (int column = 0; column < kCellsPerRow; ++column) {
            const int k = row * kCellsPerRow + column + 1;
            auto* hex = new QLineEdit(this);
            hex->setObjectName(indexed(names.hexCells, k));
            hex->setAccessibleName(spoken + QStringLiteral(" hex cell %1").arg(k));
            hex->setMaxLength(2);
            hex->setValidator(hexValidator);
            auto* chr = new QLineEdit(this);
            chr->setObjectName(indexed(names.charCells, k));
            chr->setAccessibleName(spoken + QStringLiteral(" character cell %1").arg(k));
            chr->setMaxLength(1);
            chr->setValidator(charValidator);
            for (QLineEdit* cell : {hex, chr}) {
                // The row is one stop for the Tab key: it enters at the first cell.
                cell->setFocusPolicy(k == 1 ? Qt::StrongFocus : Qt::ClickFocus);
                cell->installEventFilter(this);
                cell->setFont(fixed);
                cell->setFixedWidth(cellWidth);
                cell->setAlignment(Qt::AlignCenter);
                grid->addWidget(cell, 2 * row + 1, column);
            }
            hexCells_.append(hex);
            charCells_.append(chr);
        }
    }
    for (QLineEdit* cell : charCells_) {
        cell->setVisible(false);
    }
    for (QLabel* label : charRuler_) {
        label->setVisible(false);
    }

    // The note keeps its line whether or not it says something, so that nothing below it moves.
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("L%1Note").arg(line));
    note_->setAccessibleName(spoken + QStringLiteral(" note"));
    // Two lines: a refused character's note also says how a user-defined character can show it.
    note_->setWordWrap(true);
    note_->setFixedHeight(2 * note_->fontMetrics().lineSpacing());

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addLayout(grid);
    layout->addWidget(note_);

    connect(hexOption_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            switchTo(Entry::Hex);
        }
    });
    connect(asciiOption_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            switchTo(Entry::Ascii);
        }
    });
    connect(clear_, &QPushButton::clicked, this, &MessageEditor::clear);
    connect(scroll_, &QCheckBox::toggled, this, &MessageEditor::changed);
    connect(hexOption_, &QRadioButton::toggled, this, &MessageEditor::changed);
    for (QLineEdit* cell : hexCells_ + charCells_) {
        connect(cell, &QLineEdit::textChanged, this, [this, cell] {
            cellEdited(cell);
            emit changed();
        });
        connect(cell, &QLineEdit::textEdited, note_, &QLabel::clear);
    }
    // The keyboard meets the scroll box, the entry, the cells and then Clear: choosing the entry
    // and typing the text are next to each other.
    QWidget::setTabOrder(charCells_.back(), clear_);
    refresh();
}

void MessageEditor::cellEdited(QLineEdit* cell) {
    if (refreshing_) {
        return;
    }
    if (const qsizetype i = hexCells_.indexOf(cell); i >= 0) {
        cells_.setHexText(static_cast<int>(i), cell->text());
    } else if (const qsizetype j = charCells_.indexOf(cell); j >= 0) {
        // The validator lets through only characters the set has.
        cells_.setCharText(static_cast<int>(j), cell->text());
    }
}

void MessageEditor::refresh() {
    refreshing_ = true;
    const bool ascii = cells_.entry() == Entry::Ascii;
    for (int i = 0; i < length_; ++i) {
        const QString hex = cells_.hexText(i);
        const QString chr = cells_.charText(i);
        if (hexCells_[i]->text() != hex) {
            hexCells_[i]->setText(hex);
        }
        if (charCells_[i]->text() != chr) {
            charCells_[i]->setText(chr);
        }
        hexCells_[i]->setVisible(!ascii);
        charCells_[i]->setVisible(ascii);
    }
    for (QLabel* label : hexRuler_) {
        label->setVisible(!ascii);
    }
    for (QLabel* label : charRuler_) {
        label->setVisible(ascii);
    }
    (ascii ? asciiOption_ : hexOption_)->setChecked(true);
    refreshing_ = false;
}

void MessageEditor::switchTo(Entry entry) {
    if (refreshing_) {
        return;
    }
    cells_.switchTo(entry);
    refresh();
}

void MessageEditor::refuse(QChar c, Entry in) {
    note_->setText(
        in == Entry::Hex
            ? QStringLiteral("\u201C%1\u201D is not a hexadecimal digit (0 to 9, A to F).")
                  .arg(QString(c))
            : ui::refusedCharacterNote(c, cells_.characterSet(),
                                       ui::UserCharacters::OnTheCharacterPage));
}

void MessageEditor::setCharacterSet(device::CharacterSet set) {
    // The codes stay; the characters change to what the display shows for them with the set.
    cells_.setCharacterSet(ui::CodePage::of(set));
    refresh();
}

// Each cell keeps its own limit, but the row types like one field: a keystroke in a full cell goes
// on to the next cell, Backspace in an empty cell deletes in the one before it, Left and Right at
// a cell's edge move to its neighbour, and a pasted text spreads over the following cells.
bool MessageEditor::eventFilter(QObject* watched, QEvent* event) {
    const QList<QLineEdit*>& row = entry() == Entry::Ascii ? charCells_ : hexCells_;
    auto* cell = qobject_cast<QLineEdit*>(watched);
    const qsizetype at = cell != nullptr ? row.indexOf(cell) : -1;
    if (at < 0) {
        return QGroupBox::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        return keyInCell(row, static_cast<int>(at), static_cast<QKeyEvent*>(event));
    }
    if (event->type() == QEvent::ContextMenu) {
        // The menu's Paste spreads the text as Ctrl+V does.
        QMenu* menu = cell->createStandardContextMenu();
        // The menu's actions carry no names; Paste is the one that shows the paste shortcut.
        const QString pasteKey =
            QLatin1Char('\t') +
            QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
        for (QAction* action : menu->actions()) {
            if (action->text().endsWith(pasteKey)) {
                disconnect(action, &QAction::triggered, nullptr, nullptr);
                connect(action, &QAction::triggered, this, [this, at] {
                    spread(static_cast<int>(at) + 1, QApplication::clipboard()->text());
                });
            }
        }
        menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        delete menu;
        return true;
    }
    return false;
}

bool MessageEditor::keyInCell(const QList<QLineEdit*>& row, int at, QKeyEvent* key) {
    QLineEdit* cell = row[at];
    QLineEdit* before = at > 0 ? row[at - 1] : nullptr;
    QLineEdit* after = at + 1 < row.size() ? row[at + 1] : nullptr;
    if (key->matches(QKeySequence::Paste)) {
        spread(at + 1, QApplication::clipboard()->text());
        return true;
    }
    const bool plain = !cell->hasSelectedText();
    const bool atStart = plain && cell->cursorPosition() == 0;
    const bool atEnd = plain && cell->cursorPosition() == cell->text().size();
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    auto moveTo = [&](int i, bool toEnd) {
        QLineEdit* target = row[std::clamp(i, 0, static_cast<int>(row.size()) - 1)];
        target->setFocus(Qt::OtherFocusReason);
        if (toEnd) {
            target->end(false);
        } else {
            target->home(false);
        }
        return true;
    };
    // Shift+Tab leaves the row whichever cell has the focus (Tab does so by itself: only the
    // first cell is a Tab stop).
    if (key->key() == Qt::Key_Backtab ||
        (key->key() == Qt::Key_Tab && (modifiers & Qt::ShiftModifier) != 0)) {
        leaveBackwards(row);
        return true;
    }
    if (modifiers == Qt::NoModifier && key->key() == Qt::Key_Home) {
        return moveTo(0, false);
    }
    if (modifiers == Qt::NoModifier && key->key() == Qt::Key_End) {
        // After the last cell that holds something, where typing goes on.
        int last = -1;
        for (int i = 0; i < row.size(); ++i) {
            if (!row[i]->text().isEmpty()) {
                last = i;
            }
        }
        const bool full = last >= 0 && row[last]->text().size() >= row[last]->maxLength();
        return moveTo(last < 0 ? 0 : last + (full && last + 1 < row.size() ? 1 : 0),
                      !(full && last + 1 < row.size()));
    }
    // The lower line's two rows of twenty: Up and Down move between them.
    if (modifiers == Qt::NoModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        const int other = at + (key->key() == Qt::Key_Down ? kCellsPerRow : -kCellsPerRow);
        if (other >= 0 && other < row.size()) {
            return moveTo(other, false);
        }
        return true;
    }
    if (modifiers == Qt::NoModifier && key->key() == Qt::Key_Left && atStart && before) {
        before->setFocus(Qt::OtherFocusReason);
        before->end(false);
        return true;
    }
    if (modifiers == Qt::NoModifier && key->key() == Qt::Key_Right && atEnd && after) {
        after->setFocus(Qt::OtherFocusReason);
        after->home(false);
        return true;
    }
    if (key->key() == Qt::Key_Backspace && cell->text().isEmpty() && before) {
        before->setFocus(Qt::OtherFocusReason);
        before->end(false);
        before->backspace();
        return true;
    }
    const QString typed = key->text();
    const bool printable = !typed.isEmpty() && typed.front().isPrint() &&
                           (modifiers & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (!printable || cell->text().size() < cell->maxLength() || !plain) {
        return false;
    }
    if (!atEnd) {
        // Inside a full cell a keystroke types over the character after the cursor.
        cell->setSelection(cell->cursorPosition(), 1);
        return false;
    }
    if (after) {
        after->setFocus(Qt::OtherFocusReason);
        after->selectAll();
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), typed);
        QCoreApplication::sendEvent(after, &copy);
    }
    return true;
}

void MessageEditor::spread(int k, const QString& text) {
    const bool hex = entry() == Entry::Hex;
    const QList<QLineEdit*>& row = hex ? hexCells_ : charCells_;
    QStringList pieces;
    if (hex) {
        // Digits are often copied in pairs with blanks between them: "48 45 4C". A text with
        // anything else in it is not pasted at all: dropping a letter would shift every pair.
        QString digits = text;
        digits.remove(QRegularExpression(QStringLiteral("\\s")));
        if (const auto bad = std::find_if_not(digits.begin(), digits.end(), isHexDigit);
            bad != digits.end()) {
            refuse(*bad, Entry::Hex);
            return;
        }
        digits = digits.toUpper();
        for (qsizetype i = 0; i < digits.size(); i += 2) {
            pieces << digits.mid(i, 2);
        }
    } else {
        for (const QChar c : text) {
            if (!c.isPrint()) {
                continue;
            }
            if (!cells_.characterSet().toCode(c)) {
                refuse(c, Entry::Ascii);
                continue;
            }
            pieces << QString(c);
        }
    }
    int i = k - 1;
    for (const QString& piece : pieces) {
        if (i >= row.size()) {
            break;
        }
        if (hex) {
            cells_.setHexText(i, piece);
        } else {
            cells_.setCharText(i, piece);
        }
        ++i;
    }
    refresh();
    emit changed();
    QLineEdit* last = row[std::min<qsizetype>(i, row.size() - 1)];
    last->setFocus(Qt::OtherFocusReason);
    last->end(false);
}

void MessageEditor::leaveBackwards(const QList<QLineEdit*>& row) {
    // The same step back as Shift+Tab from the row's one Tab stop, its first cell.
    row.front()->setFocus(Qt::OtherFocusReason);
    focusNextPrevChild(false);
}

MessageEditor::Entry MessageEditor::entry() const {
    return cells_.entry();
}

void MessageEditor::selectHex() {
    hexOption_->setChecked(true);
}

void MessageEditor::selectAscii() {
    asciiOption_->setChecked(true);
}

void MessageEditor::clear() {
    cells_.clear();
    refresh();
}

std::vector<std::uint8_t> MessageEditor::takeBytes() {
    selectHex();
    return cells_.peekBytes();
}

std::vector<std::uint8_t> MessageEditor::peekBytes() const {
    return cells_.peekBytes();
}

void MessageEditor::showBytes(std::span<const std::uint8_t> bytes) {
    cells_.showBytes(bytes);
    refresh();
}

void MessageEditor::setCharacters(const QString& text) {
    cells_.setCharacters(text);
    refresh();
}

bool MessageEditor::scrolls() const {
    return scroll_->isChecked();
}

void MessageEditor::setScrolls(bool scroll) {
    scroll_->setChecked(scroll);
}

QLineEdit* MessageEditor::hexCell(int k) const {
    return hexCells_.value(k - 1);
}

QLineEdit* MessageEditor::charCell(int k) const {
    return charCells_.value(k - 1);
}

}  // namespace vfd::config
