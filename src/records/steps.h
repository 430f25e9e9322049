// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The steps of a screen test and how each can end: one vocabulary for the run that takes them
// and the record that keeps them. Standard C++ only, so the byte-level run needs nothing more.
namespace vfd::records {

// In the order a run takes them.
enum class Step {
    FactoryDownload,
    Identity,
    SerialNumber,
    VisualTest,  // all dots on and off, for the operator's eye
    TestImage,   // the test image downloaded, read back and compared
    DefaultDownload,
};
inline constexpr int kStepCount = 6;

enum class StepOutcome {
    NotRun,
    Passed,
    Failed,
    EndedEarly,  // the line stopped it: a port that would not open, a line lost, Exit
    NotJudged,   // the visual test's screens were shown for their time; nobody said pass or fail
};
inline constexpr int kOutcomeCount = 5;

enum class Verdict { Passed, Failed, EndedEarly };

// Why a step failed, in a form that stays the same however the operator's words change: what a
// report groups failures by. None where the step did not fail.
enum class FailureCode {
    None,
    FileMissing,        // a File Setting option with no file loaded
    PortUnavailable,    // the port could not be chosen or opened
    LineLost,           // the port failed or the other end hung up during an exchange
    DownloadNoAnswer,   // no check byte within its wait
    DownloadCheckByte,  // a wrong check byte: the display refused the settings
    IdentityNoAnswer,   // nothing within the wait
    IdentityShort,      // fewer bytes than the identity has
    IdentityWrong,      // an answer other than the identity this test is for
    SerialNoAnswer,     // no serial number within the wait
    SerialShort,        // fewer than eight characters
    VisualAllOn,        // the operator saw dots that would not light
    VisualAllOff,       // the operator saw dots that would not go dark
    VisualUnanswered,   // the window was closed before the operator judged the screen
    ReadBackNoAnswer,   // the test image was not read back: no answer
    ReadBackShort,      // an answer cut short
    ReadBackMarker,     // an answer without the settings marker
    ReadBackMismatch,   // the test image came back changed
    ExitPressed,        // the program was ended during the test
};
inline constexpr int kFailureCodeCount = 19;

namespace detail {
inline constexpr std::array<std::string_view, kStepCount> kStepNames = {
    "factory_download", "identity",   "serial_number_step",
    "visual_test",      "test_image", "default_download"};
inline constexpr std::array<std::string_view, kOutcomeCount> kOutcomeTexts = {
    "not run", "passed", "failed", "ended early", "shown, not judged"};
inline constexpr std::array<std::string_view, 3> kVerdictTexts = {"passed", "failed",
                                                                  "ended early"};
inline constexpr std::array<std::string_view, kFailureCodeCount> kFailureCodes = {
    "",
    "file.missing",
    "port.unavailable",
    "line.lost",
    "download.no-answer",
    "download.check-byte",
    "identity.no-answer",
    "identity.short",
    "identity.wrong",
    "serial.no-answer",
    "serial.short",
    "visual.all-on",
    "visual.all-off",
    "visual.unanswered",
    "readback.no-answer",
    "readback.short",
    "readback.marker",
    "readback.mismatch",
    "exit.pressed",
};

template <class Enum, std::size_t N>
constexpr std::optional<Enum> fromText(const std::array<std::string_view, N>& texts,
                                       std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (texts[i] == text) {
            return static_cast<Enum>(i);
        }
    }
    return std::nullopt;
}
}  // namespace detail

// The words stored for each of them: what a CSV file, a JSON line and the line database hold.
constexpr std::string_view stepName(Step step) {
    return detail::kStepNames[static_cast<std::size_t>(step)];
}
constexpr std::string_view outcomeText(StepOutcome outcome) {
    return detail::kOutcomeTexts[static_cast<std::size_t>(outcome)];
}
constexpr std::string_view verdictText(Verdict verdict) {
    return detail::kVerdictTexts[static_cast<std::size_t>(verdict)];
}
// "readback.mismatch"; empty for None.
constexpr std::string_view failureCodeText(FailureCode code) {
    return detail::kFailureCodes[static_cast<std::size_t>(code)];
}
constexpr std::optional<StepOutcome> outcomeFromText(std::string_view text) {
    return detail::fromText<StepOutcome>(detail::kOutcomeTexts, text);
}
constexpr std::optional<Verdict> verdictFromText(std::string_view text) {
    return detail::fromText<Verdict>(detail::kVerdictTexts, text);
}
constexpr std::optional<FailureCode> failureCodeFromText(std::string_view text) {
    return detail::fromText<FailureCode>(detail::kFailureCodes, text);
}

}  // namespace vfd::records
