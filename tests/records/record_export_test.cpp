// SPDX-License-Identifier: GPL-3.0-or-later
// The station's records exported from the command line: the program run as a script would, with
// no display server.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "records/csv.h"
#include "records/record_store.h"
#include "records_fixture.h"

namespace vfd::records {
namespace {

// Outcome of one program run; a run that does not finish within the wait keeps code at -1 and both
// texts empty, which fails every exit-code check below.
struct Ran {
    int code = -1;
    QString out;
    QString err;
};

// Starts the program at TYMBRIK_PATH with the given arguments and waits up to 20 seconds for it to
// finish, so a hung run fails the test instead of stalling it.
Ran tymbrik(const QStringList& arguments) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Dropping these variables from a copy of the test's own environment makes the program find no
    // display, as it would when run from a script.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TYMBRIK_PATH), arguments);
    // On timeout the default Ran is returned, so the exit code reads -1.
    if (!program.waitForFinished(20000)) {
        return {};
    }
    // Both streams are read only after the process has ended, and are decoded with the local 8-bit
    // encoding.
    return {program.exitCode(), QString::fromLocal8Bit(program.readAllStandardOutput()),
            QString::fromLocal8Bit(program.readAllStandardError())};
}

TEST(RecordExport, TheCommandLineWritesTheRangeAskedForAndSaysWhatWentWrong) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("records.sqlite"));
    std::vector<ProductionRecord> kept;
    {
        // The store lives in its own block so that it is gone before the program opens the same
        // file.
        RecordStore store(path);
        ASSERT_TRUE(store.open().outcome.ok());
        for (const char* serial : {"VD000001", "VD000002"}) {
            // Each full record is kept to be compared with what the export gives back; the count
            // of 2 for 2026-12-11 below shows both fall on that day.
            kept.push_back(testing::fullRecord(QString::fromLatin1(serial)));
            ASSERT_TRUE(store.add(kept.back()).ok());
        }
        // One test today, whenever the test runs.
        ASSERT_TRUE(store
                        .add(testing::recordAt(QDateTime::currentDateTime(), Verdict::Passed,
                                               QStringLiteral("VD000003")))
                        .ok());
    }
    // A byte snapshot of the records file, compared after all exports to show that reading left it
    // unchanged.
    const QByteArray before = testing::bytesOf(path);
    const QString csv = dir.filePath(QStringLiteral("day.csv"));
    // A bare day for --to covers that whole day: the message reports the range as 00:00 on the
    // 11th to 00:00 on the 12th, so VD000003 is only counted here if the test runs on that day.
    const Ran ran = tymbrik(
        {"--export-csv", csv, "--from", "2026-12-11", "--to", "2026-12-11", "--records", path});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    EXPECT_TRUE(ran.out.startsWith(
        QStringLiteral("2 records from 2026-12-11 00:00 to 2026-12-12 00:00 written to ")))
        << ran.out.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto back = recordsFromCsv(file.readAll());
    ASSERT_TRUE(back.has_value());
    // The CSV read back must equal the kept records field by field and in the same order.
    EXPECT_EQ(*back, kept);

    // --from alone runs to the end of today; a search narrows as the Results window's does.
    const Ran toToday = tymbrik({"--export-csv", csv, "--from", "2026-12-11", "--records", path});
    ASSERT_EQ(toToday.code, 0) << toToday.err.toStdString();
    // Three records: the two on 2026-12-11 plus VD000003, dated at the moment the test runs.
    EXPECT_TRUE(toToday.out.startsWith(QStringLiteral("3 records"))) << toToday.out.toStdString();
    const Ran searched = tymbrik(
        {"--export-csv", csv, "--from", "2026-12-11", "--search", "VD000002", "--records", path});
    // Searching by one serial leaves only that record out of the three.
    EXPECT_TRUE(searched.out.startsWith(QStringLiteral("1 records"))) << searched.out.toStdString();

    // The same days as JSON Lines: one record a line, in the same order.
    const QString jsonl = dir.filePath(QStringLiteral("day.jsonl"));
    // --to also takes a time, so 2026-12-11T23:59 still includes both records.
    const Ran json = tymbrik({"--export-jsonl", jsonl, "--from", "2026-12-11", "--to",
                              "2026-12-11T23:59", "--records", path});
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    QFile lines(jsonl);
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = lines.readAll().split('\n');
    // Splitting "a\nb\n" on line feeds gives three parts, the last one empty.
    ASSERT_EQ(rows.size(), 3);  // two records, then nothing after the last line feed
    EXPECT_TRUE(rows[2].isEmpty());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // QList indexes with qsizetype, hence the cast from the vector's size_t.
        const QJsonObject o = QJsonDocument::fromJson(rows[static_cast<qsizetype>(i)]).object();
        EXPECT_EQ(o.value("serial_number").toString(), kept[i].serialNumber);
        EXPECT_EQ(o.value("steps").toArray().size(), kStepCount);
    }
    // Reading the records never changed them.
    EXPECT_EQ(testing::bytesOf(path), before);

    // One bad call: its arguments, the exit code it must end with, and a piece of text its error
    // output must contain.
    struct Failure {
        QStringList arguments;
        int code;
        const char* says;
    };
    const QString missing = dir.filePath(QStringLiteral("none.sqlite"));
    // Exit code 2 marks arguments the program rejects (a date not written as a day, a range that
    // ends before it begins); exit code 1 marks a file that cannot be written or records that do
    // not exist.
    const Failure failures[] = {
        {{"--export-csv", csv, "--from", "11.12.2026", "--records", path}, 2, "neither a day"},
        {{"--export-csv", csv, "--from", "2026-12-11", "--to", "2026-12-01", "--records", path},
         2,
         "before it begins"},
        {{"--export-csv", dir.filePath(QStringLiteral("no/such/folder/x.csv")), "--records", path},
         1,
         "no/such/folder/x.csv could not be written"},
        {{"--export-csv", csv, "--records", missing}, 1, "There are no records at"},
        {{"--summary", "--records", missing}, 1, "There are no records at"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.arguments.join(' ').toStdString());
        const Ran failed = tymbrik(f.arguments);
        EXPECT_EQ(failed.code, f.code) << failed.err.toStdString();
        // A failed run must write nothing to standard output.
        EXPECT_TRUE(failed.out.isEmpty()) << failed.out.toStdString();
        EXPECT_TRUE(failed.err.contains(QString::fromLatin1(f.says))) << failed.err.toStdString();
    }
    // Neither --export-csv nor --summary may create the missing records file.
    EXPECT_FALSE(QFile::exists(missing)) << "reading must not make a records file";
}

// The figures for a shift report, as text for a person and as JSON for a script.
TEST(RecordExport, TheSummaryGivesTheFiguresOfTheRange) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("records.sqlite"));
    {
        RecordStore store(path);
        ASSERT_TRUE(store.open().outcome.ok());
        // The same unit (one label) failed twice on the read-back.
        for (const char* serial : {"VD000001", "VD000002"}) {
            ASSERT_TRUE(store.add(testing::fullRecord(QString::fromLatin1(serial))).ok());
        }
    }
    const Ran json = tymbrik(
        {"--summary", "--json", "--from", "2026-12-11", "--to", "2026-12-11", "--records", path});
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // Two tests of one unit: the second counts as a retest (2 tests - 1 unit), neither test
    // passed, so the first-pass yield is 0 of 1 units, i.e. 0.0.
    EXPECT_EQ(o.value("units").toInt(), 1);
    EXPECT_EQ(o.value("tests").toInt(), 2);
    EXPECT_EQ(o.value("retests").toInt(), 1);
    EXPECT_EQ(o.value("first_passed").toInt(), 0);
    EXPECT_EQ(o.value("first_pass_yield").toDouble(-1), 0.0);
    EXPECT_EQ(o.value("bucket").toString(), "hour");
    // A one-day range is split into 24 hourly buckets.
    EXPECT_EQ(o.value("buckets").toArray().size(), 24);
    const QJsonArray pareto = o.value("pareto").toArray();
    ASSERT_EQ(pareto.size(), 1);
    EXPECT_EQ(pareto[0].toObject().value("code").toString(), "readback.mismatch");
    // Both failures share one code, so the pareto has a single entry with a count of 2.
    EXPECT_EQ(pareto[0].toObject().value("failed").toInt(), 2);

    const Ran text =
        tymbrik({"--summary", "--from", "2026-12-11", "--to", "2026-12-11", "--records", path});
    ASSERT_EQ(text.code, 0) << text.err.toStdString();
    // The text form shows the same yield as the JSON, written as count of units and percent.
    EXPECT_TRUE(text.out.contains(QStringLiteral("First-pass yield  0 of 1, 0%")))
        << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("readback.mismatch"))) << text.out.toStdString();
}

}  // namespace
}  // namespace vfd::records
