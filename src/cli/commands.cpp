// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/display_text.h"
#include "cli/settings_edit.h"
#include "cli/settings_view.h"
#include "cli/text_commands.h"
#include "device/protocol.h"
#include "device/settings_file.h"
#include "file/save_file.h"
#include "file/settings_file.h"
#include "link/exchanges.h"
#include "link/port_choice.h"
#include "link/transfer.h"

namespace vfd::cli {

namespace {

namespace fs = std::filesystem;
using device::SettingsImage;

// Builds one JSON error entry; "detail" is set even when empty, so every entry has both keys.
Json wordsJson(const ui::Words& words) {
    Json j = Json::object();
    j.set("message", words.text).set("detail", words.detail);
    return j;
}

// The first failure decides the exit code; later ones are still reported.
void fail(Report& report, ExitCode code, ui::Words words) {
    if (report.code == ExitCode::Success) {
        report.code = code;
    }
    report.errors.push_back(std::move(words));
}

// Completes the JSON once a command has run: the exit code as a number and by name, and the
// collected errors in the order they were recorded. run and usageReport call it last, so the JSON
// carries the final code.
void finish(Report& report) {
    Json errors = Json::array();
    for (const auto& words : report.errors) {
        errors.push(wordsJson(words));
    }
    report.json.set("exitCode", toInt(report.code))
        .set("outcome", nameOf(report.code))
        .set("errors", std::move(errors));
}

// Pads on the right with spaces and never truncates. For example, "COM3" at width 6 becomes "COM3
// ", while text already 6 or longer is returned unchanged.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

// A view over the vector's bytes, valid only while that vector lives and is not resized.
std::span<const std::uint8_t> bytesOf(const std::vector<std::uint8_t>& bytes) {
    return {bytes.data(), bytes.size()};
}

// When choice is empty, failure says why the port could not be chosen or opened. When choice is
// set, the port is open.
struct OpenedPort {
    std::optional<link::PortChoice> choice;
    link::PortFailure failure;
};

// Chooses and opens the port the command line names, as the windows do with their port list.
OpenedPort openNamedPort(Environment& env, const std::string& portText, const std::string& line) {
    // On success the port is left open on env.port for the caller's exchange. The caller closes it
    // where the code shows a close.
    OpenedPort opened;
    // choosePort resolves the text against env.lookup and the line settings. Its failure returns
    // before openChosenPort is ever called.
    auto chosen = link::choosePort(portText, line, env.lookup);
    if (!chosen.choice) {
        opened.failure = std::move(chosen.failure);
        return opened;
    }
    // A failure value that tests true means the open failed; an empty one means env.port is now
    // open.
    if (auto failure = link::openChosenPort(env.port, *chosen.choice)) {
        opened.failure = std::move(failure);
        return opened;
    }
    opened.choice = std::move(chosen.choice);
    return opened;
}

// Port failures get a message only; the detail stays empty.
ui::Words portWords(const link::PortFailure& failure) {
    return {ui::textFor(failure, ui::Tool::Zoravel), {}};
}

struct HeldSettings {
    SettingsImage image;
    std::string label;  // the port as the messages name it
};

// What the display on the port holds, read with an upload; nothing when it cannot be read, and
// then the failure is in `report`, with `more` beneath what the upload's words say.
std::optional<HeldSettings> readDisplay(Report& report, Environment& env,
                                        const std::string& portText, const std::string& line,
                                        ui::UploadUse use, std::string_view more = {}) {
    // Each failing step records exactly one failure and returns nullopt, so a caller only has to
    // return its report.
    const OpenedPort opened = openNamedPort(env, portText, line);
    if (!opened.choice) {
        fail(report, exitCodeFor(opened.failure), portWords(opened.failure));
        return std::nullopt;
    }
    const auto reply = link::uploadSettings(env.port, env.clock);
    if (reply.outcome != link::UploadOutcome::Received) {
        ui::Words words = ui::wordsFor(reply, {opened.choice->label, line}, use);
        // `more` goes beneath the upload's detail, with a newline only when a detail is already
        // there. An empty detail plus `more` gives just `more`.
        if (!more.empty()) {
            words.detail.append(words.detail.empty() ? "" : "\n").append(more);
        }
        fail(report, exitCodeFor(reply.outcome), std::move(words));
        return std::nullopt;
    }
    // The image comes from the raw upload reply; the label names the chosen port in later
    // messages.
    return HeldSettings{SettingsImage(reply.reply), opened.choice->label};
}

// The settings file a download or a make starts from, checked as Load checks it.
std::optional<device::BodyBytes> loadFile(Report& report, const std::string& path) {
    // A failed read is recorded as BadFile with the load error text. The empty body is still
    // returned, and the caller's check on it decides to stop.
    const auto read = file::loadSettingsFile(path);
    if (!read.body) {
        fail(report, ExitCode::BadFile,
             {std::string(ui::kLoadErrorText), ui::loadFailureText(path, read.error)});
    }
    return read.body;
}

// Writes a settings file as Save does: never half-written, and never under the name the
// configuration tool refuses.
bool saveFile(Report& report, const std::string& path, const device::BodyBytes& body) {
    // Only the file name part is compared, so the refused name is refused in any directory.
    if (fs::path(path).filename() == ui::kRefusedSaveName) {
        fail(report, ExitCode::BadFile, {std::string(ui::kRefusedSaveText), {}});
        return false;
    }
    // writeSettingsFile reports a problem as text; an empty string means the file was written.
    if (const std::string problem = file::writeSettingsFile(path, body); !problem.empty()) {
        fail(report, ExitCode::BadFile, {ui::saveFailureText(path, problem), {}});
        return false;
    }
    return true;
}

// What a display holds after a download, read back and compared with what was sent.
struct Verified {
    // Success when the read-back matched, Differ when fields differ, otherwise the code of the
    // port or upload failure.
    ExitCode code = ExitCode::Success;
    ui::Words words;  // why it could not be read back, or that it differs
    std::vector<FieldDifference> differences;
    std::optional<std::string> serialNumber;  // when the display answers the query
};

// Opens the port twice: first for an upload to compare against, then again for the serial-number
// query, after which the port is closed.
Verified verifyDisplay(Environment& env, const std::string& portText, const std::string& line,
                       const device::BodyBytes& sent) {
    Verified v;
    const OpenedPort opened = openNamedPort(env, portText, line);
    if (!opened.choice) {
        v.code = exitCodeFor(opened.failure);
        v.words = portWords(opened.failure);
        return v;
    }
    const ui::LineNames names{opened.choice->label, line};
    const auto reply = link::uploadSettings(env.port, env.clock);
    if (reply.outcome != link::UploadOutcome::Received) {
        v.code = exitCodeFor(reply.outcome);
        v.words = ui::wordsFor(reply, names, ui::UploadUse::Compare);
        return v;
    }
    // The sent body is placed into a SettingsImage, as the reply is, so that differences compares
    // the two field by field.
    SettingsImage expected;
    expected.setBody(sent);
    v.differences = differences(expected, SettingsImage(reply.reply));
    if (!v.differences.empty()) {
        v.code = ExitCode::Differ;
        std::string detail;
        for (const auto& d : v.differences) {
            // One detail line per differing field, in the form "caption: sent X, read back Y",
            // joined by newlines.
            detail += (detail.empty() ? "" : "\n") + d.caption + ": sent " + d.first +
                      ", read back " + d.second;
        }
        v.words = {"The display on " + opened.choice->label +
                       " does not hold the settings that were sent.",
                   detail};
    }
    // Which display it was, as far as it says.
    if (!openNamedPort(env, portText, line).choice) {
        return v;
    }
    // The serial number is kept only when the query is answered. Any other outcome leaves it
    // absent and does not change the code.
    const auto serial = link::querySerialNumber(env.port, env.clock);
    env.port.close();
    if (serial.outcome == link::QueryOutcome::Answered) {
        v.serialNumber = printableBytes(bytesOf(serial.reply));
    }
    return v;
}

// "verified, serial number VD000001", or which fields came back otherwise.
std::string verifiedNote(const Verified& v) {
    std::string note;
    // Covers three cases: success, differing fields listed by caption, or the failure's message.
    // With two differing fields A and B the note is "not as sent: A, B". A serial number then
    // follows after "; ", or after ", " on success.
    if (v.code == ExitCode::Success) {
        note = "verified";
    } else if (!v.differences.empty()) {
        note = "not as sent:";
        for (std::size_t i = 0; i < v.differences.size(); ++i) {
            note += (i == 0 ? " " : ", ") + v.differences[i].caption;
        }
    } else {
        note = "not verified: " + v.words.text;
    }
    if (v.serialNumber) {
        note += (v.code == ExitCode::Success ? ", " : "; ") + std::string("serial number ") +
                *v.serialNumber;
    }
    return note;
}

// `first` and `second` name the JSON keys for the two values: download passes "sent"/"readBack"
// and diff passes "first"/"second".
Json differencesJson(const std::vector<FieldDifference>& found, const char* first,
                     const char* second) {
    Json list = Json::array();
    for (const auto& d : found) {
        Json entry = Json::object();
        entry.set("field", d.caption)
            .set("key", d.key)
            .set(first, d.firstValue)
            .set(second, d.secondValue);
        list.push(std::move(entry));
    }
    return list;
}

// Loads the file once, then sends it to each port in turn; a failing port does not stop the rest.
// Each port adds one text line and one JSON entry.
Report runDownload(const Invocation& inv, Environment& env) {
    Report report;
    report.json.set("command", "download").set("file", inv.file).set("verify", inv.verify);
    const auto body = loadFile(report, inv.file);
    if (!body) {
        return report;
    }
    // The longest port text sets the column width, so the status words line up.
    std::size_t width = 0;
    for (const auto& p : inv.ports) {
        width = std::max(width, p.size());
    }
    Json ports = Json::array();
    int sent = 0;
    for (const std::string& portText : inv.ports) {
        Json entry = Json::object();
        entry.set("port", portText);
        ui::Words words;
        ExitCode code = ExitCode::Success;
        std::string note;
        const OpenedPort opened = openNamedPort(env, portText, inv.line);
        if (!opened.choice) {
            words = portWords(opened.failure);
            code = exitCodeFor(opened.failure);
        } else {
            entry.set("device", opened.choice->device);
            // The date stamp comes from env.today and is passed with the body, which is the same
            // for every port.
            const auto result =
                link::downloadSettings(env.port, env.clock, device::dateStamp(env.today), *body);
            if (result.outcome == link::DownloadOutcome::Sent) {
                // After a successful send, waits env.downloadSettleMs before anything else touches
                // that display, including the verify read-back.
                link::delayMs(env.clock, env.downloadSettleMs);
                ++sent;
            }
            words = ui::wordsFor(result, {opened.choice->label, inv.line});
            code = exitCodeFor(result.outcome);
            // Only displays that took the download are verified. A failed verification replaces
            // this port's code and words, so the errors tell why.
            if (inv.verify && result.outcome == link::DownloadOutcome::Sent) {
                const Verified v = verifyDisplay(env, portText, inv.line, *body);
                note = "  " + verifiedNote(v);
                entry.set("verified", v.code == ExitCode::Success)
                    .set("serialNumber", v.serialNumber ? Json(*v.serialNumber) : Json())
                    .set("differences", differencesJson(v.differences, "sent", "readBack"));
                if (v.code != ExitCode::Success) {
                    code = v.code;
                    words = v.words;
                }
            }
        }
        // When verification failed, the line shows the download success text followed by the note.
        // For example, a send that differs gives the success text plus "  not as sent: ...". A
        // failed send has an empty note and shows its own message.
        const std::string shown = code == ExitCode::Success || note.empty()
                                      ? words.text
                                      : std::string(ui::kDownloadOkText);
        std::string line = padded(portText, width);
        line.append("  ").append(shown).append(note).append("\n");
        report.text += line;
        // With a progress callback, each port's line and its error text are handed over as soon as
        // that port is done, and report.told records that this happened.
        if (env.progress) {
            Report one;
            if (code != ExitCode::Success) {
                one.errors.push_back(words);
            }
            env.progress(line, errorText(one));
            report.told = true;
        }
        entry.set("exitCode", toInt(code))
            .set("outcome", nameOf(code))
            .set("message", words.text)
            .set("detail", words.detail);
        ports.push(std::move(entry));
        // Each failing port adds its error; the report's exit code is that of the first failing
        // port.
        if (code != ExitCode::Success) {
            fail(report, code, words);
        }
    }
    // "downloaded" counts the ports whose send succeeded, including those whose verification then
    // failed.
    report.json.set("ports", std::move(ports)).set("downloaded", sent);
    return report;
}

// A file against a display, or against another file: the fields that differ, by caption.
Report runDiff(const Invocation& inv, Environment& env) {
    Report report;
    report.json.set("command", "diff").set("file", inv.file);
    const auto body = loadFile(report, inv.file);
    if (!body) {
        return report;
    }
    SettingsImage first;
    first.setBody(*body);
    SettingsImage second;
    std::string secondName;
    // With a second file, both sides are files and no port is opened. Otherwise ports.front() is
    // read, so the invocation must hold at least one port.
    if (!inv.secondFile.empty()) {
        report.json.set("second", inv.secondFile);
        const auto other = loadFile(report, inv.secondFile);
        if (!other) {
            return report;
        }
        second.setBody(*other);
        secondName = inv.secondFile;
    } else {
        const std::string& portText = inv.ports.front();
        report.json.set("port", portText);
        auto held = readDisplay(report, env, portText, inv.line, ui::UploadUse::Compare);
        if (!held) {
            return report;
        }
        second = held->image;
        secondName = std::move(held->label);
    }
    const std::vector<FieldDifference> found = differences(first, second);
    // Both names are padded to the longer one, so the two values under each caption line up.
    const std::size_t width = std::max(inv.file.size(), secondName.size());
    for (const auto& d : found) {
        report.text += d.caption + "\n  " + padded(inv.file, width) + "  " + d.first + "\n  " +
                       padded(secondName, width) + "  " + d.second + "\n";
    }
    // With no differences the per-field text is empty, and one sentence replaces it.
    if (found.empty()) {
        report.text = inv.file + " and " + secondName + " hold the same settings\n";
    } else {
        // As diff(1) says it: 1, the two differ; not an error.
        report.code = ExitCode::Differ;
    }
    report.json.set("equal", found.empty())
        .set("differences", differencesJson(found, "first", "second"));
    return report;
}

// Both file checks run before the port is opened, so a bad target path costs no exchange with the
// display.
Report runUpload(const Invocation& inv, Environment& env) {
    Report report;
    const std::string& portText = inv.ports.front();
    report.json.set("command", "upload").set("file", inv.file).set("port", portText);
    // Refused before the display is asked, so that a name Save would refuse costs no exchange.
    if (fs::path(inv.file).filename() == ui::kRefusedSaveName) {
        fail(report, ExitCode::BadFile, {std::string(ui::kRefusedSaveText), {}});
        return report;
    }
    // A non-empty answer names what the path is instead of a regular file, and goes into the save
    // failure text.
    if (const std::string what = file::notARegularFile(inv.file); !what.empty()) {
        fail(report, ExitCode::BadFile,
             {ui::saveFailureText(inv.file, "it is " + what + ", not a regular file"), {}});
        return report;
    }
    const OpenedPort opened = openNamedPort(env, portText, inv.line);
    if (!opened.choice) {
        fail(report, exitCodeFor(opened.failure), portWords(opened.failure));
        return report;
    }
    const auto result = link::uploadSettings(env.port, env.clock);
    const ui::Words words =
        ui::wordsFor(result, {opened.choice->label, inv.line}, ui::UploadUse::File);
    if (result.outcome != link::UploadOutcome::Received) {
        fail(report, exitCodeFor(result.outcome), words);
        return report;
    }
    // Only the image's body is written to the file; the JSON carries the whole image through
    // settingsJson.
    const SettingsImage image(result.reply);
    if (!saveFile(report, inv.file, image.body())) {
        return report;
    }
    report.text = words.text + "\n";
    report.json.set("message", words.text).set("image", settingsJson(image));
    return report;
}

// The identity and serial-number queries: the answer on standard output as it came.
Report runQuery(const Invocation& inv, Environment& env, bool identity) {
    // `identity` picks the query, the command name and the JSON key; everything else is shared.
    Report report;
    const std::string& portText = inv.ports.front();
    report.json.set("command", identity ? "identify" : "serial").set("port", portText);
    const OpenedPort opened = openNamedPort(env, portText, inv.line);
    if (!opened.choice) {
        fail(report, exitCodeFor(opened.failure), portWords(opened.failure));
        return report;
    }
    const auto result = identity ? link::queryIdentity(env.port, env.clock)
                                 : link::querySerialNumber(env.port, env.clock);
    // Closed right after the query, whatever its outcome, before any reporting.
    env.port.close();
    const ui::LineNames names{opened.choice->label, inv.line};
    const bool answered = result.outcome == link::QueryOutcome::Answered;
    // The reply is made printable and hexed even when unanswered, so the JSON keeps whatever bytes
    // arrived, alongside received and due.
    const std::string shown = printableBytes(bytesOf(result.reply));
    const std::string key = identity ? "identity" : "serialNumber";
    report.json.set(key, answered ? Json(shown) : Json())
        .set("hex", hexBytes(bytesOf(result.reply)))
        .set("received", result.received)
        .set("due", result.due);
    if (answered) {
        report.text = shown + "\n";
    }
    // For identity, the verdict is identityMatches rather than just getting an answer. An answer
    // that does not match is WrongAnswer; no answer takes the query outcome's code. The serial
    // query fails only when unanswered.
    if (identity) {
        const bool matches = link::identityMatches(result);
        report.json.set("matches", matches);
        if (!matches) {
            fail(report, answered ? ExitCode::WrongAnswer : exitCodeFor(result.outcome),
                 ui::identityWords(result, names));
        }
    } else if (!answered) {
        fail(report, exitCodeFor(result.outcome), ui::serialWords(result, names));
    }
    return report;
}

Report runText(const Invocation& inv, Environment& env) {
    Report report;
    const std::string& portText = inv.ports.front();
    report.json.set("command", "text").set("port", portText);
    // These defaults apply as they stand only with --emulation. Without it, both are replaced by
    // what the display holds, unless --charset was given.
    device::Emulation emulation = inv.emulation.value_or(device::kFactoryEmulation);
    int set = inv.characterSet.value_or(device::kCharList.defaultPosition);
    if (!inv.emulation) {
        // Each emulation has its own commands for the second row: the display is asked which
        // it holds before anything is sent, so that two lines land on two rows.
        const auto held = readDisplay(report, env, portText, inv.line, ui::UploadUse::Text,
                                      "text asks the display which command set it holds before "
                                      "it sends; --emulation (with --charset) sends without "
                                      "asking.");
        if (!held) {
            return report;
        }
        const SettingsImage& image = held->image;
        emulation = device::emulationOf(image.at(device::image_index::kCommand));
        // A --charset value always wins. The display's set is taken only when it is a position
        // kCharList holds; otherwise the default stays.
        if (!inv.characterSet && device::kCharList.has(image.at(device::image_index::kCharSet))) {
            set = image.at(device::image_index::kCharSet);
        }
    }
    report.json
        .set("emulation", listValueJson(device::kCommandList, SettingsImage::toByte(emulation)))
        .set("characterSet", listValueJson(device::kCharList, set))
        .set("askedTheDisplay", !inv.emulation);

    // Every line is encoded and checked before the port is opened for sending, so one bad line
    // means nothing is sent.
    std::vector<std::vector<std::uint8_t>> lines;
    for (const std::string& line : inv.lines) {
        const EncodedText encoded = encodeForDisplay(line, set);
        if (!encoded.error.empty()) {
            fail(report, ExitCode::Usage,
                 {"\"" + line + "\" cannot be shown: " + encoded.error + " (\"" +
                      std::string(device::kCharEntries[static_cast<std::size_t>(set)]) +
                      "\"; choose the display's set with --charset)",
                  {}});
            return report;
        }
        // The length is counted in encoded codes, not in the characters of the input string, and
        // compared with kDisplayColumns.
        if (static_cast<int>(encoded.codes.size()) > device::kDisplayColumns) {
            fail(report, ExitCode::Usage,
                 {"\"" + line + "\" is longer than a display line (" +
                      std::to_string(device::kDisplayColumns) + " characters)",
                  {}});
            return report;
        }
        lines.push_back(encoded.codes);
    }
    // Opened again for the send; any earlier open by readDisplay was for its upload.
    const OpenedPort opened = openNamedPort(env, portText, inv.line);
    if (!opened.choice) {
        fail(report, exitCodeFor(opened.failure), portWords(opened.failure));
        return report;
    }
    const auto bytes = textCommands(emulation, lines);
    // The port's error text is read before the port is closed, then reported as a lost line.
    if (link::writeBlock(env.port, env.clock, bytesOf(bytes)) != link::LineStatus::Ok) {
        const std::string why = env.port.errorText();
        env.port.close();
        fail(report, ExitCode::LineLost, ui::lineLostWords(opened.choice->label, why));
        return report;
    }
    env.port.close();
    report.json.set("sent", hexBytes(bytesOf(bytes)));
    return report;
}

// Lists the usable ports, then the ones in use. Both loops feed one width, so the two tables share
// their columns.
Report runPorts(Environment& env) {
    Report report;
    report.json.set("command", "ports");
    const link::PortSearch search = link::searchPorts(env.port, env.lookup, env.facts);

    Json ports = Json::array();
    std::size_t width = 0;
    for (const auto& f : search.found) {
        width = std::max(width, f.device.size());
    }
    for (const auto& f : search.inUse) {
        width = std::max(width, f.device.size());
    }
    for (const auto& f : search.found) {
        const std::string name = link::comName(f.number);
        // A virtual display is named as such first, a pseudo-terminal next, and only then the
        // port's own description.
        const std::string description = f.virtualDisplay                   ? "virtual display"
                                        : link::isPseudoTerminal(f.device) ? "pseudo-terminal"
                                                                           : f.facts.description;
        // The name is padded to 8, then the device; empty description or serial fields are
        // skipped, so a line can end at the device column.
        std::string line = padded(name, 8) + padded(f.device, width);
        for (const auto& field : {description, f.facts.serialNumber}) {
            if (!field.empty()) {
                line += "  " + field;
            }
        }
        // Trailing padding is trimmed. If the line were all spaces, npos + 1 wraps to 0 and erases
        // everything.
        line.erase(line.find_last_not_of(' ') + 1);
        report.text += line + "\n";
        Json entry = Json::object();
        entry.set("port", name)
            .set("number", f.number)
            .set("device", f.device)
            .set("description", description)
            .set("manufacturer", f.facts.manufacturer)
            .set("serialNumber", f.facts.serialNumber);
        ports.push(std::move(entry));
    }
    // A port another program holds is there, but not for us: it is named, and left alone.
    Json inUse = Json::array();
    for (const auto& f : search.inUse) {
        const std::string name = link::comName(f.number);
        report.text += padded(name, 8) + padded(f.device, width) + "  in use: " + f.why + "\n";
        Json entry = Json::object();
        entry.set("port", name).set("number", f.number).set("device", f.device).set("why", f.why);
        inUse.push(std::move(entry));
    }
    // The heading is prepended, and any in-use lines still follow it; the exit code stays Success.
    if (search.found.empty()) {
        // The test tool's words when its search finds nothing. Finding nothing is an answer, not
        // a failure of the command.
        report.text = "No port could be opened\n" + report.text;
    }
    report.json.set("ports", std::move(ports));
    report.json.set("inUse", std::move(inUse));
    return report;
}

// Reads with readSettingsFile rather than loadFile, so a file that Load would refuse is still
// shown. listByteProblem then marks it BadFile after the text and JSON are set.
Report runShow(const Invocation& inv) {
    Report report;
    report.json.set("command", "show").set("file", inv.file);
    const auto read = file::readSettingsFile(inv.file);
    if (!read.body) {
        fail(report, ExitCode::BadFile,
             {std::string(ui::kLoadErrorText), ui::loadFailureText(inv.file, read.error)});
        return report;
    }
    const SettingsImage image = SettingsImage::fromBody(*read.body);
    report.text = settingsText(image, inv.file);
    report.json.set("image", settingsJson(image));
    // Shown all the same, so that a script can see what is wrong with it; Load would refuse it.
    if (const std::string problem = device::listByteProblem(*read.body); !problem.empty()) {
        fail(report, ExitCode::BadFile,
             {std::string(ui::kLoadErrorText), ui::loadFailureText(inv.file, problem)});
    }
    return report;
}

// Starts from windowDefaults, replaced by the --from body when given, then applies the edits and
// saves. An edit error is a usage error, and nothing is written.
Report runMake(const Invocation& inv) {
    Report report;
    report.json.set("command", "make").set("file", inv.output);
    SettingsImage image = windowDefaults();
    if (inv.from) {
        const auto body = loadFile(report, *inv.from);
        if (!body) {
            return report;
        }
        image.setBody(*body);
    }
    if (std::string error = applyEdits(image, inv.edits); !error.empty()) {
        fail(report, ExitCode::Usage, {std::move(error), {}});
        return report;
    }
    if (!saveFile(report, inv.output, image.body())) {
        return report;
    }
    report.json.set("image", settingsJson(image));
    return report;
}

}  // namespace

// Dispatches on the command, then finishes the JSON once for whichever report came back.
Report run(const Invocation& inv, Environment& env) {
    Report report;
    switch (inv.command) {
        case Command::Ports:
            report = runPorts(env);
            break;
        case Command::Download:
            report = runDownload(inv, env);
            break;
        case Command::Upload:
            report = runUpload(inv, env);
            break;
        case Command::Identify:
            report = runQuery(inv, env, true);
            break;
        case Command::Serial:
            report = runQuery(inv, env, false);
            break;
        case Command::Text:
            report = runText(inv, env);
            break;
        case Command::Show:
            report = runShow(inv);
            break;
        case Command::Make:
            report = runMake(inv);
            break;
        case Command::Diff:
            report = runDiff(inv, env);
            break;
    }
    finish(report);
    return report;
}

// A usage error has no command: "command" is null, the message carries the "vfdctl: " prefix, and
// the usage goes into the detail.
Report usageReport(const std::string& error, const std::string& usage) {
    Report report;
    report.json.set("command", nullptr);
    fail(report, ExitCode::Usage, {"vfdctl: " + error, usage});
    finish(report);
    return report;
}

// Each error's text on its own line, followed by its detail when there is one. An empty report
// gives an empty string.
std::string errorText(const Report& report) {
    std::string out;
    for (const auto& words : report.errors) {
        out += words.text + "\n";
        if (!words.detail.empty()) {
            out += words.detail + "\n";
        }
    }
    return out;
}

}  // namespace vfd::cli
