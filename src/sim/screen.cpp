// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/screen.h"

#include <algorithm>
#include <stdexcept>

namespace vfd::sim {

namespace {

// Nearly all cell access goes through these two checks, so a bad row or column throws instead of
// writing out of bounds.
std::size_t rowIndex(int row) {
    if (row < 0 || row >= Screen::kRows) {
        throw std::out_of_range("the display has two lines");
    }
    return static_cast<std::size_t>(row);
}

std::size_t columnIndex(int column) {
    if (column < 0 || column >= Screen::kColumns) {
        throw std::out_of_range("the display has twenty columns");
    }
    return static_cast<std::size_t>(column);
}

}  // namespace

Screen::Screen() {
    for (Line& line : lines_) {
        line.fill(kBlank);
    }
}

std::uint8_t Screen::code(int row, int column) const {
    return lines_[rowIndex(row)][columnIndex(column)];
}

const Screen::Line& Screen::line(int row) const {
    return lines_[rowIndex(row)];
}

// Unlit or darkened cells give an empty glyph; otherwise a code defined at run time takes
// precedence over the built-in set chosen by internationalSet_ and codeTable_.
Glyph Screen::glyph(int row, int column) const {
    const std::uint8_t c = code(row, column);
    if (!isLit() || isDarkCell(row, column)) {
        return {};
    }
    return userDefined_[c] ? userGlyphs_[c] : characterGlyph(c, internationalSet_, codeTable_);
}

// A user-defined code is reported as a private character offset by its code, e.g. code 0x41 gives
// kUserCharacterBase + 0x41, so renderings can tell it apart from the built-in letter.
char32_t Screen::character(int row, int column) const {
    const std::uint8_t c = code(row, column);
    // A blink leaves the text as it is: the renderings say "[blinking]" instead of flickering.
    if (dark_ || switchedOff_ || isDarkCell(row, column)) {
        return U' ';
    }
    if (userDefined_[c]) {
        return kUserCharacterBase + c;
    }
    return characterOf(c, internationalSet_, codeTable_);
}

// Cells are numbered row * kColumns + column. The list replaces any earlier one, and numbers
// outside the screen are skipped.
void Screen::setDarkCells(const std::vector<int>& cells) {
    darkCells_.fill(false);
    for (const int cell : cells) {
        if (cell >= 0 && cell < kRows * kColumns) {
            darkCells_[static_cast<std::size_t>(cell)] = true;
        }
    }
    touch();
}

std::string Screen::text(int row) const {
    std::string out;
    for (int column = 0; column < kColumns; ++column) {
        appendUtf8(out, character(row, column));
    }
    return out;
}

// The cursor returns to the window's top-left corner, which is not 0,0 while a window is in force.
void Screen::clear() {
    for (Line& line : lines_) {
        line.fill(kBlank);
    }
    cursor_ = {window().left, window().top};
    shiftBeforeNext_ = false;
    touch();
}

void Screen::clearLine(int row) {
    lines_[rowIndex(row)].fill(kBlank);
    touch();
}

void Screen::home() {
    cursor_ = {window().left, window().top};
    shiftBeforeNext_ = false;
}

// Positions outside the current window are ignored, and the cursor stays where it was.
void Screen::moveTo(int column, int row) {
    const Window w = window();
    if (column < w.left || column > w.right || row < w.top || row > w.bottom) {
        return;
    }
    cursor_ = {column, row};
    shiftBeforeNext_ = false;
}

// In horizontal scroll mode, a write at the window's right edge leaves the cursor there and sets
// shiftBeforeNext_. The next put first rotates the window's part of the line one place left and
// blanks the right edge, so text runs in from the right like a ticker. In the other modes, advance
// wraps the cursor.
void Screen::put(std::uint8_t code) {
    Line& line = lines_[rowIndex(cursor_.row)];
    if (mode_ == WriteMode::HorizontalScroll) {
        const Window w = window();
        if (shiftBeforeNext_) {
            std::rotate(line.begin() + w.left, line.begin() + w.left + 1,
                        line.begin() + w.right + 1);
            line[columnIndex(w.right)] = kBlank;
        }
        line[columnIndex(cursor_.column)] = code;
        shiftBeforeNext_ = cursor_.column == w.right;
        if (!shiftBeforeNext_) {
            ++cursor_.column;
        }
        touch();
        return;
    }
    line[columnIndex(cursor_.column)] = code;
    advance();
    touch();
}

// The line is blanked first, so a short span leaves blanks after it; codes past the line's width
// are dropped.
void Screen::setLine(int row, std::span<const std::uint8_t> codes) {
    Line& target = lines_[rowIndex(row)];
    target.fill(kBlank);
    std::copy_n(codes.begin(), std::min<std::size_t>(codes.size(), target.size()), target.begin());
    touch();
}

void Screen::carriageReturn() {
    cursor_.column = window().left;
    shiftBeforeNext_ = false;
}

// In vertical scroll mode, a feed on the window's bottom row scrolls the window; in overwrite mode
// it wraps to the top row. In horizontal scroll mode the row never changes.
void Screen::lineFeed() {
    shiftBeforeNext_ = false;
    if (mode_ == WriteMode::HorizontalScroll) {
        return;
    }
    const Window w = window();
    if (mode_ == WriteMode::VerticalScroll && cursor_.row == w.bottom) {
        scrollUp();
        return;
    }
    cursor_.row = cursor_.row == w.bottom ? w.top : cursor_.row + 1;
}

void Screen::lineUp() {
    shiftBeforeNext_ = false;
    if (mode_ == WriteMode::HorizontalScroll) {
        return;
    }
    const Window w = window();
    if (mode_ == WriteMode::VerticalScroll && cursor_.row == w.top) {
        scrollDown();
        return;
    }
    cursor_.row = cursor_.row == w.top ? w.bottom : cursor_.row - 1;
}

// Only overwrite mode wraps from the left edge to the right end of the row above, with the top row
// wrapping to the bottom row; the other modes stop at the left edge.
void Screen::backspace() {
    shiftBeforeNext_ = false;
    const Window w = window();
    if (cursor_.column > w.left) {
        --cursor_.column;
    } else if (mode_ == WriteMode::Overwrite) {
        cursor_ = {w.right, cursor_.row == w.top ? w.bottom : cursor_.row - 1};
    }
}

void Screen::forward() {
    if (mode_ == WriteMode::HorizontalScroll) {
        cursor_.column = std::min(cursor_.column + 1, window().right);
        return;
    }
    advance();
}

void Screen::rightEnd() {
    cursor_.column = window().right;
    shiftBeforeNext_ = false;
}

void Screen::bottom() {
    moveTo(window().left, window().bottom);
}

// With the twenty columns the row check names, position 25 is column 5 on row 1; moveTo still
// refuses it if it is outside the window.
void Screen::moveToPosition(int position) {
    if (position >= 0 && position < kColumns * kRows) {
        moveTo(position % kColumns, position / kColumns);
    }
}

// The clearing runs to the end of the physical line, ignoring the window's right edge.
void Screen::clearToEndOfLine() {
    Line& line = lines_[rowIndex(cursor_.row)];
    std::fill(line.begin() + cursor_.column, line.end(), kBlank);
    touch();
}

void Screen::clearToEnd() {
    clearToEndOfLine();
    for (int row = cursor_.row + 1; row < kRows; ++row) {
        lines_[rowIndex(row)].fill(kBlank);
    }
    touch();
}

// Both ends are clamped to the screen, and a range whose first position is past its last clears
// nothing.
void Screen::clearRange(int firstPosition, int lastPosition) {
    for (int p = std::max(firstPosition, 0); p <= std::min(lastPosition, kColumns * kRows - 1);
         ++p) {
        lines_[rowIndex(p / kColumns)][columnIndex(p % kColumns)] = kBlank;
    }
    touch();
}

// At the window's top-left corner, backspace would not move the cursor outside overwrite mode, so
// the character under the cursor would be blanked; the early return prevents that.
void Screen::eraseBack() {
    if (cursor_.column == window().left && cursor_.row == window().top &&
        mode_ != WriteMode::Overwrite) {
        return;
    }
    backspace();
    lines_[rowIndex(cursor_.row)][columnIndex(cursor_.column)] = kBlank;
    touch();
}

// Changing mode can bring a horizontal-scroll-only window in or out of force, so a cursor that is
// now outside the window is moved to its top-left corner.
void Screen::setMode(WriteMode mode) {
    mode_ = mode;
    shiftBeforeNext_ = false;
    // A window for the horizontal scroll mode only comes into force with it.
    const Window w = window();
    if (cursor_.column < w.left || cursor_.column > w.right || cursor_.row < w.top ||
        cursor_.row > w.bottom) {
        cursor_ = {w.left, w.top};
    }
}

void Screen::clearUserCharacters() {
    userDefined_.fill(false);
    touch();
}

void Screen::defineUserCharacter(std::uint8_t code, const Glyph& glyph) {
    // Any code but the controls may carry a character defined at run time: point-of-sale
    // programs put theirs in the upper half so as not to lose a letter. The stored records keep
    // to 0x20 to 0x7E, as the configuration tool edits them; that limit is the firmware's.
    if (code < kFirstDefinableCode) {
        return;
    }
    userGlyphs_[code] = glyph;
    userDefined_[code] = true;
    touch();
}

void Screen::setDark(bool dark) {
    if (dark_ != dark) {
        dark_ = dark;
        touch();
    }
}

// brightness_ stays from 1 to kBrightnessSteps, which setBrightness keeps; step 2 reads
// kPercent[1], which is 40.
int Screen::brightnessPercent() const {
    constexpr std::array<int, kBrightnessSteps> kPercent = {20, 40, 60, 100};
    return kPercent[static_cast<std::size_t>(brightness_ - 1)];
}

void Screen::setBrightness(int step) {
    if (step >= 1 && step <= kBrightnessSteps && step != brightness_) {
        brightness_ = step;
        touch();
    }
}

// A negative interval counts as 0, which lookNote treats as not blinking; each change restarts in
// the lit phase.
void Screen::setBlinkInterval(int intervalMs) {
    blinkIntervalMs_ = std::max(intervalMs, 0);
    blinkedOff_ = false;
    touch();
}

void Screen::setBlinkedOff(bool off) {
    if (blinkedOff_ != off) {
        blinkedOff_ = off;
        touch();
    }
}

void Screen::setSwitchedOff(bool off) {
    if (switchedOff_ != off) {
        switchedOff_ = off;
        touch();
    }
}

void Screen::showCursor(bool shown) {
    if (cursorShown_ != shown) {
        cursorShown_ = shown;
        touch();
    }
}

// The dark state, the character set and the user-defined characters are left as they are.
void Screen::resetLook() {
    brightness_ = kBrightnessSteps;
    blinkIntervalMs_ = 0;
    blinkedOff_ = false;
    switchedOff_ = false;
    cursorShown_ = false;
    touch();
}

void Screen::setCharacterSet(int internationalSet, int codeTable) {
    if (internationalSet_ != internationalSet || codeTable_ != codeTable) {
        internationalSet_ = internationalSet;
        codeTable_ = codeTable;
        touch();
    }
}

// The glyph stays stored but is no longer used; the next defineUserCharacter for the code replaces
// it.
void Screen::deleteUserCharacter(std::uint8_t code) {
    userDefined_[code] = false;
    touch();
}

void Screen::advance() {
    const Window w = window();
    if (++cursor_.column <= w.right) {
        return;
    }
    cursor_.column = w.left;
    if (mode_ == WriteMode::VerticalScroll && cursor_.row == w.bottom) {
        scrollUp();
        return;
    }
    cursor_.row = cursor_.row == w.bottom ? w.top : cursor_.row + 1;
}

// The window's lines move up (down) by one within its columns; the line left behind is blank.
void Screen::scrollUp() {
    const Window w = window();
    for (int row = w.top; row <= w.bottom; ++row) {
        Line& line = lines_[rowIndex(row)];
        for (int column = w.left; column <= w.right; ++column) {
            line[columnIndex(column)] = row < w.bottom ? code(row + 1, column) : kBlank;
        }
    }
    touch();
}

void Screen::scrollDown() {
    const Window w = window();
    for (int row = w.bottom; row >= w.top; --row) {
        Line& line = lines_[rowIndex(row)];
        for (int column = w.left; column <= w.right; ++column) {
            line[columnIndex(column)] = row > w.top ? code(row - 1, column) : kBlank;
        }
    }
    touch();
}

// A default Window is returned when none is set, or when the one set applies only to horizontal
// scroll mode and another mode is in force.
Screen::Window Screen::window() const {
    if (!window_ || (windowHorizontalScrollOnly_ && mode_ != WriteMode::HorizontalScroll)) {
        return {};
    }
    return *window_;
}

// An out-of-range window is ignored entirely, and the old one stays. Passing no window removes it
// without moving the cursor.
void Screen::setWindow(std::optional<Window> window, bool horizontalScrollOnly) {
    if (window && (window->left < 0 || window->left > window->right || window->right >= kColumns ||
                   window->top < 0 || window->top > window->bottom || window->bottom >= kRows)) {
        return;
    }
    window_ = window;
    windowHorizontalScrollOnly_ = horizontalScrollOnly;
    shiftBeforeNext_ = false;
    if (window) {
        const Window w = this->window();
        cursor_ = {w.left, w.top};
    }
}

std::string lookNote(const Screen& screen) {
    std::string note;
    if (screen.brightness() != Screen::kBrightnessSteps) {
        note.append(" [brightness ")
            .append(std::to_string(screen.brightness()))
            .append("/")
            .append(std::to_string(Screen::kBrightnessSteps))
            .append("]");
    }
    if (screen.blinkIntervalMs() > 0) {
        note.append(" [blinking]");
    }
    if (screen.isSwitchedOff()) {
        note.append(" [off]");
    }
    if (screen.isCursorShown()) {
        note.append(" [cursor line ")
            .append(std::to_string(screen.cursor().row + 1))
            .append(" column ")
            .append(std::to_string(screen.cursor().column + 1))
            .append("]");
    }
    return note;
}

// Standard UTF-8 encoding in one to four bytes; e.g. U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 =
// 0xA9.
void appendUtf8(std::string& out, char32_t c) {
    auto add = [&out](unsigned value) { out.push_back(static_cast<char>(value)); };
    const auto v = static_cast<unsigned>(c);
    if (v < 0x80) {
        add(v);
    } else if (v < 0x800) {
        add(0xC0 | v >> 6);
        add(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        add(0xE0 | v >> 12);
        add(0x80 | (v >> 6 & 0x3F));
        add(0x80 | (v & 0x3F));
    } else {
        add(0xF0 | v >> 18);
        add(0x80 | (v >> 12 & 0x3F));
        add(0x80 | (v >> 6 & 0x3F));
        add(0x80 | (v & 0x3F));
    }
}

}  // namespace vfd::sim
