// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/display_text_validator.h"

namespace vfd::ui {

DisplayTextValidator::DisplayTextValidator(std::function<const CodePage&()> page,
                                           std::function<void(QChar)> refused, QObject* parent)
    : QValidator(parent), page_(std::move(page)), refused_(std::move(refused)) {}

// The input is refused as a whole at its first character the current page can't show, and that
// character is passed to refused_. page_ is asked again on each edit, so a change of character set
// applies at once.
QValidator::State DisplayTextValidator::validate(QString& input, int& /*pos*/) const {
    if (const auto missing = page_().firstMissing(input)) {
        refused_(*missing);
        return Invalid;
    }
    return Acceptable;
}

}  // namespace vfd::ui
