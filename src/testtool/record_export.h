// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "records/record_store.h"

// The station's records from the command line, without a window:
//   tymbrik --export-csv FILE [--from WHEN] [--to WHEN] [--search TEXT] [--records PATH]
//   tymbrik --export-jsonl FILE ...  the same as JSON Lines, one record a line
//   tymbrik --summary [--from WHEN] [--to WHEN] [--json] [--records PATH]
namespace vfd::testtool {

// The range the command line asks for, in local time: a day ("2026-12-11") or a moment
// ("2026-12-11T06:00"). `from` alone runs to the end of today, neither is today; a day as `to`
// runs to its end.
struct AskedRange {
    QDateTime from;
    QDateTime to;
};
// Nothing, and why in `problem`, when a text is neither a day nor a moment, or the range runs
// backwards.
std::optional<AskedRange> askedRange(const QString& from, const QString& to, QString& problem,
                                     const QDateTime& now = QDateTime::currentDateTime());

struct RecordExport {
    QString file;  // where the records go
    QString from;
    QString to;
    QString search;       // only the records whose serial number or unit label holds it
    QString recordsPath;  // the station's records file; empty: the user's data folder
    records::ExportFormat format = records::ExportFormat::Csv;
};

// Writes the records asked for as the Results window exports them, and says how many went where
// on `out`, or what went wrong on `err`. Gives the program's exit code: 0 done, 1 the records
// could not be read or the file could not be written, 2 a range that is not one.
int exportRecords(const RecordExport& request, QString& out, QString& err);

struct SummaryRequest {
    QString from;
    QString to;
    QString recordsPath;
    bool json = false;
    // The whole line's figures from the line database instead of this station's.
    QString lineDatabase;
};

// The yield figures of the range, for a shift report: as text, or as one JSON object. The same
// exit codes.
int printSummary(const SummaryRequest& request, QString& out, QString& err);

// Sends what waits in the station's store to the line database, with no window: for a station
// whose window is closed, a scheduled job, and the tests. Exit code: 0 every record has arrived,
// 1 the store could not be opened, 2 no line database given or one that cannot be used, 3
// records still wait (the server was not reached or did not take them), 4 none waits but the
// server refused some, which are set aside.
int sendWaitingRecords(const QString& recordsPath, const QString& conninfo, QString& out,
                       QString& err);

// The figures as the summary prints them; `source` names where they came from.
QString summaryText(const records::YieldFigures& figures, const QString& source);
QString summaryJson(const records::YieldFigures& figures, const QString& source);

}  // namespace vfd::testtool
