// SPDX-License-Identifier: GPL-3.0-or-later
// The line database against a real PostgreSQL server that the test starts itself, on a free
// local port, in a scratch folder. initdb refuses to run as root, so under root the server runs
// as the user "postgres" that Debian's package makes. A server that cannot be started fails
// every test here with the reason.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "records/line_sender.h"
#include "records/line_sync.h"
#include "records/record_store.h"
#include "records_fixture.h"
#include "support/pg_server.h"

namespace vfd::records {
namespace {

class LineSyncTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<vfd::testing::PgServer>();
        whyNot = server->start();
        if (whyNot.isEmpty()) {
            // As the administrator does it once for the line.
            qputenv("PGPASSWORD", vfd::testing::kPgPassword.toUtf8());
            QString report;
            if (!LineSync::setUp(server->conninfo(), &report)) {
                whyNot = QStringLiteral("the line database setup failed: ") + report;
            }
        }
    }
    static void TearDownTestSuite() {
        server->stop();
        server.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(whyNot.isEmpty())
            << "the PostgreSQL server did not start: " << whyNot.toStdString();
        if (!server->running()) {
            const QString why = server->resume();
            ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        }
        // libpq reads it when it connects; so does every station started from here.
        qputenv("PGPASSWORD", vfd::testing::kPgPassword.toUtf8());
        qunsetenv("PGPASSFILE");
    }

    // The keys the server holds, and how many rows.
    static QStringList serverKeys() {
        QStringList keys;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "check");
            db.setConnectOptions(server->conninfo());
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT record_key FROM %1").arg(LineSync::kTable))) {
                while (q.next()) {
                    keys << q.value(0).toString();
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("check");
        return keys;
    }

    // Runs statements on the server as its administrator; the first value of the last.
    static QVariant onServer(const QStringList& statements) {
        QVariant last;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "admin");
            db.setConnectOptions(server->conninfo());
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            for (const QString& statement : statements) {
                EXPECT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
                last = q.next() ? q.value(0) : QVariant();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("admin");
        return last;
    }

    std::vector<ProductionRecord> addRecords(RecordStore& store, int count,
                                             const QString& station) {
        std::vector<ProductionRecord> added;
        for (int i = 0; i < count; ++i) {
            added.push_back(testing::fullRecord(QStringLiteral("%1-%2").arg(station).arg(i)));
            added.back().station = station;
            EXPECT_TRUE(store.add(added.back()).ok());
        }
        return added;
    }

    static inline std::unique_ptr<vfd::testing::PgServer> server;
    static inline QString whyNot;
    QTemporaryDir dir;
};

TEST_F(LineSyncTest, TwoStationsSendingAtOnceLoseNothingAndNeverCollide) {
    // One station has its password in the environment, the other in a pgpass file.
    const QString pgpass = server->scratch(QStringLiteral("station-b.pgpass"));
    testing::writeBytes(pgpass, QStringLiteral("127.0.0.1:*:*:%1:%2\n")
                                    .arg(vfd::testing::kPgUser, vfd::testing::kPgPassword)
                                    .toUtf8());
    ::chmod(QFile::encodeName(pgpass).constData(), 0600);
    const QStringList before = serverKeys();

    constexpr int kEach = 40;
    QProcess stations[2];
    for (int i = 0; i < 2; ++i) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (i == 1) {
            env.remove(QStringLiteral("PGPASSWORD"));
            env.insert(QStringLiteral("PGPASSFILE"), pgpass);
        }
        stations[i].setProcessEnvironment(env);
        stations[i].start(
            QStringLiteral(RECORD_STATION),
            {"sync", dir.filePath(QStringLiteral("station-%1.sqlite").arg(i)), server->conninfo(),
             QString::number(kEach), QStringLiteral("station-%1").arg(i)});
    }
    QSet<QString> printed;
    for (QProcess& station : stations) {
        ASSERT_TRUE(station.waitForFinished(60000));
        const QString out = QString::fromLatin1(station.readAllStandardOutput());
        EXPECT_EQ(station.exitCode(), 0)
            << out.toStdString() << station.readAllStandardError().toStdString();
        QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.takeLast(), QStringLiteral("waiting 0"));
        EXPECT_EQ(lines.size(), kEach);
        for (const QString& key : lines) {
            printed.insert(key);
        }
    }
    EXPECT_EQ(printed.size(), 2 * kEach);
    const QStringList after = serverKeys();
    EXPECT_EQ(after.size(), before.size() + 2 * kEach);
    const QSet<QString> held(after.begin(), after.end());
    for (const QString& key : printed) {
        EXPECT_TRUE(held.contains(key)) << "missing on the server: " << key.toStdString();
    }
}

TEST_F(LineSyncTest, RecordsWaitWhileTheServerIsDownAndGoWhenItIsBack) {
    RecordStore store(dir.filePath(QStringLiteral("station.sqlite")));
    ASSERT_TRUE(store.open().outcome.ok());
    LineSync sync(store, server->conninfo());
    ASSERT_TRUE(sync.configurationProblem().isEmpty());

    const auto first = addRecords(store, 2, QStringLiteral("down-1"));
    SyncOutcome out = sync.syncNow();
    ASSERT_TRUE(out.ok()) << out.words.toStdString();
    EXPECT_EQ(out.sent, 2);
    EXPECT_EQ(sync.waitingCount(), 0);

    ASSERT_TRUE(server->stop().isEmpty());
    const auto during = addRecords(store, 3, QStringLiteral("down-2"));
    QElapsedTimer took;
    took.start();
    out = sync.syncNow();
    EXPECT_EQ(out.status, SyncStatus::Unreachable);
    EXPECT_EQ(out.waiting, 3);
    EXPECT_EQ(sync.waitingCount(), 3);
    EXPECT_FALSE(out.words.isEmpty());
    // A refused connection is told at once; the connect timeout bounds a silent one.
    EXPECT_LT(took.elapsed(), (LineSync::kConnectTimeoutS + 2) * 1000);

    ASSERT_TRUE(server->resume().isEmpty());
    out = sync.syncNow();
    ASSERT_TRUE(out.ok()) << out.words.toStdString();
    EXPECT_EQ(out.sent, 3);
    EXPECT_EQ(out.waiting, 0);
    const QStringList keys = serverKeys();
    for (const auto* batch : {&first, &during}) {
        for (const ProductionRecord& r : *batch) {
            EXPECT_TRUE(keys.contains(r.key)) << r.key.toStdString();
        }
    }
}

TEST_F(LineSyncTest, AfterAFailedTryTheTimersCallLeavesTheServerAloneForAWhile) {
    RecordStore store(dir.filePath(QStringLiteral("station.sqlite")));
    ASSERT_TRUE(store.open().outcome.ok());
    qint64 now = 0;
    LineSync sync(store, server->conninfo(), [&now] { return now; });

    ASSERT_TRUE(server->stop().isEmpty());
    addRecords(store, 1, QStringLiteral("backoff"));
    EXPECT_EQ(sync.syncDue().status, SyncStatus::Unreachable);
    ASSERT_TRUE(server->resume().isEmpty());
    // The server is back, but the wait is not over: it is not asked.
    now = LineSync::kFirstRetryMs - 1;
    SyncOutcome out = sync.syncDue();
    EXPECT_EQ(out.status, SyncStatus::Unreachable);
    EXPECT_EQ(out.waiting, 1);
    now = LineSync::kFirstRetryMs;
    out = sync.syncDue();
    ASSERT_TRUE(out.ok()) << out.words.toStdString();
    EXPECT_EQ(out.sent, 1);

    // Each failure in a row doubles the wait; a success ends it.
    ASSERT_TRUE(server->stop().isEmpty());
    addRecords(store, 2, QStringLiteral("backoff-2"));
    EXPECT_FALSE(sync.syncDue().ok());  // tried at once: the last try went well
    now += LineSync::kFirstRetryMs;
    EXPECT_FALSE(sync.syncDue().ok());  // tried again: the next wait is twice as long
    ASSERT_TRUE(server->resume().isEmpty());
    now += 2 * LineSync::kFirstRetryMs - 1;
    EXPECT_FALSE(sync.syncDue().ok());
    now += 1;
    out = sync.syncDue();
    ASSERT_TRUE(out.ok()) << out.words.toStdString();
    EXPECT_EQ(out.sent, 2);
    // syncNow() is the operator's: it always asks.
    EXPECT_TRUE(sync.syncNow().ok());
}

TEST_F(LineSyncTest, ARecordSentAgainIsTakenOnceAndTheResendSucceeds) {
    RecordStore station(dir.filePath(QStringLiteral("station.sqlite")));
    ASSERT_TRUE(station.open().outcome.ok());
    const auto records = addRecords(station, 3, QStringLiteral("resend"));
    LineSync sync(station, server->conninfo());
    ASSERT_TRUE(sync.syncNow().ok());
    const qsizetype held = serverKeys().size();

    // The same records again, as from a file restored from a backup: none of them sent.
    RecordStore restored(dir.filePath(QStringLiteral("restored.sqlite")));
    ASSERT_TRUE(restored.open().outcome.ok());
    for (const ProductionRecord& r : records) {
        ASSERT_TRUE(restored.add(r).ok());
    }
    LineSync again(restored, server->conninfo());
    const SyncOutcome out = again.syncNow();
    ASSERT_TRUE(out.ok()) << out.words.toStdString();
    EXPECT_EQ(out.sent, 3);
    EXPECT_EQ(restored.waitingCount(), 0);
    EXPECT_EQ(serverKeys().size(), held);
}

TEST_F(LineSyncTest, WithoutThePasswordRecordsWaitAndThePasswordIsNeverKept) {
    RecordStore store(dir.filePath(QStringLiteral("station.sqlite")));
    ASSERT_TRUE(store.open().outcome.ok());
    addRecords(store, 2, QStringLiteral("nopw"));
    LineSync sync(store, server->conninfo());

    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", QFile::encodeName(dir.filePath(QStringLiteral("none"))));
    SyncOutcome out = sync.syncNow();
    EXPECT_EQ(out.status, SyncStatus::Unreachable);
    EXPECT_TRUE(out.words.contains(QStringLiteral("password"))) << out.words.toStdString();
    EXPECT_EQ(out.waiting, 2);

    qputenv("PGPASSWORD", vfd::testing::kPgPassword.toUtf8());
    out = sync.syncNow();
    ASSERT_TRUE(out.ok()) << out.words.toStdString();
    EXPECT_FALSE(out.words.contains(vfd::testing::kPgPassword));
    for (const char* part : {"", "-wal"}) {
        EXPECT_FALSE(testing::bytesOf(store.path() + QLatin1String(part))
                         .contains(vfd::testing::kPgPassword.toUtf8()))
            << part;
    }

    // A password written into the connection is refused before anything is sent.
    LineSync given(store,
                   server->conninfo() + QStringLiteral(" password=") + vfd::testing::kPgPassword);
    EXPECT_FALSE(given.configurationProblem().isEmpty());
    const SyncOutcome refused = given.syncNow();
    EXPECT_EQ(refused.status, SyncStatus::BadConfiguration);
    EXPECT_FALSE(refused.words.contains(vfd::testing::kPgPassword));
}

// One record the server will not take (here a rule of the server's own) is set aside with the
// server's words; the records before and after it arrive, and nothing waits for it.
TEST_F(LineSyncTest, ARecordTheServerRefusesIsSetAsideAndTheOthersArrive) {
    RecordStore store(dir.filePath(QStringLiteral("station.sqlite")));
    ASSERT_TRUE(store.open().outcome.ok());
    LineSync sync(store, server->conninfo());
    addRecords(store, 1, QStringLiteral("first"));
    ASSERT_TRUE(sync.syncNow().ok());  // the table is there
    onServer({QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT no_station_x CHECK (station <> "
                             "'station x')")
                  .arg(LineSync::kTable)});
    const auto before = addRecords(store, 2, QStringLiteral("before"));
    const auto refused = addRecords(store, 1, QStringLiteral("station x"));
    const auto after = addRecords(store, 2, QStringLiteral("after"));

    const SyncOutcome out = sync.syncNow();
    onServer({QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT no_station_x").arg(LineSync::kTable)});
    ASSERT_TRUE(out.ok()) << out.words.toStdString();
    EXPECT_EQ(out.sent, 4);
    EXPECT_EQ(out.waiting, 0);
    EXPECT_EQ(out.refused, 1);
    EXPECT_TRUE(out.refusal.contains(QStringLiteral("no_station_x"))) << out.refusal.toStdString();
    const QStringList keys = serverKeys();
    for (const auto* group : {&before, &after}) {
        for (const ProductionRecord& r : *group) {
            EXPECT_TRUE(keys.contains(r.key)) << r.station.toStdString();
        }
    }
    EXPECT_FALSE(keys.contains(refused.front().key));
    // Kept, not deleted, and not offered again.
    EXPECT_EQ(store.refusedCount(), 1);
    EXPECT_EQ(store.last(10).size(), 6u);
    EXPECT_EQ(sync.syncNow().sent, 0);

    // A server that takes nothing now (here its table is away) is no reason to set records
    // aside: they wait, and go once it takes them again.
    const QString away = QStringLiteral("ALTER TABLE %1 RENAME TO %2");
    onServer({away.arg(LineSync::kTable, QStringLiteral("records_away"))});
    addRecords(store, 2, QStringLiteral("later"));
    const SyncOutcome waited = sync.syncNow();
    onServer({away.arg(QStringLiteral("records_away"), LineSync::kTable)});
    EXPECT_FALSE(waited.ok());
    EXPECT_EQ(waited.waiting, 2);
    EXPECT_EQ(store.refusedCount(), 1);
    const SyncOutcome back = sync.syncNow();
    EXPECT_TRUE(back.ok()) << back.words.toStdString();
    EXPECT_EQ(back.sent, 2);
}

// Without sslmode the station's connection is encrypted; verify-full with the line's certificate
// authority takes the server's certificate for its own name and refuses it for another.
TEST_F(LineSyncTest, TheConnectionIsEncryptedByDefaultAndVerifyFullChecksTheName) {
    RecordStore store(dir.filePath(QStringLiteral("station.sqlite")));
    ASSERT_TRUE(store.open().outcome.ok());
    addRecords(store, 1, QStringLiteral("tls"));
    LineSync sync(store, server->conninfo());
    EXPECT_TRUE(sync.encrypted());
    ASSERT_TRUE(sync.syncNow().ok());
    // The sync keeps its connection; the server says how it came.
    EXPECT_GE(onServer({QStringLiteral("SELECT count(*) FROM pg_stat_ssl s JOIN "
                                       "pg_stat_activity a USING (pid) WHERE s.ssl AND "
                                       "a.pid <> pg_backend_pid()")})
                  .toInt(),
              1);

    const QString port = server->conninfo().section(QStringLiteral("port="), 1).section(u' ', 0, 0);
    const QString checked =
        QStringLiteral("port=%1 dbname=postgres user=%2 sslmode=verify-full sslrootcert=%3")
            .arg(port, vfd::testing::kPgUser, server->authorityFile());
    addRecords(store, 1, QStringLiteral("tls"));
    LineSync wrongName(store, QStringLiteral("host=127.0.0.1 ") + checked);
    const SyncOutcome refused = wrongName.syncNow();
    EXPECT_EQ(refused.status, SyncStatus::Unreachable);
    EXPECT_TRUE(refused.words.contains(QStringLiteral("does not match host name")))
        << refused.words.toStdString();
    EXPECT_EQ(refused.waiting, 1);
    LineSync rightName(store, QStringLiteral("host=localhost ") + checked);
    const SyncOutcome sent = rightName.syncNow();
    EXPECT_TRUE(sent.ok()) << sent.words.toStdString();

    LineSync plain(store, server->conninfo() + QStringLiteral(" sslmode=disable"));
    EXPECT_FALSE(plain.encrypted());
}

// A server whose backend stops in the middle (kill -STOP) never answers; the sender on its own
// thread gives up after its deadline, says so, and leaves the caller free all the while. Once
// the backend goes on, the records go.
TEST_F(LineSyncTest, AServerThatStopsAnsweringHoldsNobodyAndGetsTheRecordsOnceBack) {
    const QString path = dir.filePath(QStringLiteral("station.sqlite"));
    RecordStore store(path);
    ASSERT_TRUE(store.open().outcome.ok());
    LineSender sender(path, server->conninfo() + QStringLiteral(" application_name=stopped"));
    sender.setDeadlineMs(1000);
    addRecords(store, 1, QStringLiteral("stop"));
    sender.poke();
    ASSERT_TRUE(sender.waitUntilIdle(20000));
    ASSERT_TRUE(sender.last().ok()) << sender.last().words.toStdString();

    const qint64 backend = onServer({QStringLiteral("SELECT pid FROM pg_stat_activity WHERE "
                                                    "application_name = 'stopped'")})
                               .toLongLong();
    ASSERT_GT(backend, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(backend), SIGSTOP), 0);
    addRecords(store, 2, QStringLiteral("stop"));
    QElapsedTimer caller;
    caller.start();
    sender.poke();
    EXPECT_LT(caller.elapsed(), 100);  // the poke itself returns at once
    const bool ended = sender.waitUntilIdle(8000);
    const qint64 took = caller.elapsed();
    ::kill(static_cast<pid_t>(backend), SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_LT(took, 4000);
    EXPECT_EQ(sender.last().status, SyncStatus::Unreachable);
    EXPECT_EQ(sender.last().words, QStringLiteral("the server does not answer"));
    EXPECT_EQ(store.waitingCount(), 2);

    // The sender waits a little after a failed try; a new one asks at once.
    LineSender again(path, server->conninfo());
    again.poke();
    ASSERT_TRUE(again.waitUntilIdle(20000));
    EXPECT_TRUE(again.last().ok()) << again.last().words.toStdString();
    EXPECT_EQ(store.waitingCount(), 0);
}

// After the administrator's setup, stations with login roles of their own (members of the
// station group) send at once and everything arrives; a station can neither drop nor change the
// table, nor read more of it than the keys; a reader reads it all and changes nothing.
TEST_F(LineSyncTest, StationsWithTheirOwnRolesInsertAndCanDoNothingElse) {
    onServer({QStringLiteral("DROP ROLE IF EXISTS station_a"),
              QStringLiteral("DROP ROLE IF EXISTS station_b"),
              QStringLiteral("DROP ROLE IF EXISTS supervisor"),
              QStringLiteral("CREATE ROLE station_a LOGIN PASSWORD '%1' IN ROLE %2")
                  .arg(vfd::testing::kPgPassword, LineSync::kStationRole),
              QStringLiteral("CREATE ROLE station_b LOGIN PASSWORD '%1' IN ROLE %2")
                  .arg(vfd::testing::kPgPassword, LineSync::kStationRole),
              QStringLiteral("CREATE ROLE supervisor LOGIN PASSWORD '%1' IN ROLE %2")
                  .arg(vfd::testing::kPgPassword, LineSync::kReaderRole)});
    auto as = [](const QString& user) {
        QString c = server->conninfo();
        return c.replace(QStringLiteral("user=") + vfd::testing::kPgUser,
                         QStringLiteral("user=") + user);
    };
    RecordStore a(dir.filePath(QStringLiteral("a.sqlite")));
    RecordStore b(dir.filePath(QStringLiteral("b.sqlite")));
    ASSERT_TRUE(a.open().outcome.ok());
    ASSERT_TRUE(b.open().outcome.ok());
    const auto fromA = addRecords(a, 30, QStringLiteral("station a"));
    const auto fromB = addRecords(b, 30, QStringLiteral("station b"));
    LineSync syncA(a, as(QStringLiteral("station_a")));
    LineSync syncB(b, as(QStringLiteral("station_b")));
    const SyncOutcome outA = syncA.syncNow();
    const SyncOutcome outB = syncB.syncNow();
    ASSERT_TRUE(outA.ok()) << outA.words.toStdString();
    ASSERT_TRUE(outB.ok()) << outB.words.toStdString();
    const QStringList keys = serverKeys();
    for (const auto* records : {&fromA, &fromB}) {
        for (const ProductionRecord& r : *records) {
            EXPECT_TRUE(keys.contains(r.key));
        }
    }
    // What a station's role may and may not do, tried as station a.
    struct Try {
        const char* user;
        const char* statement;
        bool allowed;
    };
    const QString table = LineSync::kTable;
    for (const Try& t : {Try{"station_a", "SELECT record_key FROM %1 LIMIT 1", true},
                         Try{"station_a", "SELECT serial_number FROM %1 LIMIT 1", false},
                         Try{"station_a", "DELETE FROM %1", false},
                         Try{"station_a", "UPDATE %1 SET verdict = 'passed'", false},
                         Try{"station_a", "ALTER TABLE %1 ADD COLUMN mine text", false},
                         Try{"station_a", "DROP TABLE %1", false},
                         Try{"station_a", "CREATE TABLE station_own (x int)", false},
                         Try{"supervisor", "SELECT serial_number, verdict FROM %1 LIMIT 1", true},
                         Try{"supervisor", "DELETE FROM %1", false},
                         Try{"supervisor",
                             "INSERT INTO %1 (record_key, started_utc, verdict) VALUES "
                             "(gen_random_uuid(), now(), 'passed')",
                             false}}) {
        bool done = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "role");
            db.setConnectOptions(as(QLatin1String(t.user)));
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            QString statement = QString::fromLatin1(t.statement);
            if (statement.contains(QStringLiteral("%1"))) {
                statement = statement.arg(table);
            }
            done = q.exec(statement);
            db.close();
        }
        QSqlDatabase::removeDatabase("role");
        EXPECT_EQ(done, t.allowed) << t.user << ": " << t.statement;
    }
    // The line's figures are for readers.
    const QDateTime from = fromA.front().started.addSecs(-1);
    const QDateTime to = fromA.front().started.addSecs(1);
    int tests = 0;
    QString words;
    EXPECT_TRUE(LineSync::forEachLineTest(
        as(QStringLiteral("supervisor")), from, to, [&tests](const TestRow&) { ++tests; }, &words))
        << words.toStdString();
    EXPECT_GE(tests, 60);
    EXPECT_FALSE(LineSync::forEachLineTest(
        as(QStringLiteral("station_a")), from, to, [](const TestRow&) {}, &words));
    EXPECT_TRUE(words.contains(QStringLiteral("permission denied"))) << words.toStdString();
}

// A station whose records need a newer layout than the server's table has keeps them waiting and
// says why, until the setup has brought the server up to date.
TEST_F(LineSyncTest, AnOlderLayoutOnTheServerKeepsTheRecordsWaitingUntilTheSetup) {
    onServer({QStringLiteral("UPDATE %1 SET version = 0").arg(LineSync::kVersionTable)});
    RecordStore store(dir.filePath(QStringLiteral("station.sqlite")));
    ASSERT_TRUE(store.open().outcome.ok());
    addRecords(store, 2, QStringLiteral("newer"));
    LineSync sync(store, server->conninfo());
    const SyncOutcome waiting = sync.syncNow();
    EXPECT_FALSE(waiting.ok());
    EXPECT_EQ(waiting.waiting, 2);
    EXPECT_TRUE(waiting.words.contains(QStringLiteral("--line-database-setup")))
        << waiting.words.toStdString();
    QString report;
    ASSERT_TRUE(LineSync::setUp(server->conninfo(), &report)) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("vfd_station"))) << report.toStdString();
    EXPECT_TRUE(sync.syncNow().ok());
    EXPECT_EQ(store.waitingCount(), 0);
}

// The deadline is for a server that says nothing: a long send after an outage, each batch
// answered, is not cut short however long it takes in all.
TEST_F(LineSyncTest, ALongSendThatGoesWellIsNotCutShortByTheDeadline) {
    const QString path = dir.filePath(QStringLiteral("station.sqlite"));
    RecordStore store(path);
    ASSERT_TRUE(store.open().outcome.ok());
    std::vector<ProductionRecord> many;
    for (int i = 0; i < 20000; ++i) {
        many.push_back(testing::fullRecord(QStringLiteral("long-%1").arg(i)));
    }
    ASSERT_TRUE(store.addMany(many).ok());
    LineSender sender(path, server->conninfo());
    // Far longer than one batch takes even on a loaded machine, far shorter than all of them.
    sender.setDeadlineMs(3000);
    QElapsedTimer took;
    took.start();
    sender.poke();
    ASSERT_TRUE(sender.waitUntilIdle(120000));
    EXPECT_TRUE(sender.last().ok()) << sender.last().words.toStdString();
    EXPECT_EQ(sender.last().sent, 20000);
    EXPECT_EQ(store.waitingCount(), 0);
    std::printf("20,000 records sent in %lld ms with a 3000 ms deadline\n",
                static_cast<long long>(took.elapsed()));
}

TEST(LineConnection, ReadsLibpqKeywordsAndNamesItsTargetWithoutSecrets) {
    QString problem;
    const auto c = LineConnection::parse(
        QStringLiteral("host=db.line port = 5433 dbname='line records' user=st\\3"), &problem);
    ASSERT_TRUE(c) << problem.toStdString();
    EXPECT_EQ(c->value(QStringLiteral("dbname")), QStringLiteral("line records"));
    EXPECT_EQ(c->target(), QStringLiteral("st3@db.line:5433/line records"));
    const auto back = LineConnection::parse(c->toConninfo(), &problem);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->options, c->options);

    // A password in any form is refused, and the refusal never repeats it.
    for (const char* bad :
         {"", "host", "dbname='open", "host=a password=x", "postgresql://u:pw-x@db.line/prod",
          "host=a dbname='postgresql://u:pw-x@db.line/prod'", "host=a dbname='password=pw-x'"}) {
        problem.clear();
        EXPECT_FALSE(LineConnection::parse(QString::fromLatin1(bad), &problem)) << bad;
        EXPECT_FALSE(problem.isEmpty()) << bad;
        EXPECT_FALSE(problem.contains(QStringLiteral("pw-x"))) << problem.toStdString();
    }
}

}  // namespace
}  // namespace vfd::records
