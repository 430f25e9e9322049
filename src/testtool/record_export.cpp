// SPDX-License-Identifier: GPL-3.0-or-later
#include "testtool/record_export.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

#include "records/line_sender.h"
#include "records/line_sync.h"
#include "testtool/record_words.h"

namespace vfd::testtool {

namespace {

// Exit codes: done, failed to read or write, usage error, records still waiting, and records
// refused.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kWaiting = 3;
constexpr int kRefused = 4;

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// A text on the command line: a day, or a moment with minutes (and seconds).
std::optional<QDateTime> whenOf(const QString& text, bool& isDay) {
    isDay = false;
    if (const QDate day = QDate::fromString(text, kDayFormat); day.isValid()) {
        isDay = true;
        return QDateTime(day, QTime(0, 0));
    }
    for (const char* format :
         {"yyyy-MM-ddTHH:mm", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss"}) {
        if (const QDateTime moment = QDateTime::fromString(text, QLatin1String(format));
            moment.isValid()) {
            return moment;
        }
    }
    return std::nullopt;
}

// Missing points the operator to --records. Damaged and every other status add the system's words.
// The default branch covers all other statuses.
QString storeFailure(const records::StoreOutcome& outcome) {
    switch (outcome.status) {
        case records::StoreStatus::Missing:
            return QStringLiteral(
                       "There are no records at %1: this station has kept none there "
                       "yet (--records names another file).")
                .arg(QDir::toNativeSeparators(outcome.path));
        case records::StoreStatus::Damaged:
            return QStringLiteral("The records file %1 is damaged: %2")
                .arg(QDir::toNativeSeparators(outcome.path), outcome.systemWords);
        default:
            return QStringLiteral("The records file %1 could not be read: %2")
                .arg(QDir::toNativeSeparators(outcome.path), outcome.systemWords);
    }
}

// Moments are shown to the minute; seconds are dropped from the messages.
QString moment(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The store is opened read-only, and on failure its words go into err for the caller.
bool openToRead(records::RecordStore& store, QString& err) {
    const records::OpenResult opened = store.open(records::OpenMode::ReadOnly);
    if (!opened.outcome.ok()) {
        err = storeFailure(opened.outcome);
        return false;
    }
    return true;
}

// An empty path means the store's default path.
QString storePath(const QString& given) {
    return given.isEmpty() ? records::RecordStore::defaultPath() : given;
}

}  // namespace

// With neither end given, the range is today from midnight to the next midnight. A from day starts
// at its midnight, and a to day ends at the midnight after it, so that day is covered whole.
// Giving the same day for both yields a 24-hour range.
std::optional<AskedRange> askedRange(const QString& from, const QString& to, QString& problem,
                                     const QDateTime& now) {
    const QDate today = now.date();
    AskedRange range{QDateTime(today, QTime(0, 0)), QDateTime(today.addDays(1), QTime(0, 0))};
    bool isDay = false;
    if (!from.isEmpty()) {
        const auto when = whenOf(from.trimmed(), isDay);
        if (!when) {
            problem = QStringLiteral(
                          "\"%1\" is neither a day (2026-12-11) nor a moment "
                          "(2026-12-11T06:00).")
                          .arg(from);
            return std::nullopt;
        }
        range.from = *when;
    }
    if (!to.isEmpty()) {
        // isDay is set again by each call, so here it describes only the to text.
        const auto when = whenOf(to.trimmed(), isDay);
        if (!when) {
            problem = QStringLiteral(
                          "\"%1\" is neither a day (2026-12-11) nor a moment "
                          "(2026-12-11T14:00).")
                          .arg(to);
            return std::nullopt;
        }
        range.to = isDay ? when->addDays(1) : *when;
    }
    // Equal ends are rejected too, so an empty range never reaches the store.
    if (range.to <= range.from) {
        problem = QStringLiteral("The range ends (%1) before it begins (%2).")
                      .arg(moment(range.to), moment(range.from));
        return std::nullopt;
    }
    return range;
}

// The range is checked before the file name, so a bad range is reported first. Both are usage
// errors, while store failures are reported as failures.
int exportRecords(const RecordExport& request, QString& out, QString& err) {
    const auto range = askedRange(request.from, request.to, err);
    if (!range) {
        return kUsage;
    }
    if (request.file.isEmpty()) {
        err = QStringLiteral("Name the file to write: --export-csv FILE or --export-jsonl FILE.");
        return kUsage;
    }
    records::RecordStore store(storePath(request.recordsPath));
    if (!openToRead(store, err)) {
        return kFailed;
    }
    const records::Exported written =
        store.exportRecords({range->from, range->to, request.search}, request.format, request.file);
    if (!written.outcome.ok()) {
        // A failure whose path is the output file is a write problem. Any other path is the
        // store's, and it is worded by storeFailure.
        if (written.outcome.path == request.file) {
            err = QStringLiteral("%1 could not be written: %2")
                      .arg(QDir::toNativeSeparators(request.file), written.outcome.systemWords);
        } else {
            err = storeFailure(written.outcome);
        }
        return kFailed;
    }
    // The search text appears in the message only when it is not blank, and then trimmed.
    out = QStringLiteral("%1 records from %2 to %3%4 written to %5")
              .arg(written.records)
              .arg(moment(range->from), moment(range->to),
                   request.search.trimmed().isEmpty()
                       ? QString()
                       : QStringLiteral(" holding \"%1\"").arg(request.search.trimmed()),
                   QDir::toNativeSeparators(request.file));
    return kDone;
}

int sendWaitingRecords(const QString& recordsPath, const QString& conninfo, QString& out,
                       QString& err) {
    // The connection text is checked before the store, so a missing option is reported as a usage
    // error without reading anything.
    if (conninfo.trimmed().isEmpty()) {
        err = QStringLiteral("--send needs --line-database CONNINFO");
        return kUsage;
    }
    records::RecordStore store(storePath(recordsPath));
    // A store path that is not an existing file is reported as Missing before any open is tried.
    if (!QFileInfo(store.path()).isFile()) {
        err = storeFailure({records::StoreStatus::Missing, store.path(), {}});
        return kFailed;
    }
    if (const records::OpenResult opened = store.open(); !opened.outcome.ok()) {
        err = storeFailure(opened.outcome);
        return kFailed;
    }
    // On the sender's thread, so that a server that stops answering is given up on after the
    // deadline instead of holding the command for good.
    records::LineSender sender(store.path(), conninfo);
    // A bad connection setting is a usage error, not a failed send.
    if (!sender.configurationProblem().isEmpty()) {
        err = QStringLiteral("Line database: ") + sender.configurationProblem();
        return kUsage;
    }
    sender.poke();
    sender.waitUntilIdle(std::numeric_limits<int>::max());
    // last() is read only after the sender is idle, so it describes this send.
    const records::SyncOutcome sent = sender.last();
    const QString words = lineWords(sent, sender.target(), sender.encrypted());
    // Waiting records or a failed sync outrank refusals. For example, 5 sent, 2 waiting and 1
    // refused gives the waiting exit code.
    if (sent.waiting > 0 || !sent.ok()) {
        err = QStringLiteral("%1 sent, %2 still waiting. %3")
                  .arg(sent.sent)
                  .arg(sent.waiting)
                  .arg(words);
        return kWaiting;
    }
    if (sent.refused > 0) {
        err = QStringLiteral("%1 sent, none waiting. %2").arg(sent.sent).arg(words);
        return kRefused;
    }
    // Success says so plainly and notes a connection that is not encrypted.
    out = QStringLiteral("%1 sent to %2; none waiting").arg(sent.sent).arg(sender.target());
    if (!sender.encrypted()) {
        out += QStringLiteral(" (not encrypted)");
    }
    return kDone;
}

int printSummary(const SummaryRequest& request, QString& out, QString& err) {
    const auto range = askedRange(request.from, request.to, err);
    if (!range) {
        return kUsage;
    }
    records::YieldTally tally(range->from, range->to);
    // With a line database given, the station's records file is not read at all; the rows come
    // from the database.
    if (!request.lineDatabase.trimmed().isEmpty()) {
        QString words;
        if (!records::LineSync::forEachLineTest(
                request.lineDatabase, range->from, range->to,
                [&tally](const records::TestRow& row) { tally.add(row); }, &words)) {
            err = QStringLiteral("The line database could not be read: ") + words;
            return kFailed;
        }
        QString problem;
        // The connection text is parsed here only to name its target in the summary's source line.
        const auto connection = records::LineConnection::parse(request.lineDatabase, &problem);
        const QString source = QStringLiteral("line database %1").arg(connection->target());
        out = request.json ? summaryJson(tally.figures(), source)
                           : summaryText(tally.figures(), source);
        return kDone;
    }
    records::RecordStore store(storePath(request.recordsPath));
    if (!openToRead(store, err)) {
        return kFailed;
    }
    // Only rows inside the range reach the tally, and the same tally code serves both sources.
    const records::StoreOutcome read = store.forEachTest(
        range->from, range->to, [&tally](const records::TestRow& row) { tally.add(row); });
    if (!read.ok()) {
        err = storeFailure(read);
        return kFailed;
    }
    const QString source =
        QStringLiteral("station records %1").arg(QDir::toNativeSeparators(store.path()));
    out =
        request.json ? summaryJson(tally.figures(), source) : summaryText(tally.figures(), source);
    return kDone;
}

// Labels are padded to 18 characters, failure codes to 20, and counts to width 5 or 4, so the
// columns line up in a terminal.
QString summaryText(const records::YieldFigures& f, const QString& source) {
    QStringList lines;
    lines << QStringLiteral("From %1 to %2, %3").arg(moment(f.from), moment(f.to), source);
    auto row = [&lines](const QString& name, const QString& value) {
        lines << name.leftJustified(18) + value;
    };
    row(QStringLiteral("Units tested"), QString::number(f.units));
    row(QStringLiteral("First-pass yield"), QStringLiteral("%1 of %2, %3")
                                                .arg(f.firstPassed)
                                                .arg(f.units)
                                                .arg(percentText(f.firstPassYield())));
    row(QStringLiteral("Final yield"), QStringLiteral("%1 of %2, %3")
                                           .arg(f.finallyPassed)
                                           .arg(f.units)
                                           .arg(percentText(f.finalYield())));
    row(QStringLiteral("Retests"), QString::number(f.retests));
    row(QStringLiteral("Tests"), QString::number(f.tests));
    row(QStringLiteral("Ended early"),
        QStringLiteral("%1 (not counted as units)").arg(f.endedEarly));
    row(QStringLiteral("Without a unit"),
        QStringLiteral("%1 (no label, no serial number; not counted as units)")
            .arg(f.withoutIdentity));
    lines << QString();
    lines << QStringLiteral("Failing steps (%1 failed tests by failure code):").arg(f.failedTests);
    for (const records::ParetoBar& bar : f.pareto) {
        // A bar with an empty code is shown as "(no code)", but its meaning is still looked up by
        // the empty code.
        const QString code = bar.code.isEmpty() ? QStringLiteral("(no code)") : bar.code;
        lines << QStringLiteral("  %1 %2  %3")
                     .arg(code.leftJustified(20))
                     .arg(bar.failed, 5)
                     .arg(failureMeaning(bar.code));
    }
    lines << QString();
    const bool hours = f.bucketSize == records::BucketSize::Hour;
    lines << (hours ? QStringLiteral("By hour:") : QStringLiteral("By day:"));
    for (const records::Bucket& b : f.buckets) {
        // Buckets with no tests are left out of the text, though the JSON keeps them.
        if (b.tests == 0) {
            continue;
        }
        lines << QStringLiteral("  %1  tests %2  units %3  first pass %4 (%5)")
                     .arg(b.start.toString(hours ? QStringLiteral("yyyy-MM-dd HH:00")
                                                 : QStringLiteral("yyyy-MM-dd")))
                     .arg(b.tests, 4)
                     .arg(b.units, 4)
                     .arg(b.firstPassed, 4)
                     .arg(percentText(b.firstPassYield()));
    }
    return lines.join(QLatin1Char('\n'));
}

// A yield that is absent, as for no units, becomes JSON null rather than a number.
QString summaryJson(const records::YieldFigures& f, const QString& source) {
    auto share = [](std::optional<double> s) { return s ? QJsonValue(*s) : QJsonValue(); };
    QJsonArray pareto;
    for (const records::ParetoBar& bar : f.pareto) {
        pareto.append(QJsonObject{{QStringLiteral("code"), bar.code},
                                  {QStringLiteral("failed"), bar.failed},
                                  {QStringLiteral("meaning"), failureMeaning(bar.code)}});
    }
    QJsonArray buckets;
    for (const records::Bucket& b : f.buckets) {
        buckets.append(
            QJsonObject{{QStringLiteral("start"), b.start.toString(Qt::ISODate)},
                        {QStringLiteral("tests"), b.tests},
                        {QStringLiteral("units"), b.units},
                        {QStringLiteral("first_passed"), b.firstPassed},
                        {QStringLiteral("first_pass_yield"), share(b.firstPassYield())}});
    }
    // from and to are converted to a fixed offset equal to their own, so that their ISO text
    // carries the UTC offset; bucket starts are written as they are.
    const QJsonObject all{
        {QStringLiteral("source"), source},
        {QStringLiteral("from"),
         f.from.toOffsetFromUtc(f.from.offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("to"), f.to.toOffsetFromUtc(f.to.offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("units"), f.units},
        {QStringLiteral("first_passed"), f.firstPassed},
        {QStringLiteral("first_pass_yield"), share(f.firstPassYield())},
        {QStringLiteral("finally_passed"), f.finallyPassed},
        {QStringLiteral("final_yield"), share(f.finalYield())},
        {QStringLiteral("retests"), f.retests},
        {QStringLiteral("tests"), f.tests},
        {QStringLiteral("failed_tests"), f.failedTests},
        {QStringLiteral("ended_early"), f.endedEarly},
        {QStringLiteral("without_unit"), f.withoutIdentity},
        {QStringLiteral("pareto"), pareto},
        {QStringLiteral("bucket"), f.bucketSize == records::BucketSize::Hour
                                       ? QStringLiteral("hour")
                                       : QStringLiteral("day")},
        {QStringLiteral("buckets"), buckets},
    };
    // Compact output puts the whole summary on one line.
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

}  // namespace vfd::testtool
