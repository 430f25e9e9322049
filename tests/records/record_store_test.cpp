// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <functional>

#include "records/csv.h"
#include "records/record_fields.h"
#include "records/record_store.h"
#include "records_fixture.h"

namespace vfd::records {
namespace {

using testing::bytesOf;
using testing::fullRecord;
using testing::recordAt;
using testing::writeBytes;

// A connection of the test's own to a database file, as another program would have one.
class RawFile {
public:
    // Each RawFile registers its own connection under a fresh UUID name, so several can be open at
    // once, even next to a RecordStore on the same file. The result of open() is not checked; a
    // file that cannot be opened shows up as failed statements in run().
    explicit RawFile(const QString& path)
        : name_(QStringLiteral("raw-") + QUuid::createUuid().toString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.open();
    }
    // The database handle lives in an inner scope so it is destroyed before removeDatabase(); Qt
    // warns when a connection is removed while a handle to it is still alive.
    ~RawFile() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    // Copies are refused because each copy's destructor would close and remove the same named
    // connection.
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    // Runs the statements; the first row's first value of the last one.
    QVariant run(const QStringList& statements) {
        // One query object runs every statement in turn, so after the loop it still holds the last
        // one's result. A statement that returns no row gives an invalid QVariant.
        QSqlQuery q(QSqlDatabase::database(name_, false));
        for (const QString& s : statements) {
            // A failing statement is reported with its text and the driver's error, but the
            // statements after it still run.
            EXPECT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
        }
        return q.next() ? q.value(0) : QVariant();
    }

private:
    // The connection name, unique to this object, used by every call to reach its connection.
    QString name_;
};

// Each test gets a fresh temporary directory, removed when the fixture is destroyed, so no file is
// shared between tests.
class RecordStoreTest : public ::testing::Test {
protected:
    QString file(const QString& name = QStringLiteral("records.sqlite")) const {
        return dir.filePath(name);
    }
    QTemporaryDir dir;
};

// The store is opened on a path whose folders do not exist yet; the open has to create them. A
// new, empty file is never set aside.
TEST_F(RecordStoreTest, RecordsComeBackAsTheyWereAddedInAFolderItMade) {
    RecordStore store(dir.filePath(QStringLiteral("new/folder/records.sqlite")));
    const OpenResult opened = store.open();
    ASSERT_TRUE(opened.outcome.ok()) << opened.outcome.systemWords.toStdString();
    EXPECT_FALSE(opened.setAside);

    const ProductionRecord full = fullRecord();
    const ProductionRecord later = recordAt(full.started.addSecs(60), Verdict::Passed, "VD000002");
    const ProductionRecord early = recordAt(full.started.addSecs(-60), Verdict::EndedEarly);
    // The records are added out of time order (full, then one a minute later, then one a minute
    // earlier) to show that last() sorts by start time and not by when a record was added.
    for (const ProductionRecord& r : {full, later, early}) {
        ASSERT_TRUE(store.add(r).ok());
    }
    // last() gives the newest first: later (+60 s), full, early (-60 s). With a limit of 1, only
    // the newest is returned.
    EXPECT_EQ(store.last(10), (std::vector<ProductionRecord>{later, full, early}));
    EXPECT_EQ(store.last(1), (std::vector<ProductionRecord>{later}));

    // And so they do for the next program that opens the file.
    RecordStore again(store.path());
    // A second store on the same path stands for the next program that opens the file.
    ASSERT_TRUE(again.open().outcome.ok());
    EXPECT_EQ(again.last(10), (std::vector<ProductionRecord>{later, full, early}));
}

TEST_F(RecordStoreTest, KeepsAWriteAheadLogAndSyncsFully) {
    RecordStore store(file());
    ASSERT_TRUE(store.open().outcome.ok());
    const StoreSettings s = store.settings();
    EXPECT_EQ(s.journalMode, QStringLiteral("wal"));
    EXPECT_EQ(s.synchronous, 2);  // FULL
    EXPECT_EQ(s.schemaVersion, RecordStore::kSchemaVersion);
    // The log mode is the file's: another program sees it too.
    RawFile raw(file());
    EXPECT_EQ(raw.run({QStringLiteral("PRAGMA journal_mode")}).toString(), QStringLiteral("wal"));
}

TEST_F(RecordStoreTest, AFileOfTheFirstSchemaIsMigratedAndItsRecordsWaitForTheLine) {
    // What the first version knew of a record; what it did not know comes back empty.
    ProductionRecord old = fullRecord();
    // Each step keeps only its outcome and detail. The code becomes None, start and duration
    // become -1, and the two later fields are left empty.
    for (StepResult& step : old.steps) {
        step = StepResult{step.outcome, FailureCode::None, -1, -1, step.detail, {}, {}};
    }
    old.hostName = old.operatorName = old.toolVersion = old.unitLabel = QString();
    old.settingsFile = old.settingsFileSha256 = QString();
    old.identityReply = old.identityReplyHex = old.serialReply = old.serialReplyHex = QString();
    old.readBackMismatches = QString();
    old.failureCode = FailureCode::None;
    // Columns added after the first version are dropped from the INSERT, so the row holds only
    // what the first schema had.
    const QStringList added = fieldsAddedAfterFirstVersion();
    QStringList firstNames;
    QStringList values;
    const QStringList fields = toFields(old);
    // toFields() and fieldNames() run in parallel: index i of one names index i of the other.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (!added.contains(fieldNames()[i])) {
            firstNames << fieldNames()[i];
            // Each value becomes an SQL string literal with single quotes doubled. For example,
            // O'Neil is written as 'O''Neil'.
            values << QLatin1Char('\'') + QString(fields[i]).replace(u'\'', QStringLiteral("''")) +
                          QLatin1Char('\'');
        }
    }
    {
        // The first schema as that version of the program wrote it: no queue for the line.
        RawFile raw(file());
        // The old schema, its indexes, the record and user_version 1 are written by hand, with no
        // RecordStore involved. The table has no queue for the line.
        raw.run(
            {QStringLiteral("CREATE TABLE records (record_key TEXT PRIMARY KEY NOT NULL,"
                            " started_utc TEXT NOT NULL, started_local TEXT, ended_utc TEXT,"
                            " ended_local TEXT, station TEXT, model_name TEXT, model_caption TEXT,"
                            " port TEXT, device TEXT, adapter_serial TEXT, line_settings TEXT,"
                            " factory_download TEXT, factory_download_detail TEXT, identity TEXT,"
                            " identity_detail TEXT, serial_number_step TEXT,"
                            " serial_number_step_detail TEXT, visual_test TEXT,"
                            " visual_test_detail TEXT, test_image TEXT, test_image_detail TEXT,"
                            " default_download TEXT, default_download_detail TEXT,"
                            " verdict TEXT NOT NULL, ending TEXT, serial_number TEXT,"
                            " duration_ms INTEGER)"),
             QStringLiteral("CREATE INDEX records_started ON records (started_utc)"),
             QStringLiteral("CREATE INDEX records_serial ON records (serial_number)"),
             QStringLiteral("INSERT INTO records (%1) VALUES (%2)")
                 .arg(firstNames.join(u','), values.join(u',')),
             QStringLiteral("PRAGMA user_version = 1")});
    }
    {
        // Opened to read (an export, a summary), the file is read as it is and left alone.
        const QByteArray before = bytesOf(file());
        RecordStore reader(file());
        // A read-only open must neither migrate nor write anything; the bytes taken before are
        // compared at the end of this block.
        const OpenResult read = reader.open(OpenMode::ReadOnly);
        ASSERT_TRUE(read.outcome.ok()) << read.outcome.systemWords.toStdString();
        // schemaFound reports the version the file held when it was opened, here 1.
        EXPECT_EQ(read.schemaFound, 1);
        EXPECT_EQ(reader.last(5), std::vector<ProductionRecord>{old});
        // The range from one second before to one second after the record's start holds exactly
        // that record.
        EXPECT_EQ(reader.figures(old.started.addSecs(-1), old.started.addSecs(1)).tests, 1);
        // Without the search index of later files, every record is read to search.
        EXPECT_EQ(reader.bySerialNumber(old.serialNumber.right(4)).size(), 1u);
        // Adding is refused in read-only mode, and the file stays byte for byte as it was.
        EXPECT_FALSE(reader.add(fullRecord()).ok());
        EXPECT_EQ(bytesOf(file()), before);
    }
    RecordStore store(file());
    // A normal open migrates the file; schemaFound still reports the version it found before the
    // migration.
    const OpenResult opened = store.open();
    ASSERT_TRUE(opened.outcome.ok()) << opened.outcome.systemWords.toStdString();
    EXPECT_EQ(opened.schemaFound, 1);
    EXPECT_EQ(store.settings().schemaVersion, RecordStore::kSchemaVersion);
    EXPECT_EQ(store.last(5), std::vector<ProductionRecord>{old});
    // Its records are in the search index the migration made, and export as read.
    EXPECT_EQ(store.bySerialNumber(old.serialNumber.right(4)), std::vector<ProductionRecord>{old});
    const QString csv = dir.filePath(QStringLiteral("old.csv"));
    // An empty filter exports every record.
    ASSERT_TRUE(store.exportRecords({}, ExportFormat::Csv, csv).outcome.ok());
    EXPECT_EQ(bytesOf(csv), recordsCsv({old}));
    // The migrated record is counted as waiting for the line.
    EXPECT_EQ(store.waitingCount(), 1);
    const ProductionRecord next = recordAt(old.started.addSecs(5), Verdict::Passed);
    EXPECT_TRUE(store.add(next).ok());
    // waiting() gives the oldest first: the migrated record, then the one added five seconds after
    // it.
    EXPECT_EQ(store.waiting(5), (std::vector<ProductionRecord>{old, next}));
}

TEST_F(RecordStoreTest, AFileOfANewerProgramIsLeftAsItIs) {
    {
        RawFile raw(file());
        // A user_version of 99 stands for a schema newer than this program knows.
        raw.run({QStringLiteral("CREATE TABLE later_things (x)"),
                 QStringLiteral("PRAGMA user_version = 99")});
    }
    const QByteArray before = bytesOf(file());
    RecordStore store(file());
    const OpenResult opened = store.open();
    // A newer file is refused as Other, with "newer" in the message. The store stays closed,
    // refuses records, and leaves the file's bytes untouched.
    EXPECT_EQ(opened.outcome.status, StoreStatus::Other);
    EXPECT_TRUE(opened.outcome.systemWords.contains(QStringLiteral("newer")))
        << opened.outcome.systemWords.toStdString();
    EXPECT_FALSE(store.isOpen());
    EXPECT_FALSE(store.add(fullRecord()).ok());
    EXPECT_EQ(bytesOf(file()), before);
}

// name becomes the suffix of the test's name; make writes the damaged file at the given path
// before the store opens it.
struct Damage {
    const char* name;
    std::function<void(const QString& file)> make;
};

class DamagedFile : public RecordStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFile, IsSetAsideUntouchedAndANewOneStarted) {
    GetParam().make(file());
    const QByteArray damaged = bytesOf(file());
    // A non-empty file is required, so that comparing it with the set-aside copy proves something.
    ASSERT_FALSE(damaged.isEmpty());

    RecordStore store(file());
    const OpenResult opened = store.open();
    ASSERT_TRUE(opened.outcome.ok()) << opened.outcome.systemWords.toStdString();
    ASSERT_TRUE(opened.setAside);
    EXPECT_EQ(opened.setAside->damagedFile, file());
    EXPECT_FALSE(opened.setAside->reason.isEmpty());
    // The file must be moved to its own path plus ".damaged-" and a UTC stamp of eight digits, T,
    // six digits, Z, at the very end. escape() makes the path's own characters match literally.
    const QRegularExpression named(QRegularExpression::escape(file()) +
                                   QStringLiteral("\\.damaged-\\d{8}T\\d{6}Z$"));
    EXPECT_TRUE(named.match(opened.setAside->movedTo).hasMatch())
        << opened.setAside->movedTo.toStdString();
    // The set-aside file is byte for byte what was there before the open.
    EXPECT_EQ(bytesOf(opened.setAside->movedTo), damaged);

    // The store starts a new, empty file in the old place and accepts records into it.
    EXPECT_TRUE(store.last(10).empty());
    const ProductionRecord r = fullRecord();
    EXPECT_TRUE(store.add(r).ok());
    EXPECT_EQ(store.last(10), std::vector<ProductionRecord>{r});
}

INSTANTIATE_TEST_SUITE_P(
    Records, DamagedFile,
    ::testing::Values(Damage{"NotADatabase",
                             [](const QString& f) {
                                 // Seventeen bytes of CSV text where an SQLite header should be.
                                 writeBytes(f, QByteArray("VD000001,passed\r\n", 17));
                             }},
                      Damage{"TornPages",
                             [](const QString& f) {
                                 {
                                     // The store lives in an inner scope, so it is closed before
                                     // its bytes are read and damaged.
                                     RecordStore s(f);
                                     s.open();
                                     for (int i = 0; i < 40; ++i) {
                                         s.add(fullRecord(QStringLiteral("VD%1").arg(i)));
                                     }
                                 }
                                 // The header stays sound; the pages of the records are
                                 // overwritten.
                                 QByteArray bytes = bytesOf(f);
                                 // Every byte from offset 4096 on is overwritten; the first 4096
                                 // bytes are left as they were.
                                 for (qsizetype i = 4096; i < bytes.size(); ++i) {
                                     // i * 7 is cut down to a char, which gives a repeating byte
                                     // pattern in place of the records.
                                     bytes[i] = static_cast<char>(i * 7);
                                 }
                                 writeBytes(f, bytes);
                             }}),
    [](const ::testing::TestParamInfo<Damage>& p) { return std::string(p.param.name); });

// A large file closed cleanly opens without reading it all; damage in it is met by the query
// that reads there, and the next open checks the whole file and sets it aside.
TEST_F(RecordStoreTest, ALargeCleanFileIsCheckedOnlyOnceDamageIsMet) {
    {
        RecordStore s(file());
        ASSERT_TRUE(s.open().outcome.ok());
        std::vector<ProductionRecord> many;
        // 9000 records, added in a single addMany() call. The store closes at the end of the
        // scope.
        for (int i = 0; i < 9000; ++i) {
            many.push_back(fullRecord(QStringLiteral("VD%1").arg(i, 6, 10, QLatin1Char('0'))));
        }
        ASSERT_TRUE(s.addMany(many).ok());
    }
    QByteArray bytes = bytesOf(file());
    // The test depends on the file being above 8 MiB, a size the store does not read whole at
    // open.
    ASSERT_GT(bytes.size(), 8 * 1024 * 1024) << "too small to be left unchecked";
    // No -wal file next to the database means the log was folded in and removed when the store
    // closed.
    ASSERT_FALSE(QFile::exists(file() + QStringLiteral("-wal"))) << "closed cleanly";
    // Pages in the middle of the records overwritten; the header and the first pages stay.
    for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64 * 1024; ++i) {
        // 64 KiB from the file's midpoint on are overwritten; the header and the first pages are
        // left alone.
        bytes[i] = static_cast<char>(i * 13);
    }
    writeBytes(file(), bytes);

    RecordStore store(file());
    const OpenResult first = store.open();
    ASSERT_TRUE(first.outcome.ok()) << first.outcome.systemWords.toStdString();
    EXPECT_FALSE(first.setAside) << "a clean file is not read whole at open";
    // An empty filter, with a callback that always returns true, reads every record. Reaching the
    // overwritten pages ends the read with Damaged.
    const StoreOutcome read = store.forEach({}, [](const ProductionRecord&) { return true; });
    EXPECT_EQ(read.status, StoreStatus::Damaged) << read.systemWords.toStdString();
    // Opening the same store again checks the whole file this time, so the damage found by the
    // read leads to the file being set aside.
    const OpenResult again = store.open();
    ASSERT_TRUE(again.outcome.ok()) << again.outcome.systemWords.toStdString();
    ASSERT_TRUE(again.setAside);
    // Set aside as it was (the first open wrote its version into the header).
    const QByteArray aside = bytesOf(again.setAside->movedTo);
    EXPECT_EQ(aside.size(), bytes.size());
    // Only from offset 4096 on must the bytes match, since the first open changed the header.
    EXPECT_EQ(aside.mid(4096), bytes.mid(4096));
    // The fresh file that takes its place holds no records.
    EXPECT_TRUE(store.last(1).empty());
}

// The store hands the figures the tests of a range, from included, to not; how they are counted
// is the yield tally's own test.
TEST_F(RecordStoreTest, FiguresTakeTheTestsOfTheirRangeOnly) {
    RecordStore store(file());
    ASSERT_TRUE(store.open().outcome.ok());
    const QDateTime noon(QDate(2026, 12, 11), QTime(12, 0));
    const QDateTime midnight(noon.date(), QTime(0, 0));
    // An empty store counts no tests for a whole day.
    EXPECT_EQ(store.figures(midnight, midnight.addDays(1)).tests, 0);

    // The range is midnight included, noon excluded. The record 1 ms before midnight and the one
    // at noon fall outside, which leaves four tests of VD1 and VD2: one ended early, and two
    // units.
    for (const ProductionRecord& r : {
             recordAt(midnight.addMSecs(-1), Verdict::Passed, QStringLiteral("VD1")),
             recordAt(midnight, Verdict::Failed, QStringLiteral("VD1")),
             recordAt(noon.addSecs(-3600), Verdict::Passed, QStringLiteral("VD1")),
             recordAt(noon.addSecs(-600), Verdict::EndedEarly, QStringLiteral("VD2")),
             recordAt(noon.addSecs(-300), Verdict::Passed, QStringLiteral("VD2")),
             recordAt(noon, Verdict::Passed, QStringLiteral("VD3")),
         }) {
        ASSERT_TRUE(store.add(r).ok());
    }
    const YieldFigures morning = store.figures(midnight, noon);
    EXPECT_EQ(morning.tests, 4);
    EXPECT_EQ(morning.endedEarly, 1);
    EXPECT_EQ(morning.units, 2);
    EXPECT_EQ(morning.firstPassed, 1);  // VD1 failed its first test of the day
    EXPECT_EQ(morning.finallyPassed, 2);
    // From the day before up to 1 ms past noon, all six records are inside the range.
    EXPECT_EQ(store.figures(midnight.addDays(-1), noon.addMSecs(1)).tests, 6);
}

TEST_F(RecordStoreTest, TellsWhenAndWhereASerialNumberPassedLast) {
    RecordStore store(file());
    ASSERT_TRUE(store.open().outcome.ok());
    const QDateTime t0(QDate(2026, 12, 10), QTime(9, 14));
    const ProductionRecord failed = recordAt(t0, Verdict::Failed, "VD000001", "Station 1");
    const ProductionRecord first =
        recordAt(t0.addSecs(60), Verdict::Passed, "VD000001", "Station 1");
    const ProductionRecord second =
        recordAt(t0.addDays(1), Verdict::Passed, "VD000001", "Station 3");
    const ProductionRecord failedAgain =
        recordAt(t0.addDays(1).addSecs(60), Verdict::Failed, "VD000001", "Station 3");
    const ProductionRecord other =
        recordAt(t0.addDays(2), Verdict::Passed, "VD0000012", "Station 3");
    for (const ProductionRecord& r : {failed, first, second, failedAgain, other}) {
        ASSERT_TRUE(store.add(r).ok());
    }
    // Expected: "second", the latest passed test of exactly that serial. "failedAgain" is later
    // but failed. "VD0000012" merely starts with the serial, and the match has to be exact.
    const auto before = store.passedBefore(QStringLiteral("VD000001"));
    ASSERT_TRUE(before);
    EXPECT_EQ(*before, second);
    EXPECT_FALSE(store.passedBefore(QStringLiteral("VD000002")));
    // An empty serial number finds nothing.
    EXPECT_FALSE(store.passedBefore(QString()));
}

TEST_F(RecordStoreTest, SearchesSerialNumbersByWhatTheyContainTakingWildcardsLiterally) {
    RecordStore store(file());
    ASSERT_TRUE(store.open().outcome.ok());
    const QDateTime t0(QDate(2026, 12, 10), QTime(9, 0));
    const ProductionRecord a = recordAt(t0, Verdict::Passed, "VD000017");
    const ProductionRecord b = recordAt(t0.addSecs(1), Verdict::Failed, "VD100017");
    const ProductionRecord c = recordAt(t0.addSecs(2), Verdict::Passed, "AB%_9");
    ProductionRecord d = recordAt(t0.addSecs(3), Verdict::Passed, "");
    // d has no serial number, so it can only be found by its unit label; the search looks there
    // too.
    d.unitLabel = QStringLiteral("Box \"7\" U-017");
    for (const ProductionRecord& r : {a, b, c, d}) {
        ASSERT_TRUE(store.add(r).ok());
    }
    struct Case {
        const char* text;
        std::vector<ProductionRecord> found;
    };
    // Three characters and more go through the trigram index, fewer are looked for in every
    // record; both find the same, case aside.
    for (const Case& k :
         {Case{"0017", {b, a}}, Case{"VD1", {b}}, Case{"vd1", {b}}, Case{"%", {c}}, Case{"_", {c}},
          Case{"B%_", {c}}, Case{"XYZ", {}}, Case{"17", {d, b, a}}, Case{"u-017", {d}},
          Case{"\"7\"", {d}}, Case{"7\" U", {d}}, Case{"OR", {}}, Case{"AND *", {}}}) {
        // Results are newest first: "17" finds d, b, a. "%" and "_" are matched as plain
        // characters, only in c. Words such as OR or AND * are searched as text and find nothing.
        EXPECT_EQ(store.bySerialNumber(QString::fromLatin1(k.text)), k.found) << k.text;
    }
}

TEST_F(RecordStoreTest, GivesTheRecordsOfLocalDaysOldestFirst) {
    RecordStore store(file());
    ASSERT_TRUE(store.open().outcome.ok());
    // Two records on each of four local days, one at the first instant of the day and one at the
    // last millisecond.
    const QDate day(2026, 12, 9);
    std::vector<ProductionRecord> all;
    for (int d = 0; d < 4; ++d) {
        for (const QTime t : {QTime(0, 0), QTime(23, 59, 59, 999)}) {
            all.push_back(recordAt(QDateTime(day.addDays(d), t), Verdict::Passed));
            ASSERT_TRUE(store.add(all.back()).ok());
        }
    }
    // Both end days are included. Days 10 and 11 give records 2 to 5; the same day at both ends
    // gives that day's two; days with no records give nothing.
    EXPECT_EQ(store.between(day.addDays(1), day.addDays(2)),
              (std::vector<ProductionRecord>(all.begin() + 2, all.begin() + 6)));
    EXPECT_EQ(store.between(day.addDays(3), day.addDays(3)),
              (std::vector<ProductionRecord>(all.begin() + 6, all.end())));
    EXPECT_TRUE(store.between(day.addDays(5), day.addDays(9)).empty());
}

TEST_F(RecordStoreTest, RecordsWaitForTheLineUntilMarkedSent) {
    RecordStore store(file());
    ASSERT_TRUE(store.open().outcome.ok());
    const QDateTime t0(QDate(2026, 12, 10), QTime(9, 0));
    std::vector<ProductionRecord> all;
    for (int i = 0; i < 4; ++i) {
        all.push_back(recordAt(t0.addSecs(i), Verdict::Passed));
        ASSERT_TRUE(store.add(all.back()).ok());
    }
    EXPECT_EQ(store.waitingCount(), 4);
    // The first and third keys are marked sent, leaving the second and fourth waiting, oldest
    // first. A limit of 1 keeps only the second.
    ASSERT_TRUE(store.markSent({all[0].key, all[2].key}).ok());
    EXPECT_EQ(store.waitingCount(), 2);
    EXPECT_EQ(store.waiting(10), (std::vector<ProductionRecord>{all[1], all[3]}));
    EXPECT_EQ(store.waiting(1), std::vector<ProductionRecord>{all[1]});
}

TEST_F(RecordStoreTest, AStoreThatIsNotOpenRefusesRecordsWithAReason) {
    RecordStore store(file());
    // A store that was never opened refuses records as Other, with a message, and ready() stays
    // false until open() succeeds.
    const StoreOutcome added = store.add(fullRecord());
    EXPECT_EQ(added.status, StoreStatus::Other);
    EXPECT_FALSE(added.systemWords.isEmpty());
    EXPECT_FALSE(store.ready().ok());
    ASSERT_TRUE(store.open().outcome.ok());
    EXPECT_TRUE(store.ready().ok());
}

}  // namespace
}  // namespace vfd::records
