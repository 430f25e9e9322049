// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_choice.h"

#include "link/transfer.h"

namespace vfd::link {

namespace {

// Trims spaces and tabs only: "  Com 3\t" gives "Com 3", and an all-blank text gives "".
std::string trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

// A result with no choice. It keeps the label and the settings text exactly as written, so the
// windows can repeat them to the operator.
PortChoiceResult refused(PortProblem problem, const std::string& label,
                         std::string_view settingsText) {
    PortChoiceResult result;
    result.failure.problem = problem;
    result.failure.label = label;
    result.failure.settingsText = std::string(settingsText);
    return result;
}

// A number with no device behind it; where a dead virtual display left its link, the operator
// hears why the link is not used.
PortChoiceResult noSuchPort(int number, const std::string& label, std::string_view settingsText,
                            const PortLookup& lookup) {
    // The detail and device stay empty unless the number's link exists in the port folder but its
    // display has ended.
    auto result = refused(PortProblem::NoSuchPort, label, settingsText);
    if (std::string link = endedDisplayLink(number, lookup); !link.empty()) {
        result.failure.detail =
            "the link " + link + " was left by a virtual display that has ended";
        result.failure.device = std::move(link);
    }
    return result;
}

// The part both ways of choosing share: the device is known, the line parameters are checked.
PortChoiceResult withSettings(const std::string& label, const std::string& device,
                              std::string_view settingsText, const PortLookup& lookup) {
    // The folder is checked before the settings. A port in a distrusted folder is reported as
    // UnsafeFolder even when its settings text is bad too.
    if (std::string why = distrustOf(device, lookup); !why.empty()) {
        auto result = refused(PortProblem::UnsafeFolder, label, settingsText);
        result.failure.folder = lookup.folder;
        result.failure.detail = std::move(why);
        return result;
    }
    const auto settings = parseLineSettings(settingsText);
    if (!settings) {
        auto result = refused(PortProblem::BadSettings, label, settingsText);
        result.failure.device = device;
        return result;
    }
    // The failure stays PortProblem::None here, so it tests false.
    PortChoiceResult result;
    result.choice = PortChoice{label, device, *settings};
    return result;
}

}  // namespace

PortChoiceResult choosePort(std::string_view portText, std::string_view settingsText,
                            const PortLookup& lookup) {
    // The trimmed text is both what is resolved and the label messages show.
    const std::string label = trimmed(portText);
    if (label.empty()) {
        return refused(PortProblem::NoneChosen, label, settingsText);
    }
    const auto device = resolvePortText(label, lookup);
    if (!device) {
        // Text that reads as a port number but has no device is NoSuchPort. Other text, such as
        // "ttyUSB0" without its /dev/ path, is NotAPort.
        if (const auto number = parseComName(label)) {
            return noSuchPort(*number, label, settingsText, lookup);
        }
        return refused(PortProblem::NotAPort, label, settingsText);
    }
    return withSettings(label, *device, settingsText, lookup);
}

PortChoiceResult choosePortNumber(int number, const std::string& label,
                                  std::string_view settingsText, const PortLookup& lookup) {
    // Zero is what a list position of -1 (an empty list) becomes.
    if (number < 1) {
        return refused(PortProblem::NoneChosen, label, settingsText);
    }
    const auto device = resolvePortNumber(number, lookup);
    if (!device) {
        return noSuchPort(number, label, settingsText, lookup);
    }
    return withSettings(label, *device, settingsText, lookup);
}

PortFailure openChosenPort(Port& port, const PortChoice& choice) {
    PortFailure failure;
    // Success returns the default failure, whose problem is None.
    const PortError error = openPort(port, choice.device, choice.settings);
    if (error == PortError::None) {
        return failure;
    }
    failure.problem = PortProblem::OpenFailed;
    failure.label = choice.label;
    failure.device = choice.device;
    failure.error = error;
    // The port's own words for the error become the detail shown to the operator.
    failure.detail = port.errorText();
    return failure;
}

}  // namespace vfd::link
