// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <cstdio>
#include <optional>
#include <string>

#include "link/net_address.h"
#include "records/line_sync.h"
#include "testtool/record_export.h"
#include "testtool/tymbrik_window.h"
#include "ui/program_options.h"

namespace {

// Every option tymbrik takes, one row each: --help and the check of the command line are made
// from this table, so an option that is not here is refused.
constexpr vfd::ui::Option kOptions[] = {
    {"station", "NAME", "The station's name in its records (default: this computer's name)."},
    {"line-database", "CONNINFO",
     "Send the records on to the line's PostgreSQL database, e.g. \"host=db.line "
     "dbname=production user=station3\". The password comes from PGPASSWORD or a pgpass file."},
    {"records", "PATH", "The station's records file (default: the user's data folder)."},
    {"operator", "NAME",
     "Who tests, for the field \"Operator\" and every record (default: whoever was named there "
     "last)."},
    {"port", "PORT",
     "The port to test on: \"Com n\" when the port search found it, or a network port "
     "rfc2217://HOST:PORT or socket://HOST:PORT (default: the first port found)."},
    {"trace", "FILE",
     "Write every exchange on the port to FILE: time stamps and the bytes each way in "
     "hexadecimal."},
    {"export-csv", "FILE", "Write the station's records as CSV and exit."},
    {"export-jsonl", "FILE", "The same as JSON Lines: one record a line."},
    {"summary",
     {},
     "Print the yield figures and exit: units tested, first-pass and final yield, retests, the "
     "failing steps, by hour; with --line-database, the whole line's (a reader's role)."},
    {"json", {}, "The summary as one JSON object."},
    {"from", "WHEN",
     "The start of an export or a summary: a day (2026-12-11) or a moment (2026-12-11T06:00), "
     "local time. --from alone runs to the end of today; neither --from nor --to is today."},
    {"to", "WHEN", "The end of an export or a summary, written as --from; a day runs to its end."},
    {"search", "TEXT", "Export only the records whose serial number or unit label holds TEXT."},
    {"line-database-setup", "CONNINFO",
     "As the line database's administrator: make (or bring up to date) the records table and "
     "the roles vfd_station and vfd_reader, and exit."},
    {"send",
     {},
     "Send the records that wait to --line-database and exit: 0 all arrived, 3 some still wait, "
     "4 the server refused some (they are set aside)."},
};

// Turns an option's value into text, decoding the command-line bytes in the local 8-bit encoding.
// An option that is absent comes back as a null QString, so callers test for a given option with
// isEmpty() and never look at the optional again.
QString text(const std::optional<std::string>& value) {
    return value ? QString::fromLocal8Bit(value->c_str()) : QString();
}

}  // namespace

// The modes are tried in a fixed order: an answered command line, then the line database setup,
// then the runs without a window (send, summary, export), and only then the test window. The first
// mode that matches ends the program.
int main(int argc, char** argv) {
    // A value here means the command line has already been answered, and main returns it as the
    // exit status before any Qt application exists.
    if (const auto done = vfd::ui::answerCommandLine(
            argc, argv,
            {"tymbrik",
             "The production-line test tool for two-line VFD customer displays: finds serial "
             "ports, shows code-page ranges on a display and runs a scripted screen test.",
             VFD_VERSION, kOptions})) {
        return *done;
    }
    // Every lookup through this helper gives an empty QString for an option that was not given.
    const auto option = [&](const char* name) {
        return text(vfd::ui::optionValue(argc, argv, name));
    };
    // CSV is chosen by the presence of --export-csv alone. If both export options are given, the
    // CSV one wins, because the request below picks its file and format from this flag.
    const bool csv = vfd::ui::optionValue(argc, argv, "export-csv").has_value();
    const bool summary = vfd::ui::hasFlag(argc, argv, "summary");
    const bool send = vfd::ui::hasFlag(argc, argv, "send");
    // The setup mode is checked before every other mode, so it takes precedence over them. Its
    // report goes to standard output on success and to standard error on failure, and it exits
    // with 0 or 1.
    if (const auto setup = vfd::ui::optionValue(argc, argv, "line-database-setup")) {
        QCoreApplication app(argc, argv);
        QString report;
        const bool done = vfd::records::LineSync::setUp(text(setup), &report);
        std::fputs((report + QLatin1Char('\n')).toLocal8Bit().constData(), done ? stdout : stderr);
        return done ? 0 : 1;
    }
    if (csv || summary || send || vfd::ui::optionValue(argc, argv, "export-jsonl")) {
        // No window: a script or a scheduled job reads the records.
        QCoreApplication app(argc, argv);
        QString out;
        QString err;
        int code = 0;
        // --send outranks --summary, and --summary outranks the exports, whatever other options
        // are on the line.
        if (send) {
            code = vfd::testtool::sendWaitingRecords(option("records"), option("line-database"),
                                                     out, err);
        } else if (summary) {
            code = vfd::testtool::printSummary(
                {option("from"), option("to"), option("records"),
                 vfd::ui::hasFlag(argc, argv, "json"), option("line-database")},
                out, err);
        } else {
            // The first field is the output file of whichever export option was given. The period,
            // the search text and the records path come along as given, and they are empty when
            // absent.
            const vfd::testtool::RecordExport request{
                option(csv ? "export-csv" : "export-jsonl"),
                option("from"),
                option("to"),
                option("search"),
                option("records"),
                csv ? vfd::records::ExportFormat::Csv : vfd::records::ExportFormat::JsonLines};
            code = vfd::testtool::exportRecords(request, out, err);
        }
        // Only one of the two texts is printed, out on success and err on failure, each with a
        // newline added.
        const QByteArray text = ((code == 0 ? out : err) + QLatin1Char('\n')).toLocal8Bit();
        std::FILE* to = code == 0 ? stdout : stderr;
        // A summary piped into a closed reader, or written to a full disk, is not done.
        if (std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), to) !=
                static_cast<std::size_t>(text.size()) ||
            std::fflush(to) != 0) {
            // A success whose output could not be delivered becomes exit status 1. A failure keeps
            // its own code.
            return code == 0 ? 1 : code;
        }
        return code;
    }
    // The trace file is opened before the application and the window exist, so a trace that cannot
    // be written ends the run with status 2 before anything is shown.
    bool traceFailed = false;
    const auto trace = vfd::ui::traceFromCommandLine(argc, argv, "tymbrik", traceFailed);
    if (traceFailed) {
        return 2;
    }
    vfd::testtool::TymbrikWindowServices services;
    // The window gets a plain pointer. trace is declared before window in this scope, so it is
    // destroyed after the window.
    services.trace = trace.get();
    services.station = option("station");
    services.lineDatabase = option("line-database");
    services.recordsPath = option("records");
    services.operatorName = option("operator");
    // The QApplication must exist before the window is built.
    QApplication app(argc, argv);
    vfd::testtool::TymbrikWindow window(std::move(services));
    if (const QString port = option("port"); !port.isEmpty()) {
        // The port list holds "com 1" up to the highest port the search found.
        auto* comm = window.findChild<QComboBox*>(QStringLiteral("Comm"));
        // MatchFixedString without MatchCaseSensitive compares the whole text without regard to
        // case, so "Com 3" finds the entry "com 3".
        const int at = comm->findText(port.trimmed(), Qt::MatchFixedString);
        if (at >= 0) {
            comm->setCurrentIndex(at);
        } else if (vfd::link::parseNetworkAddress(port.trimmed().toStdString())) {
            comm->setEditText(port.trimmed());
        } else {
            // An unknown port is only reported. The window still opens, with the combo box on
            // whatever it already held.
            std::fputs(("tymbrik: " + port + " was not found by the port search\n")
                           .toLocal8Bit()
                           .constData(),
                       stderr);
        }
    }
    window.show();
    return app.exec();
}
