// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vfd::sim {

// The replies a display gives, one kind per exchange.
enum class ReplyKind { Check, Upload, Identity, Serial };

// Ways a display or its cable misbehaves, switched on one by one by tests and by people trying
// how the tools cope. All off is a healthy display.
struct Faults {
    int replyDelayMs = 0;             // every reply leaves this long after the byte that asked
    bool wrongCheck = false;          // the download check byte is one too high
    bool noReply = false;             // the display answers nothing at all
    std::optional<int> shortReply{};  // only the first N bytes of each reply leave
    bool garble = false;              // reply bytes arrive with bits flipped
    int extraBytes = 0;               // this many stray bytes follow each reply
    bool badMarker = false;           // the upload reply starts with something other than 0xAA
    // The upload reply's settings arrive with bits flipped, its marker intact: a reply that is
    // taken, and does not hold what the display was sent.
    bool garbleSettings = false;
    bool noSerial = false;             // the serial-number query goes unanswered
    std::optional<int> hangUpAfter{};  // the line drops once this many bytes have been received
    // When set, the reply faults above (delay, silence, short, garbled, extra bytes) touch only
    // this kind of reply, so one exchange of a longer run can be made to fail on its own.
    std::optional<ReplyKind> only{};
    // The line drops in the middle of a reply: its first half leaves, then the line is gone.
    bool hangUpInReply = false;
    // A unit that answers with another identity or serial number than the display's own.
    std::optional<std::string> pid{};
    std::optional<std::string> serial{};
    // Cells (0 to 39: the upper line's twenty, then the lower line's) whose dots stay dark
    // whatever they are to show: a grid that has failed.
    std::vector<int> darkCells{};
    // The reply faults and the hang-ups touch the first exchange they would touch and no other,
    // as a unit that fails its first try and passes the retest.
    bool firstTryOnly = false;

    bool operator==(const Faults&) const = default;
};

}  // namespace vfd::sim
