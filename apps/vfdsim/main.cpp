// SPDX-License-Identifier: GPL-3.0-or-later
// vfdsim: a two-line customer display on a pseudo-terminal or on the network, for trying the
// tools (and point-of-sale programs) without hardware and for the end-to-end tests.

#ifdef _WIN32
#include <io.h>
#include <thread>
#else
#include <unistd.h>
#include <QSocketNotifier>
#endif
#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/option_lists.h"
#include "link/port_names.h"
#include "link/trace.h"
#include "sim/fault_switches.h"
#include "sim/network_host.h"
#ifndef _WIN32
#include "sim/pty_host.h"
#include "sim/quit_signals.h"
#endif
#include "sim/terminal_view.h"
#include "sim/vfd_view.h"
#include "ui/program_options.h"

namespace {

using namespace vfd::sim;

// Exit status 2 is for a command line that cannot be run. Status 1 is for a port or listener that
// could not be opened.
constexpr int kExitUsage = 2;
constexpr int kExitNoPort = 1;

// Ends the whole process at once. This works before and after the application object exists, and
// [[noreturn]] lets callers go on as if the value were good.
[[noreturn]] void usageError(const QString& message) {
    std::cerr << "vfdsim: " << message.toStdString() << '\n';
    std::exit(kExitUsage);
}

// Returns nothing when the option is absent. A value that is not a whole number, or lies outside
// lowest..highest, ends the run with status 2. For example "--port abc" fails toInt and exits. It
// is marked [[maybe_unused]] because only the pseudo-terminal branch calls it.
[[maybe_unused]] std::optional<int> number(const QCommandLineParser& parser, const QString& name,
                                           int lowest, int highest) {
    if (!parser.isSet(name)) {
        return std::nullopt;
    }
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < lowest || value > highest) {
        usageError(
            QStringLiteral("--%1 needs a number from %2 to %3").arg(name).arg(lowest).arg(highest));
    }
    return value;
}

// Each character becomes one byte. Characters outside Latin-1 come out as '?', as toLatin1 does.
std::string singleByteText(const QString& text) {
    return text.toLatin1().toStdString();
}

// This decides whether the headless view may treat standard output as a terminal, rather than a
// pipe or a file.
bool stdoutIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) == 1;
#endif
}

QString faultsNote(const Faults& faults) {
    return QStringLiteral("faults: %1").arg(QString::fromStdString(faultsText(faults)));
}

// Fault switches typed on standard input, one a line, while the display runs headless: a pipe
// from a test or a person at the terminal switches them without a restart.
class SwitchReader : public QObject {
public:
    // apply_ runs once for every complete line, always on the thread of the event loop.
    SwitchReader(std::function<void(const std::string&)> apply, QObject* parent)
        : QObject(parent), apply_(std::move(apply)) {
#ifdef _WIN32
        // Windows has no notifier for a console or a pipe: a thread reads the lines and hands
        // each one to the event loop.
        std::thread([this] {
            // The line is captured by value in the queued lambda, so each call keeps its own copy
            // while the thread reads the next one.
            std::string line;
            while (std::getline(std::cin, line)) {
                QMetaObject::invokeMethod(
                    this, [this, line] { apply_(line); }, Qt::QueuedConnection);
            }
        }).detach();
#else
        // Started in the background of a shell, a read from its terminal would stop the display
        // (SIGTTIN); ignored, the read fails instead and the display goes on without switches.
        if (isatty(STDIN_FILENO) == 1) {
            // Ignoring SIGTTIN only matters when stdin is a terminal. A pipe never raises it.
            std::signal(SIGTTIN, SIG_IGN);
        }
        // The notifier is parented to the reader, so it goes away with it.
        notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { readSome(); });
#endif
    }

private:
#ifndef _WIN32
    // Reads at most 512 bytes at a time and keeps any unfinished line in pending_ until a later
    // read brings its newline.
    void readSome() {
        char chunk[512];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // At end of input the descriptor stays readable. Without disabling it, the notifier would
        // fire again and again for reads that return 0.
        if (n <= 0) {
            // The end of the input (or a terminal gone): nothing more will come.
            notifier_->setEnabled(false);
            return;
        }
        pending_.append(chunk, static_cast<std::size_t>(n));
        // Every complete line is cut off and applied in order. For example, pending
        // "--clear\n--ha" applies "--clear" and keeps "--ha" for the next chunk.
        for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            apply_(line);
        }
        // A line longer than any switch is nobody's switch.
        if (pending_.size() > 4096) {
            pending_.clear();
        }
    }
    // Owned through the QObject parent, and set only in the constructor.
    QSocketNotifier* notifier_ = nullptr;
    // The bytes read so far that do not yet end in a newline.
    std::string pending_;
#endif
    // The callback that receives each switch line, shared by both platform branches.
    std::function<void(const std::string&)> apply_;
};

// Names the state file only when writing it failed. The stored settings then hold for this run
// alone.
QString storedNote(StoreOutcome outcome, const FirmwareOptions& options) {
    if (outcome == StoreOutcome::FileFailed) {
        return QStringLiteral(
                   "stored settings, effective at the next restart (for this run only: %1 could "
                   "not be written)")
            .arg(QString::fromStdString(options.stateFile.string()));
    }
    return QStringLiteral("stored settings, effective at the next restart");
}

// The emulation name comes as a pointer and a length, so it is decoded with an explicit size
// rather than as a null-terminated string.
QString runningNote(const Firmware& firmware) {
    return QStringLiteral("%1 emulation, %2 baud")
        .arg(QString::fromUtf8(
            vfd::device::shortName(firmware.emulation()).data(),
            static_cast<qsizetype>(vfd::device::shortName(firmware.emulation()).size())))
        .arg(firmware.lineSpeed());
}

}  // namespace

int main(int argc, char** argv) {
    // Read straight from argv, before any Qt object exists, because it decides which application
    // class to create and whether Qt's window options count.
    const bool headless = vfd::ui::hasFlag(argc, argv, "headless");
    QCoreApplication::setApplicationName(QStringLiteral("vfdsim"));
    // The application name is set first, so the AppDataLocation path includes it.
    const QString defaultState = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                 QStringLiteral("/display.vfd");
    // The help text of --state shows the actual default path of this computer.
    const std::string stateHelp =
        "Keep the display's stored settings in FILE (default " + defaultState.toStdString() + ").";
    // Every option vfdsim takes, one row each: --help, the check of the command line and the
    // parser below are all made from this table.
    std::vector<vfd::ui::Option> table = {
        {"port", "N", "Take port number N (default: the first free)."},
        {"listen", "[HOST:]PORT",
         "Listen for one client at a time on TCP, raw bytes, instead of a pseudo-terminal; on "
         "127.0.0.1 unless a HOST is given."},
        {"rfc2217", "[HOST:]PORT",
         "The same, speaking RFC 2217: the client's line settings are the tool's end of the "
         "line."},
        {"trace", "FILE", "Write every exchange on the line to FILE, bytes in hexadecimal."},
        {"state", "FILE", stateHelp},
        {"headless",
         {},
         "No window; show the display on stdout and take fault switches on stdin, one a line "
         "(--clear takes them all back)."},
        {"serial", "TEXT", "Serial number to answer (default VD000001)."},
        {"serial-hex", "HEX",
         "Serial number to answer as hex bytes, control bytes and 00 included."},
        {"pid", "TEXT", "Product identity to answer (default PID:3524)."},
        {"date", "YYYY-MM-DD",
         "The display's own date for the download check (default: agree with the tool)."},
    };
    // The fault switches are the same words the running display takes on its input and in its
    // menu; their table lives with the code that reads them.
    for (const auto& f : faultSwitches()) {
        // Appending the fault switches makes --help and the command-line check accept them like
        // any other option.
        table.push_back({f.name, f.value, f.help});
    }
    // Headless there is no window, and Qt's window options are no options of this run.
    if (const auto done = vfd::ui::answerCommandLine(
            argc, argv,
            {"vfdsim",
             "A two-line VFD customer display on a pseudo-terminal, linked as COMn in the port "
             "folder, or listening on the network (raw TCP or RFC 2217).",
             VFD_VERSION,
             table,
             {},
             !headless})) {
        // Help, version or a refused command line ends the run here with the status given.
        return *done;
    }
    // Without a window there is no need for a display server.
    std::unique_ptr<QCoreApplication> app;
    // Headless runs use a QCoreApplication, so no GUI platform is loaded.
    if (headless) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = std::make_unique<QApplication>(argc, argv);
    }

    QCommandLineParser parser;
    for (const vfd::ui::Option& option : table) {
        // Every row becomes a parser option. A row whose value text is empty is a flag without a
        // value.
        parser.addOption({QString::fromUtf8(option.name.data(), std::ssize(option.name)),
                          QString::fromUtf8(option.help.data(), std::ssize(option.help)),
                          QString::fromUtf8(option.value.data(), std::ssize(option.value))});
    }
    // The command line was checked against the table above; what QApplication did not take
    // out of it (-geometry on a platform other than X11) is Qt's and left alone.
    parser.parse(QCoreApplication::arguments());

    FirmwareOptions options;
    if (parser.isSet(QStringLiteral("serial"))) {
        options.serial = singleByteText(parser.value(QStringLiteral("serial")));
    }
    if (parser.isSet(QStringLiteral("serial-hex"))) {
        // Spaces are removed first. fromHex skips characters that are not hex digits, so comparing
        // the bytes back to the text catches them. For example, "56 44 0D" becomes "56440D", gives
        // 3 bytes and round-trips equal, while "5G44" does not. When both options are given, this
        // value replaces the one from --serial.
        const QString hex = parser.value(QStringLiteral("serial-hex")).remove(QLatin1Char(' '));
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        if (hex.isEmpty() || hex.size() % 2 != 0 ||
            bytes.toHex().compare(hex.toLatin1(), Qt::CaseInsensitive) != 0) {
            usageError(QStringLiteral("--serial-hex takes pairs of hex digits, e.g. 5644000D1B"));
        }
        options.serial = bytes.toStdString();
    }
    if (parser.isSet(QStringLiteral("pid"))) {
        options.pid = singleByteText(parser.value(QStringLiteral("pid")));
    }
    if (parser.isSet(QStringLiteral("date"))) {
        // Only the ISO form is accepted. A date that does not exist, such as 2026-02-30, is not
        // valid and exits with status 2.
        const QDate date = QDate::fromString(parser.value(QStringLiteral("date")), Qt::ISODate);
        if (!date.isValid()) {
            usageError(QStringLiteral("--date needs a date written YYYY-MM-DD"));
        }
        options.clock = vfd::device::Date{date.year(), date.month(), date.day()};
    }
    const QString state = parser.isSet(QStringLiteral("state"))
                              ? parser.value(QStringLiteral("state"))
                              : defaultState;
    // cleanPath removes "." and ".." parts and doubled separators before the path is kept.
    options.stateFile = QDir::cleanPath(state).toStdString();

    // The fault switches read as the running display reads them on its input.
    for (const FaultSwitch& fault : faultSwitches()) {
        const QString name =
            QString::fromUtf8(fault.name.data(), static_cast<qsizetype>(fault.name.size()));
        if (!parser.isSet(name)) {
            continue;
        }
        // The switch is rebuilt as the same "--name value" line that standard input or the menu
        // would give, so the three places share one syntax. Any error exits with status 2.
        std::string line = "--" + name.toStdString();
        if (!fault.value.empty()) {
            line += " " + parser.value(name).toStdString();
        }
        if (const std::string error = applyFaultSwitch(line, options.faults); !error.empty()) {
            usageError(QString::fromStdString(error));
        }
    }

    std::unique_ptr<vfd::link::TraceLog> trace;
    if (parser.isSet(QStringLiteral("trace"))) {
        std::string why;
        const QString path = parser.value(QStringLiteral("trace"));
        // The trace path is passed on in the local 8-bit encoding, the way the command line gave
        // it.
        trace = vfd::link::TraceLog::open(path.toLocal8Bit().toStdString(), why);
        if (!trace) {
            usageError(QStringLiteral("cannot write the trace %1: %2")
                           .arg(path, QString::fromStdString(why)));
        }
    }

    const bool rawListen = parser.isSet(QStringLiteral("listen"));
    const bool rfc2217 = parser.isSet(QStringLiteral("rfc2217"));
    // Both options choose the network host, and only one protocol can be served.
    if (rawListen && rfc2217) {
        usageError(QStringLiteral("give --listen or --rfc2217, not both"));
    }

    // Owns the one host, either network or pseudo-terminal. Everything below reaches it through
    // the DisplayHost reference.
    std::unique_ptr<DisplayHost> hostOwner;
    QString place;   // where the tools reach it, for the first line and the title
    QString device;  // what is behind it, for the window's status line
    QString first;
    if (rawListen || rfc2217) {
        const QString given =
            parser.value(rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("listen"));
        const auto address = parseListenAddress(given.toStdString());
        if (!address) {
            usageError(QStringLiteral("--%1 needs [HOST:]PORT, e.g. 5000 or 127.0.0.1:5000")
                           .arg(QLatin1String(rfc2217 ? "rfc2217" : "listen")));
        }
        auto network = std::make_unique<NetworkHost>(
            options, rfc2217 ? NetworkHost::Protocol::Rfc2217 : NetworkHost::Protocol::Raw);
        // A listener that cannot start ends the run with status 1, before anything is announced.
        if (const ListenStart started = network->start(*address); !started.ok()) {
            std::cerr << "vfdsim: " << started.error << '\n';
            return kExitNoPort;
        }
        const QString where = QString::fromStdString(network->listening());
        // The prefix matches the address forms the tools take for a network port, so the printed
        // text can be passed to them as given.
        place = (rfc2217 ? QStringLiteral("rfc2217://") : QStringLiteral("socket://")) + where;
        device = rfc2217 ? QStringLiteral("RFC 2217") : QStringLiteral("raw TCP");
        first = QStringLiteral("Virtual display listening on %1 (%2; a tool reaches it as %3)")
                    .arg(where, device, place);
        hostOwner = std::move(network);
    } else {
#ifdef _WIN32
        // usageError exits here, so on Windows the code past this branch only ever runs with a
        // network host.
        usageError(QStringLiteral(
            "Windows has no pseudo-terminals: give --listen PORT or --rfc2217 PORT and reach "
            "the display over the network"));
#else
        HostOptions hostOptions;
        // Left empty when --port is absent, in which case the host takes the first free number.
        hostOptions.portNumber =
            number(parser, QStringLiteral("port"), 1, vfd::link::kHighestPortNumber);
        auto pty = std::make_unique<PtyHost>(options);
        const HostStart started = pty->start(hostOptions);
        if (!started.ok()) {
            std::cerr << "vfdsim: " << started.message << '\n';
            return kExitNoPort;
        }
        place = QStringLiteral("COM%1").arg(pty->portNumber());
        device = QString::fromStdString(pty->devicePath());
        first = QStringLiteral("Virtual display on %1 (%2)").arg(place, device);
        // Said at once, so that nobody wonders why it is not on COM1.
        if (const auto& passed = pty->numbersLeftToDevices(); !passed.empty()) {
            QStringList names;
            for (int n : passed) {
                names.append(QStringLiteral("COM%1 (%2)")
                                 .arg(n)
                                 .arg(QString::fromStdString(vfd::link::fixedDeviceName(n))));
            }
            first.append(QStringLiteral("; left to the computer's own port%1: %2")
                             .arg(passed.size() == 1 ? QString() : QStringLiteral("s"),
                                  names.join(QStringLiteral(", "))));
        }
        hostOwner = std::move(pty);
#endif
    }
    DisplayHost& host = *hostOwner;
    host.setTrace(trace.get());
    // A reference into the firmware's options, used later to name the state file in notes.
    const FirmwareOptions& running = host.firmware().options();
#ifndef _WIN32
    // Before the port is announced, so that whoever starts using it can already signal.
    // A headless display restarts on SIGHUP, as daemons reread their configuration; a window
    // has its button and ends with its terminal.
    quitOnTerminationSignals(headless ? std::function<void()>([&host] { host.restart(); })
                                      : std::function<void()>());
#endif

    // The second argument is true only for a headless run writing to a terminal.
    TerminalView terminal(std::cout, headless && stdoutIsTerminal());
    auto note = [&terminal](const QString& text) { terminal.note(text.toStdString()); };
    note(first);
    // Called at start and again after every restart, since each restart loads the state file anew.
    auto noteDamaged = [&] {
        if (host.firmware().loadOutcome() == LoadOutcome::Damaged) {
            note(QStringLiteral("%1 is not a display memory; starting with factory settings")
                     .arg(QString::fromStdString(running.stateFile.string())));
        }
    };
    noteDamaged();
    note(runningNote(host.firmware()));
    // Faults are noted only when they differ from the default, all-off set.
    if (host.firmware().faults() != Faults{}) {
        note(faultsNote(host.firmware().faults()));
    }

    // Stays empty when headless. It is reset after the event loop ends, so the widgets go before
    // main returns.
    std::unique_ptr<QWidget> window;
    // Both labels stay null when headless, and every lambda checks them before use.
    QLabel* status = nullptr;
    QLabel* faultLine = nullptr;
    // One switch, from standard input or the window's menu; what is on afterwards is said.
    auto switchFault = [&](const std::string& line) {
        // A line of only spaces, tabs or carriage returns is ignored without a note.
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            return;
        }
        Faults faults = host.firmware().faults();
        if (const std::string error = applyFaultSwitch(line, faults); !error.empty()) {
            note(QStringLiteral("not switched: ") + QString::fromStdString(error));
            return;
        }
        host.setFaults(faults);
        note(faultsNote(faults));
        if (faultLine != nullptr) {
            faultLine->setText(
                QStringLiteral("Faults on: %1").arg(QString::fromStdString(faultsText(faults))));
        }
    };
    // Headless: the screen is drawn once now and again on each screenChanged signal.
    if (headless) {
        terminal.show(host.firmware().screen());
        QObject::connect(&host, &DisplayHost::screenChanged, &host,
                         [&] { terminal.show(host.firmware().screen()); });
        // Parented to the host, so the reader lives as long as the host and needs no other owner.
        new SwitchReader(switchFault, &host);
    } else {
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Virtual display - %1").arg(place));
        auto* layout = new QVBoxLayout(window.get());
        auto* menus = new QMenuBar(window.get());
        auto* faultsMenu = menus->addMenu(QStringLiteral("&Faults"));
        faultsMenu->setObjectName(QStringLiteral("FaultsMenu"));
        for (const FaultSwitch& fault : faultSwitches()) {
            const QString name =
                QStringLiteral("--") +
                QString::fromUtf8(fault.name.data(), static_cast<qsizetype>(fault.name.size()));
            const QString value =
                QString::fromUtf8(fault.value.data(), static_cast<qsizetype>(fault.value.size()));
            const QString help =
                QString::fromUtf8(fault.help.data(), static_cast<qsizetype>(fault.help.size()));
            QAction* action = faultsMenu->addAction(
                value.isEmpty() ? name : name + QLatin1Char(' ') + value + QStringLiteral("..."));
            action->setStatusTip(help);
            action->setToolTip(help);
            // name, value and help are loop locals, so they are captured by value. The rest is
            // captured by reference to objects that outlive the event loop.
            QObject::connect(action, &QAction::triggered, window.get(), [&, name, value, help] {
                if (value.isEmpty()) {
                    switchFault(name.toStdString());
                    return;
                }
                bool ok = false;
                // A switch that takes a value asks for it first. Cancel sends nothing.
                const QString given = QInputDialog::getText(
                    window.get(), name, help + QLatin1Char('\n') + value + QLatin1Char(':'),
                    QLineEdit::Normal, {}, &ok);
                if (ok) {
                    switchFault((name + QLatin1Char(' ') + given).toStdString());
                }
            });
        }
        faultsMenu->addSeparator();
        // These two open the same dialog and pass "--pid TEXT" or "--serial TEXT" through
        // switchFault, like a switch typed on standard input.
        const std::pair<QString, QString> identities[] = {
            {QStringLiteral("Another &identity (--pid)..."), QStringLiteral("--pid")},
            {QStringLiteral("Another &serial number (--serial)..."), QStringLiteral("--serial")}};
        for (const auto& identity : identities) {
            const QString word = identity.second;
            QObject::connect(faultsMenu->addAction(identity.first), &QAction::triggered,
                             window.get(), [&, word] {
                                 bool ok = false;
                                 const QString given = QInputDialog::getText(
                                     window.get(), word, word + QStringLiteral(":"),
                                     QLineEdit::Normal, {}, &ok);
                                 if (ok) {
                                     switchFault((word + QLatin1Char(' ') + given).toStdString());
                                 }
                             });
        }
        faultsMenu->addSeparator();
        QObject::connect(faultsMenu->addAction(QStringLiteral("&Clear all faults (--clear)")),
                         &QAction::triggered, window.get(), [&] { switchFault("--clear"); });
        layout->setMenuBar(menus);
        auto* view = new VfdView(window.get());
        // The view keeps a pointer to the firmware's screen and redraws it when the screenChanged
        // signal arrives.
        view->setScreen(&host.firmware().screen());
        status = new QLabel(window.get());
        status->setText(
            QStringLiteral("%1 \u2192 %2, %3").arg(place, device, runningNote(host.firmware())));
        faultLine = new QLabel(window.get());
        faultLine->setObjectName(QStringLiteral("FaultLine"));
        faultLine->setText(QStringLiteral("Faults on: %1")
                               .arg(QString::fromStdString(faultsText(host.firmware().faults()))));
        // Power off and on, as the tools ask the operator to after a download.
        auto* restart = new QPushButton(QStringLiteral("&Restart"), window.get());
        restart->setObjectName(QStringLiteral("Restart"));
        layout->addWidget(view, 1);
        layout->addWidget(status);
        layout->addWidget(faultLine);
        layout->addWidget(restart);
        // Restarts the host, just as SIGHUP does in a headless run.
        QObject::connect(restart, &QPushButton::clicked, window.get(), [&host] { host.restart(); });
        QObject::connect(&host, &DisplayHost::screenChanged, view, &VfdView::refresh);
        window->show();
    }
    // The note goes out in both modes, and the window's status line also shows it when there is
    // one.
    QObject::connect(&host, &DisplayHost::settingsStored, &host, [&](StoreOutcome outcome) {
        note(storedNote(outcome, running));
        if (status != nullptr) {
            status->setText(storedNote(outcome, running));
        }
    });
    QObject::connect(&host, &DisplayHost::hungUp, &host, [&] {
        note(QStringLiteral("hung up"));
        if (status != nullptr) {
            status->setText(QStringLiteral("The line has been dropped (hang-up fault)."));
        }
    });
    // Only a network host reports clients. An empty client name means the client went away.
    if (auto* network = dynamic_cast<NetworkHost*>(&host)) {
        QObject::connect(network, &NetworkHost::clientChanged, &host, [&](const QString& client) {
            const QString text = client.isEmpty() ? QStringLiteral("client gone")
                                                  : QStringLiteral("client ") + client;
            note(text);
            if (status != nullptr) {
                status->setText(text);
            }
        });
    }

    // After a restart the emulation and speed may have changed, so they are reported again along
    // with any damaged state file.
    QObject::connect(&host, &DisplayHost::restarted, &host, [&] {
        noteDamaged();
        note(QStringLiteral("restarted: ") + runningNote(host.firmware()));
        if (status != nullptr) {
            status->setText(QStringLiteral("Restarted: ") + runningNote(host.firmware()));
        }
    });
    // The window and every signal connection made above depend on the objects of this scope, which
    // stay alive until exec returns.
    const int result = app->exec();
    window.reset();
    return result;
}
