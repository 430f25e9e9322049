// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "link/exchanges.h"
#include "testtool/serial_line.h"

namespace vfd::testtool {

// What the display shows after the identity check, one display line each.
inline constexpr std::string_view kPidPassOnDisplay = "            PID:3524";
inline constexpr std::string_view kPidErrorOnDisplay = "PID error!";

enum class IdentityOutcome {
    Passed,
    WrongIdentity,  // "PID error!" is on the display and the port still open
    PortFailed,
    LineLost,
};

struct IdentityResult {
    IdentityOutcome outcome = IdentityOutcome::WrongIdentity;
    LineResult line;                         // why, for PortFailed and LineLost
    std::vector<link::QueryResult> answers;  // each query's answer, in the order asked
    // The answer the operator hears about: the first one that was not the identity.
    const link::QueryResult* wrongAnswer() const;
};

// Asks the display for its identity twice; both answers must be exactly "PID:3524". On a pass
// the display shows the identity at the right end of its lower line for a moment and the port
// is closed. On a wrong identity the display shows "PID error!" and the port stays open: the
// caller tells the operator (identityWords) and closes it then, so that the display keeps
// saying it while the operator reads. Every other way out leaves the port closed.
IdentityResult checkIdentity(SerialLine& line);

enum class SerialOutcome {
    Read,      // eight characters came
    NoNumber,  // no answer, or fewer than eight bytes
    PortFailed,
    LineLost,
};

struct SerialResult {
    SerialOutcome outcome = SerialOutcome::NoNumber;
    LineResult line;
    link::QueryResult answer;  // what the query saw
    std::string number;        // Read: the eight characters, as display bytes
};

// Reads the eight-character serial number. On Read and NoNumber the port stays open for the
// caller to tell the operator (serialWords) and close it; otherwise it is closed.
SerialResult readSerialNumber(SerialLine& line);

}  // namespace vfd::testtool
