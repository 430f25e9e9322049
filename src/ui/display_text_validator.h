// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QValidator>
#include <functional>

#include "ui/code_page.h"

namespace vfd::ui {

// Takes only text the display's character set shows; a refused character is handed to
// `refused`, so that the field can say which one rather than drop it without a word.
class DisplayTextValidator : public QValidator {
public:
    DisplayTextValidator(std::function<const CodePage&()> page, std::function<void(QChar)> refused,
                         QObject* parent);
    State validate(QString& input, int& pos) const override;

private:
    std::function<const CodePage&()> page_;
    std::function<void(QChar)> refused_;
};

}  // namespace vfd::ui
