// SPDX-License-Identifier: GPL-3.0-or-later
#include "testtool/identity.h"

#include <string>

#include "device/protocol.h"
#include "link/exchanges.h"
#include "link/transfer.h"

namespace vfd::testtool {

namespace {

using link::LineStatus;
using link::QueryOutcome;

// Views the text's bytes as display bytes without copying, so the span is valid only while the
// viewed text lives.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool lost(const link::QueryResult& result) {
    return result.outcome == QueryOutcome::LineLost;
}

// Tells the display what the identity check found: the identity at the right end of the lower
// line for a moment, or "PID error!".
bool showVerdict(SerialLine& line, bool passed) {
    // Each step counts only when its write reports Ok, so the first failed write makes the verdict
    // false, which checkIdentity treats as a lost line.
    auto block = [&](std::span<const std::uint8_t> bytes) {
        return link::writeBlock(line.port, line.clock, bytes) == LineStatus::Ok;
    };
    if (!block(device::kInitialise)) {
        return false;
    }
    if (!passed) {
        return block(bytesOf(kPidErrorOnDisplay));
    }
    // The cursor goes to the lower line first; the pass text's twelve leading blanks then put the
    // eight-character identity at the line's right end.
    if (link::sendBytes(line.port, line.clock, {device::kUs, device::kCursorCommand, 1, 2}) !=
            LineStatus::Ok ||
        !block(bytesOf(kPidPassOnDisplay))) {
        return false;
    }
    // A second initialise after the pause clears the identity from the display again.
    link::delayMs(line.clock, device::kIdentityPauseMs);
    return block(device::kInitialise);
}

}  // namespace

// Returns nullptr when every answer matched.
const link::QueryResult* IdentityResult::wrongAnswer() const {
    for (const link::QueryResult& answer : answers) {
        if (!link::identityMatches(answer)) {
            return &answer;
        }
    }
    return nullptr;
}

IdentityResult checkIdentity(SerialLine& line) {
    IdentityResult result;
    if (auto failure = openIfClosed(line)) {
        result.outcome = IdentityOutcome::PortFailed;
        result.line = portFailed(std::move(failure));
        return result;
    }
    // The second query is skipped only when the first lost the line, so answers holds one or two
    // entries; a wrong but answered first reply still gets its second query.
    result.answers.push_back(link::queryIdentity(line.port, line.clock));
    if (!lost(result.answers.front())) {
        link::delayMs(line.clock, device::kIdentityPauseMs);
        result.answers.push_back(link::queryIdentity(line.port, line.clock));
    }
    const bool passed = result.answers.size() == 2 && link::identityMatches(result.answers[0]) &&
                        link::identityMatches(result.answers[1]);
    // Either a lost line or a verdict that could not be written ends as LineLost with the line
    // closed, before the pass or wrong identity is reported.
    if (lost(result.answers.back()) || !showVerdict(line, passed)) {
        result.outcome = IdentityOutcome::LineLost;
        result.line = closeLostLine(line);
        return result;
    }
    if (passed) {
        line.port.close();
        result.outcome = IdentityOutcome::Passed;
        return result;
    }
    result.outcome = IdentityOutcome::WrongIdentity;
    return result;
}

SerialResult readSerialNumber(SerialLine& line) {
    SerialResult result;
    if (auto failure = openIfClosed(line)) {
        result.outcome = SerialOutcome::PortFailed;
        result.line = portFailed(std::move(failure));
        return result;
    }
    result.answer = link::querySerialNumber(line.port, line.clock);
    if (lost(result.answer)) {
        result.outcome = SerialOutcome::LineLost;
        result.line = closeLostLine(line);
        return result;
    }
    // Any other outcome, such as no reply or a short one, is NoNumber and leaves the port open.
    if (result.answer.outcome != QueryOutcome::Answered) {
        result.outcome = SerialOutcome::NoNumber;
        return result;
    }
    result.outcome = SerialOutcome::Read;
    // Copies the reply's bytes unchanged, one char each.
    result.number.assign(result.answer.reply.begin(), result.answer.reply.end());
    return result;
}

}  // namespace vfd::testtool
