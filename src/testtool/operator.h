// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "ui/operator_texts.h"

namespace vfd::testtool {

// The operator's answer when asked to judge what the display shows.
enum class Judgement {
    Pass,
    Fail,
    Unanswered,  // the program is ending; nobody answered
};

// The operator's side of the test tool: the message window that waits for OK (or for a
// judgement), and the ordinary message box.
class Operator {
public:
    virtual ~Operator() = default;
    // Shows the text in the message window and returns once the operator pressed OK. Window
    // events run meanwhile.
    virtual void showAndWait(const std::string& text) { showAndWait(text, {}); }
    // The same with the tool's own explanation in small print beneath the message.
    virtual void showAndWait(const std::string& text, const std::string& detail) = 0;
    // The message that ends a screen test, in the same window, which is green behind a pass and
    // red behind everything else, so that the operator sees the verdict at a glance.
    virtual void showVerdict(const ui::Words& words, bool passed) = 0;
    // Asks the operator whether the display shows what it should, and waits for "Pass" or
    // "Fail" in the message window.
    virtual Judgement judge(const ui::Words& question) = 0;
    // A message box with an OK button, titled with the program's name; the detail goes beneath
    // the text.
    virtual void message(const ui::Words& words) = 0;
};

}  // namespace vfd::testtool
