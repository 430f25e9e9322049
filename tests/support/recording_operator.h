// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "testtool/operator.h"
#include "testtool/serial_line.h"

namespace vfd::testing {

// The test tool's operator as a record: what went to the message window and the message boxes,
// and the answers a test scripted for the questions it is asked.
class RecordingOperator : public testtool::Operator {
public:
    using testtool::Operator::showAndWait;
    void showAndWait(const std::string& text, const std::string& detail) override {
        shown.push_back(text);
        shownDetails.push_back(detail);
        greens.push_back(false);
    }
    void showVerdict(const ui::Words& words, bool passed) override {
        shown.push_back(words.text);
        shownDetails.push_back(words.detail);
        greens.push_back(passed);
    }
    testtool::Judgement judge(const ui::Words& question) override {
        asked.push_back(question.text);
        if (answers.empty()) {
            return testtool::Judgement::Pass;
        }
        const testtool::Judgement answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void message(const ui::Words& words) override {
        messages.push_back(words.text);
        details.push_back(words.detail);
    }
    std::vector<std::string> shown;
    std::vector<std::string> shownDetails;  // beneath each shown message; empty where none
    std::vector<bool> greens;               // each shown message on green (a pass) or red
    std::vector<std::string> messages;
    std::vector<std::string> details;         // beneath each message; empty where there is none
    std::vector<std::string> asked;           // the questions of a judged visual test
    std::deque<testtool::Judgement> answers;  // what the operator answers them; Pass when none
};

}  // namespace vfd::testing
