// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/exchanges.h"

#include <algorithm>

#include "device/protocol.h"
#include "link/transfer.h"

namespace vfd::link {

using namespace device;

// The check byte is worked out from the stamp before anything is sent, so every result, LineLost
// included, carries the byte the date asks for. Each failure leaves `outcome` set and returns at
// once; nothing after it runs.
DownloadResult downloadSettings(Port& port, Clock& clock, const device::DateStamp& stamp,
                                const device::BodyBytes& body) {
    DownloadResult result;
    result.expected = device::downloadCheckByte(stamp);
    // Takes the port's error text before closing the port, then returns the result marked
    // LineLost. Every send or wait that fails below goes through here.
    auto lost = [&] {
        result.lineError = port.errorText();
        port.close();
        result.outcome = DownloadOutcome::LineLost;
        return result;
    };

    // Anything left from before would otherwise be taken for the check byte.
    if (port.bytesAvailable() != 0) {
        port.readAll();
    }
    if (sendBytes(port, clock, {kEsc, kDownloadCommand}) != LineStatus::Ok ||
        sendBytes(port, clock, stamp) != LineStatus::Ok) {
        return lost();
    }
    const WaitResult wait = waitForBytes(port, clock, 1, kDownloadReplyWaitMs);
    if (wait.status != LineStatus::Ok) {
        return lost();
    }
    // The wait ended without error but with nothing waiting, so the display never answered. No
    // refusal byte is sent in this case.
    if (wait.available == 0) {
        port.close();
        result.outcome = DownloadOutcome::NoAnswer;
        return result;
    }
    // Only the first byte of the answer counts; the rest is ignored.
    const auto answer = port.readAll();
    // The answer is kept even when it is wrong, so the caller can show expected and answered side
    // by side. An empty read leaves it 0 and counts as a wrong check.
    result.answered = answer.empty() ? 0 : answer.front();
    if (answer.empty() || result.answered != result.expected) {
        // On a mismatch the refusal byte goes out before the port is closed. If that send fails,
        // the outcome is LineLost, not WrongCheck.
        if (sendByte(port, clock, kRefuseCheck) != LineStatus::Ok) {
            return lost();
        }
        port.close();
        result.outcome = DownloadOutcome::WrongCheck;
        return result;
    }
    // The accept byte and the body go out back to back, with no wait for the display in between.
    if (sendByte(port, clock, kAcceptCheck) != LineStatus::Ok ||
        sendBytes(port, clock, body) != LineStatus::Ok) {
        return lost();
    }
    // Whatever the display says after the body is not judged.
    if (port.bytesAvailable() != 0) {
        port.readAll();
    }
    port.close();
    result.outcome = DownloadOutcome::Sent;
    return result;
}

UploadResult uploadSettings(Port& port, Clock& clock) {
    UploadResult result;
    auto lost = [&] {
        result.lineError = port.errorText();
        port.close();
        result.outcome = UploadOutcome::LineLost;
        return result;
    };

    if (sendBytes(port, clock, {kEsc, kUploadCommand}) != LineStatus::Ok) {
        return lost();
    }
    // Two waits: one byte within the first limit tells NoAnswer apart from a slow reply. Then the
    // full length within the second limit, which can end early with fewer bytes.
    const WaitResult first = waitForBytes(port, clock, 1, kUploadFirstByteWaitMs);
    if (first.status != LineStatus::Ok) {
        return lost();
    }
    if (first.available == 0) {
        port.close();
        result.outcome = UploadOutcome::NoAnswer;
        return result;
    }
    // An Ok status does not mean the whole reply came. Shortness is judged below from what is
    // actually read.
    const WaitResult rest = waitForBytes(port, clock, kUploadReplyLength, kUploadRestWaitMs);
    if (rest.status != LineStatus::Ok) {
        return lost();
    }
    const auto reply = port.readAll();
    port.close();
    // Bytes beyond the 127th are ignored; a short reply is kept only as far as it arrived.
    result.received = static_cast<int>(std::min<std::size_t>(reply.size(), device::kImageSize));
    std::copy_n(reply.begin(), result.received, result.reply.begin());
    // Length is judged before the marker, so a short reply with a wrong first byte is Short. For
    // example, 90 bytes give received 90, zeros from index 90 on, and Short.
    if (result.received < kUploadReplyLength) {
        result.outcome = UploadOutcome::Short;
    } else if (result.reply[0] != device::kReplyMarker) {
        result.outcome = UploadOutcome::BadMarker;
    } else {
        result.outcome = UploadOutcome::Received;
    }
    return result;
}

namespace {

// Unlike the download and upload, the port is left open. `due`, `waitedMs` and `received` keep
// what the query had already set.
QueryResult queryLost(QueryResult result, const Port& port) {
    result.outcome = QueryOutcome::LineLost;
    result.lineError = port.errorText();
    return result;
}

}  // namespace

// `due` and `waitedMs` are set before sending, so even a lost line reports what was awaited.
QueryResult queryIdentity(Port& port, Clock& clock) {
    QueryResult result;
    result.due = kIdentityLength;
    result.waitedMs = kIdentityReplyWaitMs;
    if (writeBlock(port, clock, kIdentityQuery) != LineStatus::Ok) {
        return queryLost(std::move(result), port);
    }
    const WaitResult wait = waitForBytes(port, clock, kIdentityLength, kIdentityReplyWaitMs);
    // Taken before the status check, so a lost line still says how many bytes had arrived.
    result.received = wait.available;
    if (wait.status != LineStatus::Ok) {
        return queryLost(std::move(result), port);
    }
    // Seven bytes or fewer are left where they are and count as no answer.
    if (wait.available < kIdentityLength) {
        // Zero bytes give NoAnswer, and any count from one below `kIdentityLength` gives Short.
        // Nothing is read from the port.
        result.outcome = wait.available == 0 ? QueryOutcome::NoAnswer : QueryOutcome::Short;
        return result;
    }
    // Everything waiting is read, which can be more than the answer. `reply` then holds the extra
    // bytes too, and identityMatches fails on them.
    result.reply = port.readAll();
    result.raw = result.reply;
    result.outcome = QueryOutcome::Answered;
    return result;
}

// Compares the whole reply as text, so a correct identity followed by anything else does not
// match.
bool identityMatches(const QueryResult& result) {
    return result.outcome == QueryOutcome::Answered &&
           std::string(result.reply.begin(), result.reply.end()) == kExpectedPid;
}

QueryResult querySerialNumber(Port& port, Clock& clock) {
    QueryResult result;
    result.due = kSerialLength;
    result.waitedMs = kSerialFirstByteWaitMs;
    if (sendBytes(port, clock, kSerialQuery) != LineStatus::Ok) {
        return queryLost(std::move(result), port);
    }
    const WaitResult first = waitForBytes(port, clock, 1, kSerialFirstByteWaitMs);
    result.received = first.available;
    if (first.status != LineStatus::Ok) {
        return queryLost(std::move(result), port);
    }
    if (first.available == 0) {
        result.outcome = QueryOutcome::NoAnswer;
        return result;
    }
    // From here `waitedMs` names the second limit, the one whose wait ends last.
    result.waitedMs = kSerialRestWaitMs;
    const WaitResult rest = waitForBytes(port, clock, kSerialLength, kSerialRestWaitMs);
    if (rest.status != LineStatus::Ok) {
        result.received = rest.available;
        return queryLost(std::move(result), port);
    }
    auto reply = port.readAll();
    result.raw = reply;
    // `received` becomes the count actually read, which may exceed `kSerialLength`.
    result.received = static_cast<int>(reply.size());
    // A number needs all eight bytes; a shorter answer is no number.
    if (reply.size() < static_cast<std::size_t>(kSerialLength)) {
        result.outcome = QueryOutcome::Short;
        return result;
    }
    // Only the number is kept in `reply`, while `raw` keeps everything. For example, 10 bytes read
    // give `received` 10, `raw` 10 bytes and `reply` the first 8.
    reply.resize(kSerialLength);
    result.reply = std::move(reply);
    result.outcome = QueryOutcome::Answered;
    return result;
}

}  // namespace vfd::link
