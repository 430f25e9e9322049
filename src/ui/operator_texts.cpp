// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/operator_texts.h"

#include "device/hex.h"
#include "device/protocol.h"
#include "link/net_address.h"

namespace vfd::ui {

namespace {

// Builds the open-failure sentence from the PortError. Most cases pick a reason and drop to the
// common tail, which adds the device path. The network NotFound case and Locked return early,
// because their detail already names the device and would repeat it. Example: label "Com 3",
// device "/dev/ttyS2" and Busy give "Com 3 can't be opened: another program is using it
// (/dev/ttyS2)."
std::string openFailureText(const link::PortFailure& f) {
    std::string reason;
    switch (f.error) {
        case link::PortError::NotFound:
            // A network port's own words name the host and what it did.
            if (link::parseNetworkAddress(f.device) && !f.detail.empty()) {
                // This holds only when parseNetworkAddress accepts the device and a detail exists.
                // A network port without detail falls back to the plain "does not exist" reason
                // below.
                return f.label + " can't be opened: " + f.detail + ".";
            }
            reason = "the port does not exist";
            break;
        case link::PortError::Busy:
            reason = "another program is using it";
            break;
        case link::PortError::Locked:
            // The holder's words name the device.
            return f.label + " can't be opened: " +
                   (f.detail.empty() ? std::string("another program is using it") : f.detail) + ".";
        case link::PortError::NoPermission:
            reason = "permission denied (add your user to the dialout group, then log in again)";
            break;
        case link::PortError::BadSettings:
            // BadSettings and the default case prefer the port layer's own detail, and use the
            // fixed reason only when that detail is empty.
            reason = f.detail.empty() ? "the line parameters were refused" : f.detail;
            break;
        default:
            reason = f.detail.empty() ? "the system refused to open it" : f.detail;
            break;
    }
    std::string text = f.label + " can't be opened: " + reason;
    // The device is skipped when it is empty or equals the label, for example a typed path, so the
    // same name is not shown twice.
    if (!f.device.empty() && f.device != f.label) {
        text += " (" + f.device + ")";
    }
    return text + ".";
}

// Puts "0x" before device::hexByte's digits. wrongAnswerDetail strips the prefix again with
// substr(2) to build its \x form.
std::string hexByte(std::uint8_t b) {
    return "0x" + device::hexByte(b);
}

// A display that stays silent, or whose answer is garbage, is most often off, unplugged or set to
// another line speed than the tool.
std::string silentDetail(const LineNames& line, const std::string& what) {
    return line.port + " opened, but the display " + what +
           ". Check that it is switched on and connected, and that its line speed matches the "
           "Baud Rate (" +
           line.settings + ").";
}

// A display that answers, but not what is due, is most often set to another line speed.
std::string misfitCause(const LineNames& line) {
    return "Such an answer comes from a line speed other than the Baud Rate (" + line.settings +
           ") or from a display that is not of this kind: set the Baud Rate to the display's "
           "speed and try again.";
}

// Supplies the ending of the Short upload headline for each use. File breaks out of the switch and
// takes the "Nothing was saved." ending after it, as does a value outside the enum.
std::string_view shortUploadEnding(UploadUse use) {
    switch (use) {
        case UploadUse::Settings:
            return ". The settings in the window were not changed.";
        case UploadUse::ReadBack:
            return " when the test image was read back.";
        case UploadUse::Compare:
            return ". Nothing was compared.";
        case UploadUse::Text:
            return ". No text was sent.";
        case UploadUse::File:
            break;
    }
    return ". Nothing was saved.";
}

// Seconds come from integer division, so 2500 ms reads "2 seconds" and anything under 1000 ms
// reads "0 seconds".
std::string nothingWithin(int ms) {
    return "sent nothing within " + std::to_string(ms / 1000) + " seconds";
}

}  // namespace

// Maps each PortProblem to one sentence, and None yields an empty string. Only the NoneChosen text
// depends on the tool: Tymbrik's version names the Auto Search button. OpenFailed defers to
// openFailureText, which works from the finer PortError.
std::string textFor(const link::PortFailure& f, Tool tool) {
    switch (f.problem) {
        case link::PortProblem::None:
            return {};
        case link::PortProblem::NoneChosen:
            return tool == Tool::Tymbrik ? "No serial port is chosen. Press \"Auto Search "
                                           "Comport\" or choose a port first."
                                         : "No serial port is chosen. Choose a port in the "
                                           "port list first.";
        case link::PortProblem::NotAPort:
            return "\"" + f.label +
                   "\" is not a serial port. Choose Com 1 to Com 255, or type a device path "
                   "such as /dev/ttyUSB0 or a network port such as rfc2217://HOST:PORT.";
        case link::PortProblem::NoSuchPort:
            return f.label + " can't be opened: there is no such port" +
                   (f.detail.empty() ? std::string() : " (" + f.detail + ")") + ".";
        case link::PortProblem::BadSettings:
            return f.label + " can't be opened: the line parameters \"" + f.settingsText +
                   "\" are not valid. Write them as speed,parity,data bits,stop bits, for "
                   "example 9600,n,8,1.";
        case link::PortProblem::UnsafeFolder:
            return f.label + " can't be opened: the port folder " + f.folder +
                   " is not safe to use (" + f.detail +
                   "). Nothing is opened through it; make it yours alone (chmod 700) or remove it.";
        case link::PortProblem::OpenFailed:
            return openFailureText(f);
    }
    // Reached only for a problem value outside the enum, and gives an empty string as None does.
    return {};
}

std::string loadFailureText(const std::string& file, const std::string& reason) {
    return file + " can't be loaded: " + reason + ". Nothing was changed.";
}

std::string saveFailureText(const std::string& file, const std::string& reason) {
    return "The settings could not be saved to " + file + ": " + reason + ".";
}

std::string noAnswerDetail(const LineNames& line, int waitedMs) {
    return silentDetail(line, nothingWithin(waitedMs));
}

// The waited time is rounded down to whole seconds, the same way nothingWithin rounds it.
std::string shortAnswerDetail(const LineNames& line, int received, int due, int waitedMs) {
    return silentDetail(line, "answered only " + std::to_string(received) + " of " +
                                  std::to_string(due) + " bytes within " +
                                  std::to_string(waitedMs / 1000) + " seconds");
}

// A byte from 0x20 to 0x7E is shown as itself; any other byte becomes "\x" and its two hex digits.
// So the bytes 'A' and 0x0D read as A followed by \x and the digits of 0x0D. The due text is
// inserted without escaping.
std::string wrongAnswerDetail(const LineNames& line, std::string_view answered,
                              std::string_view due) {
    std::string shown;
    for (const char c : answered) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b >= 0x20 && b < 0x7F) {
            shown += c;
        } else {
            shown += "\\x" + hexByte(b).substr(2);
        }
    }
    return "The display on " + line.port + " answered \"" + shown + "\" where \"" +
           std::string(due) +
           "\" is due: it is not a display this test is for, or the line speed "
           "does not match the Baud Rate (" +
           line.settings + ").";
}

// The headline is fixed. The detail carries the system's words only when there are some, and
// always ends with the advice sentence, so an empty systemWords leaves just "Check the cable and
// the display, then try again."
Words lineLostWords(const std::string& portLabel, const std::string& systemWords) {
    Words words{"The connection on " + portLabel +
                    " was lost: the adapter was unplugged or the display switched off.",
                {}};
    if (!systemWords.empty()) {
        words.detail = "The system said: " + systemWords + ". ";
    }
    words.detail += "Check the cable and the display, then try again.";
    return words;
}

// The exchange's own headline comes first, and both sentences of the plain line-lost words move
// into the detail, joined by one space.
Words lineLostWords(std::string_view headline, const std::string& portLabel,
                    const std::string& systemWords) {
    const Words lost = lineLostWords(portLabel, systemWords);
    return {std::string(headline), lost.text + " " + lost.detail};
}

// Joins the stopping step's text and detail with a newline between them, and drops the newline
// when the text is empty. The result goes beneath the fixed "Test not finished!" headline.
Words unfinishedTestWords(const Words& why) {
    std::string detail = why.text;
    if (!why.detail.empty()) {
        detail += (detail.empty() ? "" : "\n") + why.detail;
    }
    return {std::string(kTestUnfinishedText), detail};
}

// Each download outcome picks one headline, and Sent has no detail. NoAnswer states the fixed
// device::kDownloadReplyWaitMs in its detail, not a measured wait.
Words wordsFor(const link::DownloadResult& result, const LineNames& line) {
    switch (result.outcome) {
        case link::DownloadOutcome::Sent:
            return {std::string(kDownloadOkText), {}};
        case link::DownloadOutcome::NoAnswer:
            return {std::string(kDownloadFailText),
                    silentDetail(line, nothingWithin(device::kDownloadReplyWaitMs))};
        case link::DownloadOutcome::WrongCheck:
            // The display answered, so it is on and connected: what it answered does not fit.
            return {std::string(kIrcErrorText),
                    "The display on " + line.port + " answered " + hexByte(result.answered) +
                        " where " + hexByte(result.expected) +
                        " was due, so it refused the settings and stored nothing. " +
                        misfitCause(line)};
        case link::DownloadOutcome::LineLost:
            return lineLostWords(kDownloadFailText, line.port, result.lineError);
    }
    return {};
}

// The use changes only the Short headline's ending, through shortUploadEnding. NoAnswer builds its
// headline from the port name and " can't be open !!".
Words wordsFor(const link::UploadResult& result, const LineNames& line, UploadUse use) {
    switch (result.outcome) {
        case link::UploadOutcome::Received:
            return {std::string(kUploadOkText), {}};
        case link::UploadOutcome::NoAnswer:
            return {line.port + std::string(kCantBeOpenSuffix),
                    silentDetail(line, nothingWithin(device::kUploadFirstByteWaitMs))};
        // The headline counts the bytes received against device::kUploadReplyLength. The detail's
        // seconds come from kUploadRestWaitMs, rounded down.
        case link::UploadOutcome::Short:
            return {"The display answered only " + std::to_string(result.received) + " of " +
                        std::to_string(device::kUploadReplyLength) + " bytes" +
                        std::string(shortUploadEnding(use)),
                    "The rest did not come within " +
                        std::to_string(device::kUploadRestWaitMs / 1000) + " seconds on " +
                        line.port + ". A loose cable, or a line speed other than the Baud Rate (" +
                        line.settings + "), cuts an answer short."};
        // Shows only the first reply byte beside the due marker kReplyMarker.
        case link::UploadOutcome::BadMarker:
            return {std::string(kReceiveCheckErrorText),
                    "The display on " + line.port + " answered, but its settings began with " +
                        hexByte(result.reply[0]) + " where " + hexByte(device::kReplyMarker) +
                        " is due, so nothing it sent was used. " + misfitCause(line)};
        case link::UploadOutcome::LineLost:
            // Unlike the download, an upload has no headline of its own here: the line-lost
            // sentence itself becomes the headline.
            return lineLostWords(line.port, result.lineError);
    }
    return {};
}

namespace {

// Beneath a verdict: what the display did within the wait of a query.
std::string queryDetail(const link::QueryResult& result, const LineNames& line,
                        std::string_view due) {
    // The Answered reply's bytes are copied into a string so that wrongAnswerDetail can escape
    // them and set them beside `due`. LineLost gives an empty detail, but both callers handle
    // LineLost before calling this.
    switch (result.outcome) {
        case link::QueryOutcome::NoAnswer:
            return noAnswerDetail(line, result.waitedMs);
        case link::QueryOutcome::Short:
            return shortAnswerDetail(line, result.received, result.due, result.waitedMs);
        case link::QueryOutcome::Answered:
            return wrongAnswerDetail(line, std::string(result.reply.begin(), result.reply.end()),
                                     due);
        case link::QueryOutcome::LineLost:
            break;
    }
    return {};
}

}  // namespace

// Every outcome except LineLost gets the PID error headline, Answered included. In that case the
// reply is shown beside device::kExpectedPid.
Words identityWords(const link::QueryResult& result, const LineNames& line) {
    if (result.outcome == link::QueryOutcome::LineLost) {
        return lineLostWords(line.port, result.lineError);
    }
    return {std::string(kPidErrorText), queryDetail(result, line, device::kExpectedPid)};
}

// An Answered reply is taken as the serial number unchanged and put after kSerialPrefix.
Words serialWords(const link::QueryResult& result, const LineNames& line) {
    switch (result.outcome) {
        case link::QueryOutcome::Answered:
            return {
                std::string(kSerialPrefix) + std::string(result.reply.begin(), result.reply.end()),
                {}};
        case link::QueryOutcome::LineLost:
            return lineLostWords(line.port, result.lineError);
        case link::QueryOutcome::NoAnswer:
        case link::QueryOutcome::Short:
            break;
    }
    // NoAnswer and Short end here as "NO S/N", with what the display did beneath. The empty `due`
    // is never used, because Answered has already returned.
    return {std::string(kNoSerialText), queryDetail(result, line, {})};
}

}  // namespace vfd::ui
