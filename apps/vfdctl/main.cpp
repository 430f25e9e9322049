// SPDX-License-Identifier: GPL-3.0-or-later
// vfdctl: the display's exchanges and its settings files from a shell or a script. Qt Core and
// Qt Serial Port only: no window, no display server.
#include <QCoreApplication>
#include <QDate>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/settings_view.h"
#include "link/port_names.h"
#include "link/qt/adapter_facts.h"
#include "link/qt/network_port.h"
#include "link/qt/qt_clock.h"
#include "link/trace.h"
#include "ui/program_options.h"

namespace {

using vfd::cli::Arguments;
using vfd::cli::Report;

// Standard output that could not be written: a reader that went away (`| head -c0`). The batch
// goes on regardless, and the exit status says so at the end.
bool outputLost = false;

void write(std::FILE* stream, const std::string& text) {
    if (text.empty()) {
        return;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (!written || std::fflush(stream) != 0) {
        if (stream == stdout) {
            outputLost = true;
        }
        std::clearerr(stream);
    }
}

// A file name as the bytes given on the command line: a name that is not UTF-8 (an old
// Latin-1 file, say) must still be found. Qt hands the arguments over decoded, and a byte it
// cannot decode is lost, so the decoded text is matched back to the bytes it came from.
class RawArguments {
public:
    RawArguments(int argc, char** argv) {
        for (int i = 1; i < argc; ++i) {
            const std::string raw = argv[i];
            add(raw);
            // --output=FILE and the like: the value after the first '='.
            if (raw.starts_with("--")) {
                if (const auto eq = raw.find('='); eq != std::string::npos) {
                    add(raw.substr(eq + 1));
                }
            }
        }
    }
    std::string bytesOf(const QString& decoded) const {
        for (const auto& [text, raw] : known_) {
            if (text == decoded) {
                return raw;
            }
        }
        return decoded.toStdString();
    }

private:
    void add(const std::string& raw) {
        known_.emplace_back(QString::fromLocal8Bit(raw.data(), static_cast<qsizetype>(raw.size())),
                            raw);
    }
    std::vector<std::pair<QString, std::string>> known_;
};

std::string toStd(const QString& text) {
    return text.toStdString();
}

// Every option vfdctl takes, one row each: --help and the check of the command line are made
// from this table; which command takes which option, cli::checkArguments says.
constexpr vfd::ui::Option kOptions[] = {
    {"json", {}, "Print one JSON object instead of text."},
    {"verify", {}, "download: read each display back after its download and compare."},
    {"port", "PORT",
     "The display's port: \"Com n\", a device path, or a network port rfc2217://HOST:PORT or "
     "socket://HOST:PORT (download: repeat it for several displays)."},
    {"line", "PARAMETERS",
     "Line parameters speed,parity,data bits,stop bits (default 9600,n,8,1)."},
    {"emulation", "NAME",
     "text: the display's command set, an entry of \"Command Mode\" such as epson or cd5220 "
     "(default: the one the display holds, read from it first)."},
    {"charset", "SET",
     "text: the display's character set, an entry of \"Character Type\" (default: the one the "
     "display holds, read from it first; with --emulation, USA/Europe)."},
    {"from", "FILE",
     "make: start from this settings file instead of the configuration window's defaults."},
    {"set", "KEY=VALUE", "make: set a list or a scroll box (repeatable)."},
    {"message1", "TEXT", "make: welcome message 1 as text, at most 20 characters."},
    {"message2", "TEXT", "make: welcome message 2 as text, at most 40 characters."},
    {"message1-hex", "HEX", "make: welcome message 1 as hexadecimal bytes (\"2A 2A 20\")."},
    {"message2-hex", "HEX", "make: welcome message 2 as hexadecimal bytes."},
    {"udc", "N:CODE:COLUMNS",
     "make: user-defined character N (1 to 9): its code and five dot columns in hexadecimal, "
     "bit 0 the top row, e.g. 1:41:7E0909097E (repeatable)."},
    {"trace", "FILE",
     "Write every exchange on the port to FILE: time stamps and the bytes each way in "
     "hexadecimal."},
    {"output", "FILE", "make: the settings file to write.", 'o'},
};

constexpr vfd::ui::ProgramFacts kFacts{
    "vfdctl",
    "Downloads, reads back, identifies and decodes two-line VFD customer displays and their "
    ".vfd settings files, without a window.",
    VFD_VERSION,
    kOptions,
    "command [arguments]",
    false};

std::string extraHelp() {
    std::string keys;
    for (const auto& s : vfd::cli::kListSettings) {
        std::string values;
        for (int i = 0; i < s.list->size(); ++i) {
            values += std::string(i == 0 ? "" : ", ") + std::string(s.list->key(i));
        }
        keys += "  " + std::string(s.key) + std::string(12 - s.key.size(), ' ') + "\"" +
                std::string(s.list->caption) + "\"\n" + vfd::ui::wrapText(values, 14);
    }
    for (const auto& m : vfd::cli::kMessageFields) {
        keys += "  " + std::string(m.scrollKey) + std::string(12 - m.scrollKey.size(), ' ') + "\"" +
                std::string(m.caption) + "\" Scroll: on or off\n";
    }
    return "\nCommands:\n" + vfd::cli::commandsHelp() +
           "\nPORT is \"Com n\" (1 to 255), a device path such as /dev/ttyUSB0, or a serial port "
           "on\n"
           "the network: rfc2217://HOST:PORT (RFC 2217, the line parameters sent along) or\n"
           "socket://HOST:PORT (raw TCP, the server's own line parameters).\n"
           "\n" +
           vfd::ui::wrapText(
               "Keys of make --set, and the values they take. A value is an entry of the list as "
               "the configuration window shows it, or its key as listed here and given by "
               "--json; case does not matter, \"(Default)\" may be left out, and the usual "
               "spellings are taken too (USA/Europe for \"USA/Eurpope\", LATVIAN for "
               "\"LATIVAIN\"). --emulation and --charset take the same values.") +
           keys + "\nExit status:\n" + vfd::cli::exitCodeTable() +
           "\nOn failure the tools' own message, and beneath it what was seen, go to standard "
           "error.\n";
}

int finish(const Report& report, bool json) {
    if (json || !report.told) {
        write(stdout, json ? report.json.dump() : report.text);
        write(stderr, vfd::cli::errorText(report));
    }
    if (outputLost && report.code == vfd::cli::ExitCode::Success) {
        return vfd::cli::toInt(vfd::cli::ExitCode::OutputLost);
    }
    return vfd::cli::toInt(report.code);
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef SIGPIPE
    // A reader that goes away must not end a batch halfway: the write fails instead, and every
    // display is still done.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const RawArguments raw(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vfdctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VFD_VERSION));

    std::vector<std::string> words;
    for (const QString& word : QCoreApplication::arguments().mid(1)) {
        words.push_back(toStd(word));
    }
    const vfd::ui::CommandLine line = vfd::ui::readCommandLine(words, kFacts);
    const std::string usage =
        vfd::ui::usageText(kFacts) + "vfdctl --help lists the commands and what each option does.";
    switch (line.answer) {
        case vfd::ui::CommandLine::Answer::Help:
            write(stdout, vfd::ui::helpText(kFacts) + extraHelp());
            return 0;
        case vfd::ui::CommandLine::Answer::Version:
            write(stdout, "vfdctl " VFD_VERSION "\n");
            return 0;
        case vfd::ui::CommandLine::Answer::Refuse:
            return finish(vfd::cli::usageReport(line.problem, usage),
                          std::find(words.begin(), words.end(), "--json") != words.end());
        case vfd::ui::CommandLine::Answer::Run:
            break;
    }

    Arguments arguments;
    const auto bytes = [&raw](const std::string& word) {
        return raw.bytesOf(QString::fromStdString(word));
    };
    std::transform(line.arguments.begin(), line.arguments.end(),
                   std::back_inserter(arguments.positional), bytes);
    for (const auto& given : line.options) {
        if (std::find(arguments.given.begin(), arguments.given.end(), given.first) ==
            arguments.given.end()) {
            arguments.given.push_back(given.first);
        }
    }
    arguments.ports = line.values("port");
    arguments.line = line.value("line");
    arguments.emulation = line.value("emulation");
    arguments.charset = line.value("charset");
    for (auto [name, file] :
         {std::pair{"from", &arguments.from}, std::pair{"output", &arguments.output}}) {
        if (const auto value = line.value(name)) {
            *file = bytes(*value);
        }
    }
    arguments.json = line.has("json");
    arguments.verify = line.has("verify");
    arguments.edits.sets = line.values("set");
    arguments.edits.message1 = line.value("message1");
    arguments.edits.message2 = line.value("message2");
    arguments.edits.message1Hex = line.value("message1-hex");
    arguments.edits.message2Hex = line.value("message2-hex");
    arguments.edits.characters = line.values("udc");

    const auto checked = vfd::cli::checkArguments(arguments);
    if (!checked.invocation) {
        return finish(
            vfd::cli::usageReport(checked.error, checked.usage.empty() ? usage : checked.usage),
            arguments.json);
    }

    std::unique_ptr<vfd::link::TraceLog> traceLog;
    if (const auto trace = line.value("trace")) {
        std::string why;
        const std::string path = bytes(*trace);
        traceLog = vfd::link::TraceLog::open(path, why);
        if (!traceLog) {
            return finish(vfd::cli::usageReport("cannot write the trace " + path + ": " + why),
                          arguments.json);
        }
    }
    vfd::link::ToolPort toolPort;
    std::optional<vfd::link::TracingPort> tracingPort;
    if (traceLog) {
        tracingPort.emplace(toolPort, *traceLog);
    }
    vfd::link::Port& serialPort =
        tracingPort ? static_cast<vfd::link::Port&>(*tracingPort) : toolPort;
    vfd::link::QtClock clock;
    // Qt learns that the other end hung up (an adapter pulled out, a display switched off) only
    // in its event loop; without it a dead line would look like a silent display. The waits run
    // the loop in short slices, as they do for a window.
    clock.setWindowHooks([] { QCoreApplication::processEvents(); }, {});
    const QDate today = QDate::currentDate();
    vfd::cli::Environment environment{serialPort,
                                      clock,
                                      vfd::link::systemPortLookup(),
                                      {today.year(), today.month(), today.day()},
                                      vfd::link::rememberedSystemAdapterFacts()};
    if (!arguments.json) {
        environment.progress = [](const std::string& out, const std::string& err) {
            write(stdout, out);
            write(stderr, err);
        };
    }
    return finish(vfd::cli::run(*checked.invocation, environment), arguments.json);
}
