// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's logic without the program: arguments, the commands against the virtual
// display's firmware on a scripted port, the settings shown and the edits of make.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/display_text.h"
#include "cli/settings_edit.h"
#include "cli/settings_view.h"
#include "file/settings_file.h"
#include "support/default_image.h"
#include "support/devices.h"
#include "support/fake_clock.h"
#include "support/fake_port.h"
#include "support/firmware_responder.h"

namespace vfd::cli {
namespace {

using testing::FakeClock;
using testing::FakePort;
using testing::FirmwareResponder;
using Bytes = std::vector<std::uint8_t>;

// An argument list as the option parser leaves it: positional words, then options by name.
Arguments argumentsOf(std::vector<std::string> positional,
                      std::vector<std::pair<std::string, std::string>> options = {}) {
    // Fills Arguments as the parser leaves them: each option name goes into `given` once, in the
    // order first seen, however often it appears; "port" collects every value, the other valued
    // options keep the last one, "json" is a switch whose value is ignored, and any other name is
    // only recorded in `given`.
    Arguments a;
    a.positional = std::move(positional);
    for (const auto& [name, value] : options) {
        if (std::find(a.given.begin(), a.given.end(), name) == a.given.end()) {
            a.given.push_back(name);
        }
        if (name == "port") {
            a.ports.push_back(value);
        } else if (name == "line") {
            a.line = value;
        } else if (name == "emulation") {
            a.emulation = value;
        } else if (name == "charset") {
            a.charset = value;
        } else if (name == "output") {
            a.output = value;
        } else if (name == "json") {
            a.json = true;
        } else if (name == "set") {
            a.edits.sets.push_back(value);
        } else if (name == "message1") {
            a.edits.message1 = value;
        }
    }
    return a;
}

// One row of the argument table: `what` names the case in the failure trace, and `error` is a
// fragment the refusal must contain.
struct ArgumentCase {
    const char* what;
    Arguments arguments;
    const char* error;  // a part of the usage error; empty for a valid command line
};

// Every row goes through checkArguments alone: a line that should pass must give an invocation,
// one that should fail must give none and an error containing the row's fragment.
TEST(CliArguments, EachCommandTakesWhatItNeedsAndNothingElse) {
    const ArgumentCase cases[] = {
        {"no command", argumentsOf({}), "no command given"},
        {"unknown command", argumentsOf({"frobnicate"}), "\"frobnicate\" is not a command"},
        {"no port", argumentsOf({"identify"}), "identify needs --port"},
        {"two ports for a query", argumentsOf({"serial"}, {{"port", "Com 1"}, {"port", "Com 2"}}),
         "serial takes one --port"},
        {"a port for show", argumentsOf({"show", "a.vfd"}, {{"port", "Com 1"}}),
         "show does not take --port"},
        {"download without a file", argumentsOf({"download"}, {{"port", "Com 1"}}),
         "download is missing an argument"},
        {"three lines of text", argumentsOf({"text", "a", "b", "c"}, {{"port", "Com 1"}}),
         "unexpected argument \"c\""},
        {"a diff with two files and a port",
         argumentsOf({"diff", "a.vfd", "b.vfd"}, {{"port", "Com 1"}}), "not both"},
        {"unknown emulation", argumentsOf({"text", "a"}, {{"port", "x"}, {"emulation", "MARS"}}),
         "--emulation: \"MARS\" is not an entry of \"Command Mode\""},
        {"an emulation beyond EPSON and CD5220",
         argumentsOf({"text", "a"}, {{"port", "x"}, {"emulation", "AEDEX"}}), ""},
        {"an emulation by its key",
         argumentsOf({"text", "a"}, {{"port", "x"}, {"emulation", "utc-p"}}), ""},
        {"a character set as people spell it",
         argumentsOf({"text", "a"}, {{"port", "x"}, {"charset", "Latvian"}}), ""},
        {"unknown character set", argumentsOf({"text", "a"}, {{"port", "x"}, {"charset", "MARS"}}),
         "\"MARS\" is not an entry of \"Character Type\""},
        {"bad line parameters", argumentsOf({"identify"}, {{"port", "x"}, {"line", "9600,x,8,1"}}),
         "--line \"9600,x,8,1\" is not valid"},
        {"make without -o", argumentsOf({"make"}, {{"set", "charset=FRANCE"}}), "make needs -o"},
        {"--json everywhere", argumentsOf({"ports"}, {{"json", ""}}), ""},
        {"several ports for download",
         argumentsOf({"download", "a.vfd"}, {{"port", "Com 1"}, {"port", "/dev/pts/9"}}), ""},
        {"text in CD5220 with GERMANY",
         argumentsOf({"text", "a", "b"},
                     {{"port", "x"}, {"emulation", "CD5220"}, {"charset", "germany"}}),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto checked = checkArguments(c.arguments);
        // An empty fragment marks a line that must be accepted; the error is streamed so that an
        // unexpected refusal shows its reason.
        if (*c.error == '\0') {
            EXPECT_TRUE(checked.invocation) << checked.error;
        } else {
            EXPECT_FALSE(checked.invocation);
            // Only a part of the error is matched, so the rest of its wording can change without
            // breaking the table.
            EXPECT_NE(checked.error.find(c.error), std::string::npos) << checked.error;
        }
    }
    // The accepted CD5220 line is checked again for what it resolves to: the emulation, position 2
    // for "germany" in lower case, and the line parameters "9600,n,8,1" taken when no --line is
    // given.
    const auto text = checkArguments(argumentsOf(
        {"text", "a", "b"}, {{"port", "x"}, {"emulation", "CD5220"}, {"charset", "germany"}}));
    EXPECT_EQ(text.invocation->emulation, device::Emulation::Cd5220);
    EXPECT_EQ(text.invocation->characterSet, 2);
    EXPECT_EQ(text.invocation->line, "9600,n,8,1");

    // A refused command line names the usage of its command beneath the error.
    const auto refused = checkArguments(argumentsOf({"serial", "extra"}, {{"port", "Com 1"}}));
    // A command that is known but misused shows its own usage; an unknown command has none, so the
    // usage stays empty.
    EXPECT_EQ(refused.usage, "Usage: vfdctl serial --port PORT");
    EXPECT_EQ(checkArguments(argumentsOf({"frobnicate"})).usage, "");
}

// A display on a scripted port behind "Com 1", with the date of the worked example.
class CliOnFirmware : public ::testing::Test {
protected:
    // Each call builds a new responder on the same port and clock and drops the earlier one, so
    // the cases of one test can run against different firmware options.
    void start(sim::FirmwareOptions options = {}) {
        display = std::make_unique<FirmwareResponder>(port, clock, std::move(options));
    }
    // Runs a command as the program would: the arguments must pass checkArguments first, the port
    // lookup maps names into "/ports" and says every device exists, the date is fixed, and the
    // progress hook is copied in; every command must leave the port closed.
    Report run(Arguments a) {
        const auto checked = checkArguments(a);
        EXPECT_TRUE(checked.invocation) << checked.error;
        // A refused line gives an empty Report, so the test goes on with the failure already
        // recorded.
        if (!checked.invocation) {
            return {};
        }
        Environment env{port,
                        clock,
                        link::PortLookup{"/ports", [](const std::string&) { return true; }},
                        device::Date{2026, 12, 6},
                        {}};
        env.progress = progress;
        Report report = cli::run(*checked.invocation, env);
        EXPECT_FALSE(port.isOpen());
        return report;
    }
    // Every file lives in the fixture's temporary directory, which is removed with it.
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    // Writes only the image's body as a settings file; an empty result from writeSettingsFile is
    // required, and the path is returned for the command line.
    std::string fileWith(const device::SettingsImage& image, const char* name = "in.vfd") {
        EXPECT_EQ(file::writeSettingsFile(path(name), image.body()), "");
        return path(name);
    }
    // An empty text when there is no error, so each test can compare without a guard.
    static std::string firstError(const Report& r) {
        return r.errors.empty() ? std::string() : r.errors.front().text;
    }

    // Empty unless a test sets it; run hands it to every environment it builds.
    std::function<void(const std::string&, const std::string&)> progress;
    QTemporaryDir dir;
    FakeClock clock;
    // Declared after `clock` because it is built on it, and members are built in declaration
    // order.
    FakePort port{clock};
    std::unique_ptr<FirmwareResponder> display;
};

// "Com 1" reaches "/ports/COM1" through the lookup, and the report pads the name with two blanks
// before the message.
TEST_F(CliOnFirmware, DownloadPutsTheFileIntoTheDisplay) {
    start();
    device::SettingsImage image = windowDefaults();
    image.setEmulation(device::Emulation::Cd5220);
    image.set(device::udcRecordStart(9), 0x7E);
    const Report r = run(argumentsOf({"download", fileWith(image)}, {{"port", "Com 1"}}));
    EXPECT_EQ(r.code, ExitCode::Success);
    EXPECT_EQ(r.text, "Com 1  Download O.K ! Please restart !\n");
    EXPECT_EQ(display->firmware().settings(), image.body());
    EXPECT_EQ(port.openedName(), "/ports/COM1");
}

// Three ports: "Com 1" and "COM1" both reach the same device and succeed, "nowhere" fails, so the
// whole run ends with PortFailed; the hook hears each port as soon as it is done.
TEST_F(CliOnFirmware, ADownloadToSeveralPortsTellsEachPortAsSoonAsItIsDone) {
    start();
    std::vector<std::pair<std::string, std::string>> told;
    progress = [&](const std::string& out, const std::string& err) {
        told.emplace_back(out, err);
        // Each port is told before the next one is opened.
        EXPECT_LE(port.openCount(), static_cast<int>(told.size()));
    };
    const Report r = run(argumentsOf({"download", fileWith(windowDefaults())},
                                     {{"port", "Com 1"}, {"port", "COM1"}, {"port", "nowhere"}}));
    EXPECT_TRUE(r.told);
    EXPECT_EQ(r.code, ExitCode::PortFailed);
    ASSERT_EQ(told.size(), 3U);
    // The name column is as wide as the longest name plus two: "nowhere" has 7 characters, so
    // every name is padded to 9, "Com 1" with four blanks and "COM1" with five.
    EXPECT_EQ(told[0], std::make_pair(std::string("Com 1    Download O.K ! Please restart !\n"),
                                      std::string()));
    EXPECT_EQ(told[1].first, "COM1     Download O.K ! Please restart !\n");
    // 21 characters are the 9-column name field and the first 12 characters of the error that
    // names the port.
    EXPECT_EQ(told[2].first.substr(0, 21), "nowhere  \"nowhere\" is");
    // Standard error gets the same message without the 9-column name field, hence the text from
    // position 9 on.
    EXPECT_EQ(told[2].second, told[2].first.substr(9));
}

// One injected fault with the exit code and the first error message it must end in.
struct FaultCase {
    const char* what;
    sim::Faults faults;
    ExitCode code;
    const char* message;
};

// Each fault gets a new responder, and the display's settings must come out of a failed download
// as they went in.
TEST_F(CliOnFirmware, ADownloadThatFailsEndsWithTheWindowsMessageAndItsExitCode) {
    sim::Faults silent;
    silent.noReply = true;
    sim::Faults wrong;
    wrong.wrongCheck = true;
    sim::Faults hangUp;
    hangUp.hangUpAfter = 5;
    const FaultCase cases[] = {
        {"no answer", silent, ExitCode::NoAnswer, "Download Fail ! Please retry again !"},
        {"wrong check byte", wrong, ExitCode::WrongAnswer,
         "IRC check error ! Please retry again !"},
        // A lost line keeps the download's own failure message; the exit code tells it apart.
        {"hang-up", hangUp, ExitCode::LineLost, "Download Fail ! Please retry again !"},
    };
    // The file is written once and downloaded in every case.
    const std::string file = fileWith(windowDefaults());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::FirmwareOptions options;
        options.faults = c.faults;
        start(options);
        // Taken before the run, so any partial write during the failed download would show in the
        // comparison.
        const device::BodyBytes before = display->firmware().settings();
        const Report r = run(argumentsOf({"download", file}, {{"port", "Com 1"}}));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(firstError(r), c.message);
        EXPECT_EQ(r.text, "Com 1  " + std::string(c.message) + "\n");
        EXPECT_EQ(display->firmware().settings(), before);
    }
}

// A file too short to load and one with a foreign value at kCommand are both refused with "Error"
// and BadFile, and the reason names the file.
TEST_F(CliOnFirmware, DownloadChecksTheFileAsLoadDoesBeforeAnyPortIsOpened) {
    start();
    std::ofstream(path("short.vfd"), std::ios::binary) << "too short";
    device::SettingsImage foreign = windowDefaults();
    foreign.set(device::image_index::kCommand, 10);
    for (const std::string& file : {path("short.vfd"), fileWith(foreign, "foreign.vfd")}) {
        const Report r = run(argumentsOf({"download", file}, {{"port", "Com 1"}}));
        EXPECT_EQ(r.code, ExitCode::BadFile);
        EXPECT_EQ(firstError(r), "Error");
        EXPECT_NE(r.errors.front().detail.find(file + " can't be loaded: "), std::string::npos);
        // No port is opened for either file: the file is checked before the port.
        EXPECT_EQ(port.openCount(), 0);
    }
}

// The display's memory is preset with a Greek image; the saved file must hold exactly that body.
TEST_F(CliOnFirmware, UploadSavesTheDisplaysMemoryAndNothingWhenTheAnswerIsWrong) {
    device::SettingsImage stored = windowDefaults();
    stored.setCharacterSet(device::CharacterSet::Greek);
    sim::FirmwareOptions options;
    options.memory = stored.body();
    start(options);
    const Report r = run(argumentsOf({"upload", path("out.vfd")}, {{"port", "Com 1"}}));
    EXPECT_EQ(r.code, ExitCode::Success);
    EXPECT_EQ(r.text, "Upload O.K!\n");
    EXPECT_EQ(*file::loadSettingsFile(path("out.vfd")).body, stored.body());

    // A reply cut to 5 bytes gives the count in the message: 5 of the 127 expected.
    sim::Faults shortReply;
    shortReply.shortReply = 5;
    sim::Faults badMarker;
    badMarker.badMarker = true;
    const FaultCase cases[] = {
        {"short", shortReply, ExitCode::WrongAnswer,
         "The display answered only 5 of 127 bytes. Nothing was saved."},
        {"bad marker", badMarker, ExitCode::WrongAnswer, "Receive Check bit Error !!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        options.faults = c.faults;
        start(options);
        // A failed upload creates no file under a new name.
        const Report failed = run(argumentsOf({"upload", path("failed.vfd")}, {{"port", "Com 1"}}));
        EXPECT_EQ(failed.code, c.code);
        EXPECT_EQ(firstError(failed), c.message);
        EXPECT_FALSE(std::filesystem::exists(path("failed.vfd")));
        // Nor is a file that was there touched.
        const Report kept = run(argumentsOf({"upload", path("out.vfd")}, {{"port", "Com 1"}}));
        EXPECT_EQ(kept.code, c.code);
        EXPECT_EQ(*file::loadSettingsFile(path("out.vfd")).body, stored.body());
    }
}

// With only the serial number set, identify answers with the responder's own PID.
TEST_F(CliOnFirmware, IdentifyAndSerialPrintWhatTheDisplayAnswered) {
    sim::FirmwareOptions options;
    options.serial = "12345678";
    start(options);
    EXPECT_EQ(run(argumentsOf({"identify"}, {{"port", "Com 1"}})).text, "PID:3524\n");
    EXPECT_EQ(run(argumentsOf({"serial"}, {{"port", "Com 1"}})).text, "12345678\n");

    // A PID holding an unprintable byte is printed with that byte escaped as "\x01" and refused as
    // WrongAnswer.
    options.pid = "PID:35\x01Z";
    start(options);
    const Report wrong = run(argumentsOf({"identify"}, {{"port", "Com 1"}}));
    EXPECT_EQ(wrong.code, ExitCode::WrongAnswer);
    EXPECT_EQ(wrong.text, "PID:35\\x01Z\n");
    EXPECT_EQ(firstError(wrong), "VFD PID is Error.");

    // The options are reused, so the serial number stays set; with noSerial the display answers
    // nothing, giving NoAnswer and no text.
    options.faults.noSerial = true;
    start(options);
    const Report none = run(argumentsOf({"serial"}, {{"port", "Com 1"}}));
    EXPECT_EQ(none.code, ExitCode::NoAnswer);
    EXPECT_EQ(firstError(none), "NO S/N");
    EXPECT_EQ(none.text, "");
}

// Each case clears what was written before it, so writtenData holds only that run's bytes; the
// emulation and character set names are given in different letter cases and all are accepted.
TEST_F(CliOnFirmware, TextSendsTheLinesInTheEmulationsCommandsAndTheDisplaysCharacters) {
    start();
    struct Case {
        const char* emulation;
        const char* charset;
        std::vector<std::string> lines;
        Bytes sent;
    };
    const Case cases[] = {
        {"epson", "USA/Eurpope", {"AB"}, {0x1B, 0x40, 'A', 'B'}},
        {"epson", "GERMANY", {"Ä", "ß"}, {0x1B, 0x40, 0x5B, 0x1F, 0x24, 1, 2, 0x7E}},
        {"cd5220",
         "RUSSIA",
         {"Да", "x"},
         {0x1B, 0x40, 0x1B, 0x51, 0x41, 0x84, 0xA0, 0x0D, 0x1B, 0x51, 0x42, 'x', 0x0D}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.emulation + std::string(" ") + c.charset);
        port.clearWritten();
        std::vector<std::string> words = {"text"};
        words.insert(words.end(), c.lines.begin(), c.lines.end());
        const Report r = run(argumentsOf(
            words, {{"port", "Com 1"}, {"emulation", c.emulation}, {"charset", c.charset}}));
        EXPECT_EQ(r.code, ExitCode::Success);
        EXPECT_EQ(port.writtenData(), c.sent);
    }

    // Both are refused before any exchange: a character refused under GERMANY, and a line of 21
    // characters, one more than a row of 20 holds.
    for (const char* refused : {"[", "twenty-one characters"}) {
        const Report r =
            run(argumentsOf({"text", refused}, {{"port", "Com 1"}, {"charset", "GERMANY"}}));
        EXPECT_EQ(r.code, ExitCode::Usage) << refused;
    }
}

// Without --emulation the display is asked what it holds, and each emulation gets its own
// commands: two lines land on two rows, one line leaves the lower row empty, and the text is
// written in the display's own character set.
TEST_F(CliOnFirmware, TextAsksTheDisplayFirstAndLandsOnBothRowsInEveryEmulation) {
    // Exactly 20 characters, so it fills a row with no padding.
    const std::string full = "TWENTY CHARACTERS OK";
    // Every emulation position from 0 to kEmulationCount - 1 is held in the display's memory
    // together with the Germany set.
    for (int e = 0; e < device::kEmulationCount; ++e) {
        const auto emulation = device::emulationOf(static_cast<std::uint8_t>(e));
        SCOPED_TRACE(std::string(device::shortName(emulation)));
        device::SettingsImage held = windowDefaults();
        held.setEmulation(emulation);
        held.setCharacterSet(device::CharacterSet::Germany);
        sim::FirmwareOptions options;
        options.memory = held.body();
        start(options);

        Report r = run(argumentsOf({"text", "Grüße", full}, {{"port", "Com 1"}}));
        EXPECT_EQ(r.code, ExitCode::Success) << firstError(r);
        // "Grüße" has 5 characters, so its row is completed with 15 blanks.
        EXPECT_EQ(display->firmware().screen().text(0), "Grüße               ");
        EXPECT_EQ(display->firmware().screen().text(1), full);

        // The same responder is used again: one line overwrites the upper row and leaves the lower
        // row as 20 blanks, and the JSON must name the held emulation by its key and say the
        // display was asked.
        r = run(argumentsOf({"text", full}, {{"port", "Com 1"}, {"json", ""}}));
        EXPECT_EQ(r.code, ExitCode::Success) << firstError(r);
        EXPECT_EQ(display->firmware().screen().text(0), full);
        EXPECT_EQ(display->firmware().screen().text(1), std::string(20, ' '));
        const std::string json = r.json.dump();
        EXPECT_NE(json.find("\"key\": \"" + std::string(device::kCommandList.key(e)) + "\""),
                  std::string::npos)
            << json;
        EXPECT_NE(json.find("\"askedTheDisplay\": true"), std::string::npos) << json;
    }
}

// Given --emulation, nothing is asked: the text goes out at once in the emulation given, and the
// character set is the factory one unless --charset names another.
TEST_F(CliOnFirmware, TextWithAnEmulationGivenAsksNothing) {
    // The display is set to answer nothing, so the command can only succeed if it asks nothing.
    sim::FirmwareOptions options;
    options.faults.noReply = true;
    start(options);
    const Report r = run(argumentsOf({"text", "[x]"}, {{"port", "Com 1"}, {"emulation", "epson"}}));
    EXPECT_EQ(r.code, ExitCode::Success) << firstError(r);
    EXPECT_EQ(port.writtenData(), (Bytes{0x1B, 0x40, '[', 'x', ']'}));
}

// The display never answers the query, so only the query's bytes go out and no text follows; the
// error's detail points to --emulation.
TEST_F(CliOnFirmware, TextToADisplayThatDoesNotSayWhatItHoldsSendsNoText) {
    sim::FirmwareOptions options;
    options.faults.noReply = true;
    start(options);
    const Report r = run(argumentsOf({"text", "HELLO"}, {{"port", "Com 1"}}));
    EXPECT_EQ(r.code, ExitCode::NoAnswer);
    EXPECT_EQ(port.writtenData(), (Bytes{0x1B, 0xEE}));
    ASSERT_FALSE(r.errors.empty());
    EXPECT_NE(r.errors.front().detail.find("--emulation"), std::string::npos)
        << r.errors.front().detail;
}

// The name VFD.vfd is refused by make in a subfolder and by upload in the main folder, and the
// upload is refused before any port is opened.
TEST_F(CliOnFirmware, FilesAreWrittenAsSaveWritesThemNameRefusalIncluded) {
    start();
    std::filesystem::create_directory(path("sub"));
    const Report refused = run(argumentsOf({"make"}, {{"output", path("sub/VFD.vfd")}}));
    EXPECT_EQ(refused.code, ExitCode::BadFile);
    EXPECT_EQ(firstError(refused), "VFD.vfd can't be saved");
    EXPECT_EQ(run(argumentsOf({"upload", path("VFD.vfd")}, {{"port", "Com 1"}})).code,
              ExitCode::BadFile);
    EXPECT_EQ(port.openCount(), 0);

    // A longer file keeps its bytes after the 126th, as Save keeps them.
    std::ofstream(path("long.vfd"), std::ios::binary) << std::string(130, 'x');
    ASSERT_EQ(run(argumentsOf({"make"}, {{"output", path("long.vfd")}})).code, ExitCode::Success);
    std::ifstream in(path("long.vfd"), std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(written.size(), 130U);
    EXPECT_EQ(written.substr(126), "xxxx");
    EXPECT_EQ(static_cast<std::uint8_t>(written[5]), 1);  // "EPSON (Default)"
    // The refused save left nothing behind.
    EXPECT_FALSE(std::filesystem::exists(path("sub/VFD.vfd")));
}

// A busy port gives PortFailed, and the message names the port, the reason and the device it was
// resolved to.
TEST_F(CliOnFirmware, APortThatCannotBeOpenedIsNamedWithItsReason) {
    start();
    port.setOpenResult(link::PortError::Busy);
    const Report r = run(argumentsOf({"identify"}, {{"port", "Com 1"}}));
    EXPECT_EQ(r.code, ExitCode::PortFailed);
    EXPECT_EQ(firstError(r), "Com 1 can't be opened: another program is using it (/ports/COM1).");
}

// A silent display makes identify end in NoAnswer; the single JSON object carries the command,
// exit code 4, the outcome's key, a null identity and the errors as objects with their messages.
TEST_F(CliOnFirmware, TheJsonOutputIsOneObjectWithTheOutcome) {
    sim::FirmwareOptions options;
    options.faults.noReply = true;
    start(options);
    Arguments a = argumentsOf({"identify"}, {{"port", "Com 1"}, {"json", ""}});
    const std::string out = run(a).json.dump();
    QJsonParseError error{};
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << out;
    EXPECT_EQ(o["command"].toString(), "identify");
    EXPECT_EQ(o["exitCode"].toInt(), 4);
    EXPECT_EQ(o["outcome"].toString(), "no-answer");
    EXPECT_TRUE(o["identity"].isNull());
    EXPECT_EQ(o["errors"].toArray().at(0).toObject()["message"].toString(), "VFD PID is Error.");
}

// The lookup says only three devices exist, and system facts come only for device 33, so only that
// row gets the product and serial columns.
TEST(CliPorts, ListsThePortsThatOpenWithWhatTheSystemKnowsOfThem) {
    FakeClock clock;
    FakePort port{clock};
    const std::vector<std::string> present = {"/ports/COM2", testing::deviceOf(33),
                                              testing::deviceOf(34)};
    Environment env{port, clock,
                    link::PortLookup{"/ports",
                                     [&](const std::string& device) {
                                         return std::find(present.begin(), present.end(), device) !=
                                                present.end();
                                     }},
                    device::Date{}, [](const std::string& device) -> std::optional<PortFacts> {
                        if (device == testing::deviceOf(33)) {
                            return PortFacts{"FT232R USB UART", "FTDI", "A1B2C3"};
                        }
                        return std::nullopt;
                    }};
    Invocation ports;
    ports.command = Command::Ports;
    const Report found = run(ports, env);
    // The device column is as wide as its longest entry.
    std::string usb0 = testing::deviceOf(33);
    // The device column is padded to its widest entry, but never less than 11 characters, the
    // length of "/ports/COM2".
    usb0.resize(std::max({usb0.size(), testing::deviceOf(34).size(), std::size_t{11}}), ' ');
    // A row without facts ends right after its device, with no padding.
    std::string expected = "Com 2   /ports/COM2\nCom 33  ";
    expected += usb0;
    expected += "  FT232R USB UART  A1B2C3\nCom 34  ";
    expected += testing::deviceOf(34);
    expected += '\n';
    EXPECT_EQ(found.text, expected);
    // Nothing is opened that the file system does not have, and everything is closed again.
    EXPECT_EQ(port.openCount(), 3);
    EXPECT_FALSE(port.isOpen());

    // When every open fails the command still succeeds and says that no port could be opened.
    port.setOpenResult(link::PortError::Busy);
    const Report none = run(ports, env);
    EXPECT_EQ(none.code, ExitCode::Success);
    EXPECT_EQ(none.text, "No port could be opened\n");
}

// The defaults must equal, byte for byte, the image a new configuration window saves.
TEST(CliMake, DefaultsAreWhatANewConfigurationWindowSaves) {
    EXPECT_EQ(windowDefaults().bytes(), testing::defaultFilledImage());
}

// Each row names an edit, the image position it must reach and the value expected there; entries
// are taken by their text in any letter case, by number, by JSON key, and in the spellings people
// use.
TEST(CliMake, EditsTakeTheEntriesAsTheWindowShowsThem) {
    struct Case {
        std::string set;
        int index;
        int value;
    };
    const Case cases[] = {
        {"emulation=CD5220", 6, 7},
        {"emulation=epson", 6, 1},
        {"emulation=EPSON (Default)", 6, 1},
        {"charset=GERMANY", 4, 2},
        {"charset=usa/eurpope", 4, 0},
        {"charset=denmark  ii", 4, 10},
        {"charset=13", 4, 13},
        {"speed=19200", 2, 1},
        {"speed=9600,n,8,1", 2, 0},
        {"passthru=without ESC/POS command", 68, 2},
        {"passthru=None (Default)", 68, 0},
        {"standby=5 minutes", 1, 5},
        {"standby=10", 1, 10},
        {"scroll1=off", 3, 1},
        {"scroll2=no", 3, 2},
        // As people spell the entries the lists misspell, and by the keys the JSON gives.
        {"charset=USA/Europe", 4, 0},
        {"charset=LATVIAN", 4, 15},
        {"charset=Lativain", 4, 15},
        {"charset=U.K.", 4, 3},
        {"emulation=Logic Control", 6, 9},
        {"emulation=utc-s", 6, 2},
        {"passthru=with-esc-pos", 68, 1},
        {"standby=10-minutes", 1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        device::SettingsImage image = windowDefaults();
        Edits edits;
        edits.sets = {c.set};
        ASSERT_EQ(applyEdits(image, edits), "");
        EXPECT_EQ(image.at(c.index), c.value);
    }
}

// The message is encoded in the character set this same edit list chooses, not the default one.
TEST(CliMake, MessagesAreTypedInTheCharacterSetTheFileEndsUpWith) {
    device::SettingsImage image = windowDefaults();
    Edits edits;
    edits.sets = {"charset=GERMANY", "scroll1=off", "scroll2=off"};
    edits.message1 = "Grüße";
    edits.message2Hex = "41 4";
    // Odd hexadecimal digits are refused; the second attempt runs on the same image, which the
    // refused edit left unchanged.
    EXPECT_NE(applyEdits(image, edits), "") << "odd hexadecimal digits";
    edits.message2Hex = "41 42";
    edits.characters = {"2:41:7E0909097E"};
    ASSERT_EQ(applyEdits(image, edits), "");
    // Message 1 sits at positions 7 to 26, its 20 bytes filled up with zeros after the 5
    // characters.
    const Bytes message1(image.bytes().begin() + 7, image.bytes().begin() + 27);
    EXPECT_EQ(message1,
              (Bytes{'G', 'r', 0x7D, 0x7E, 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(image.at(27), 0x41);
    EXPECT_EQ(image.at(29), 0);
    // scroll1 off gives 1 and scroll2 off gives 2, as in the edit table, so both off give 3.
    EXPECT_EQ(image.at(3), 3);
    // User Defined Character 2 with code 41 and its five column bytes lands with the code at 75
    // and the last column at 80.
    EXPECT_EQ(image.at(75), 0x41);
    EXPECT_EQ(image.at(80), 0x7E);
}

TEST(CliMake, AValueTheWindowWouldNotTakeIsRefusedAndChangesNothing) {
    // The rows are built by a lambda that fills a fresh Edits for each refusal and pairs it with
    // the error fragment expected.
    const std::vector<std::pair<Edits, const char*>> cases = [] {
        std::vector<std::pair<Edits, const char*>> rows;
        auto row = [&](auto fill, const char* error) {
            Edits e;
            fill(e);
            rows.emplace_back(e, error);
        };
        row([](Edits& e) { e.sets = {"emulation=VT100"}; }, "is not an entry of \"Command Mode\"");
        row([](Edits& e) { e.sets = {"speed=38400"}; }, "is not an entry of \"BaudRate Select\"");
        row([](Edits& e) { e.sets = {"standby=11"}; }, "is not an entry of");
        row([](Edits& e) { e.sets = {"colour=red"}; }, "there is no setting \"colour\"");
        row([](Edits& e) { e.sets = {"scroll1=maybe"}; }, "takes on or off");
        row([](Edits& e) { e.message1 = "twenty-one characters"; }, "holds 20 characters");
        row([](Edits& e) { e.message2 = "€"; }, "is not in the display's character set");
        row([](Edits& e) { e.characters = {"10:41"}; }, "numbered 1 to 9");
        row([](Edits& e) { e.characters = {"1:7F"}; }, "0x20~0x7E");
        row([](Edits& e) { e.characters = {"1:41:80"}; }, "five bytes");
        row([](Edits& e) { e.characters = {"1:41:8000000000"}; }, "at most 7F");
        return rows;
    }();
    // Every refusal must name its reason and leave the whole image equal to the defaults.
    for (const auto& [edits, error] : cases) {
        SCOPED_TRACE(error);
        device::SettingsImage image = windowDefaults();
        const std::string got = applyEdits(image, edits);
        EXPECT_NE(got.find(error), std::string::npos) << got;
        EXPECT_EQ(image, windowDefaults());
    }
}

// Passthru 7 lies outside its list, so the text shows the number and the list's name instead of an
// entry.
TEST(CliShow, NamesEverySettingByItsListAndDrawsTheCharacters) {
    device::SettingsImage image = windowDefaults();
    image.setCharacterSet(device::CharacterSet::Germany);
    image.set(device::image_index::kPassthru, 7);
    image.set(device::image_index::kMessage1, 0x5B);
    image.set(device::udcRecordStart(3), 0x41);
    image.set(device::udcRecordStart(3) + 1, 0x41);  // rows 0 and 6 of the first column
    const std::string text = settingsText(image, "x.vfd");
    for (const char* line :
         {"Character Type                 GERMANY\n",
          "Command Mode                   EPSON (Default)\n",
          "BaudRate Select                9600,n,8,1 (Default)\n",
          "Passthru Mode                  7 (not in the list \"Passthru\")\n",
          "Time To enter Stand-by Status  No Stand-by Status (Default)\n",
          "  Text    |Ä** VFD DISPLAY  ***|\n", "User Defined Character 3  code 41 (\"A\")\n",
          "  #....\n  .....\n", "User Defined Character 1, 2, 4, 5, 6, 7, 8, 9: empty\n",
          "(On the display every code 41 (\"A\") shows User Defined Character 3.)\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    }

    // In JSON each setting carries its caption, entry, key and position; an out-of-list passthru
    // gets a null entry and a null key.
    const std::string out = settingsJson(image).dump();
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    const QJsonObject charset = o["settings"].toObject()["charset"].toObject();
    EXPECT_EQ(charset["caption"].toString(), "Character Type");
    EXPECT_EQ(charset["entry"].toString(), "GERMANY");
    EXPECT_EQ(charset["key"].toString(), "germany");
    EXPECT_EQ(charset["position"].toInt(), 2);
    EXPECT_TRUE(o["settings"].toObject()["passthru"].toObject()["entry"].isNull());
    EXPECT_TRUE(o["settings"].toObject()["passthru"].toObject()["key"].isNull());
    EXPECT_EQ(o["characterSetKey"].toString(), "germany");
    const QJsonObject message1 = o["messages"].toArray().at(0).toObject();
    EXPECT_EQ(message1["text"].toString(), QString::fromUtf8("Ä** VFD DISPLAY  ***"));
    EXPECT_TRUE(message1["scroll"].toBool());
    EXPECT_EQ(o["characters"].toArray().at(2).toObject()["dots"].toArray().at(6).toString(),
              "#....");
}

// Every list value comes as a plain key beside the entry the window shows; a difference comes
// as the same structured values on each side, not as text made for people.
TEST(CliJson, ListValuesAreKeysBesideTheirEntriesAndDifferencesAreStructured) {
    // The second image differs in exactly five fields: charset, passthru, scroll1, message1 and
    // user defined character 2.
    device::SettingsImage first = windowDefaults();
    device::SettingsImage second = windowDefaults();
    second.setCharacterSet(device::CharacterSet::Latvian);
    second.set(device::image_index::kPassthru, 1);
    second.set(device::image_index::kMessage1, 'X');
    second.setScrollFlags(device::ScrollFlags::of(false, true));
    second.set(device::udcRecordStart(2), 0x41);

    const QJsonObject settings =
        QJsonDocument::fromJson(QByteArray::fromStdString(settingsJson(first).dump()))
            .object()["settings"]
            .toObject();
    const QJsonObject passthru = settings["passthru"].toObject();
    EXPECT_EQ(passthru["entry"].toString(), "None     (Default)");
    EXPECT_EQ(passthru["key"].toString(), "none");
    for (const char* key : {"charset", "emulation", "speed", "passthru", "standby"}) {
        EXPECT_FALSE(settings[key].toObject()["key"].toString().isEmpty()) << key;
    }

    // The differences are put into JSON by hand as key, first and second, to check that each side
    // is a structured value.
    Json list = Json::array();
    for (const FieldDifference& d : differences(first, second)) {
        Json entry = Json::object();
        entry.set("key", d.key).set("first", d.firstValue).set("second", d.secondValue);
        list.push(std::move(entry));
    }
    const QJsonArray found =
        QJsonDocument::fromJson(QByteArray::fromStdString(list.dump())).array();
    // Indexed by key so the order of the differences does not matter; the count of five then
    // proves no other field was reported.
    std::map<QString, std::pair<QJsonObject, QJsonObject>> byKey;
    for (const auto& value : found) {
        const QJsonObject o = value.toObject();
        byKey[o["key"].toString()] = {o["first"].toObject(), o["second"].toObject()};
    }
    ASSERT_EQ(byKey.size(), 5U) << list.dump();
    EXPECT_EQ(byKey["charset"].first["key"].toString(), "usa-europe");
    EXPECT_EQ(byKey["charset"].second["key"].toString(), "latvian");
    // The key is the plain "latvian" while the entry stays as the window's list spells it.
    EXPECT_EQ(byKey["charset"].second["entry"].toString(), "LATIVAIN");
    EXPECT_EQ(byKey["passthru"].second["key"].toString(), "with-esc-pos");
    EXPECT_TRUE(byKey["scroll1"].first["scroll"].toBool());
    EXPECT_FALSE(byKey["scroll1"].second["scroll"].toBool());
    EXPECT_EQ(byKey["message1"].second["text"].toString(), "X** VFD DISPLAY  ***");
    EXPECT_EQ(byKey["udc2"].second["code"].toInt(), 0x41);
    EXPECT_EQ(byKey["udc2"].second["columns"].toArray().size(), 5);
}

// Every code from 0x20 to 0xFF of every set is decoded, encoded again and decoded once more; the
// texts are compared rather than the codes, because a character a set holds twice comes back under
// its first code.
TEST(CliDisplayText, EveryCodeOfASetComesBackAsTheSameCode) {
    for (int set = 0; set < device::kCharacterSetCount; ++set) {
        for (int code = 0x20; code <= 0xFF; ++code) {
            const Bytes one = {static_cast<std::uint8_t>(code)};
            const std::string shown = displayedText(one, set);
            if (shown == "\xEF\xBF\xBD") {
                continue;  // a code the set leaves unassigned
            }
            const EncodedText back = encodeForDisplay(shown, set);
            ASSERT_EQ(back.error, "") << "set " << set << " code " << code;
            // A character some sets have twice comes back as its first code.
            EXPECT_EQ(displayedText(back.codes, set), shown);
        }
    }
}

}  // namespace
}  // namespace vfd::cli
