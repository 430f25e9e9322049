// SPDX-License-Identifier: GPL-3.0-or-later
#include "testtool/serial_line.h"

#include "link/port_catalog.h"
#include "ui/operator_texts.h"

namespace vfd::testtool {

// A typed text is passed on as the port itself; otherwise the list number is resolved, and an
// empty label falls back to the list's own entry for that number, so messages still name the port.
link::PortChoiceResult choosePort(const SerialLine& line) {
    if (line.typed) {
        return link::choosePort(line.portLabel, line.settingsText, line.lookup);
    }
    const std::string label =
        line.portLabel.empty() ? link::portListEntry(line.portNumber) : line.portLabel;
    return link::choosePortNumber(line.portNumber, label, line.settingsText, line.lookup);
}

link::PortFailure openIfClosed(SerialLine& line) {
    if (line.port.isOpen()) {
        return {};
    }
    // A port resolved once for the whole screen test is reused here, so each step does not resolve
    // the window's choice again.
    if (line.chosen) {
        return link::openChosenPort(line.port, *line.chosen);
    }
    const auto chosen = choosePort(line);
    // When no port could be chosen, the choice's failure is returned and nothing is opened.
    if (!chosen.choice) {
        return chosen.failure;
    }
    return link::openChosenPort(line.port, *chosen.choice);
}

LineResult closeLostLine(SerialLine& line) {
    LineResult result;
    result.outcome = LineOutcome::LineLost;
    // The port's error text is taken before the port is closed.
    result.lineError = line.port.errorText();
    line.port.close();
    return result;
}

ui::Words wordsFor(const LineResult& result, const SerialLine& line) {
    switch (result.outcome) {
        case LineOutcome::Done:
            return {};
        case LineOutcome::PortFailed:
            return {ui::textFor(result.port, ui::Tool::Tymbrik), {}};
        case LineOutcome::LineLost:
            return ui::lineLostWords(line.portLabel, result.lineError);
    }
    // Reached only for a value outside the enumerators; it gives empty words.
    return {};
}

}  // namespace vfd::testtool
