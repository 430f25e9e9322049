// SPDX-License-Identifier: GPL-3.0-or-later
// Two stations, each a Tymbrik window in a process of its own testing its own virtual display,
// send their records to one PostgreSQL server that the test starts itself. The server is stopped
// in the middle of the run: the records wait at the stations and arrive once it is back.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "records/line_sync.h"
#include "records/record_store.h"
#include "station_test.h"
#include "support/operator_hand.h"
#include "support/pg_server.h"
#include "support/scripted_dialogs.h"
#include "support/sim_process.h"
#include "testtool/tymbrik_window.h"

namespace vfd {
namespace {

using testing::StationProcess;

constexpr int kRunsEach = 3;

// A server of the test's own, with the administrator's setup done before any station sends;
// the stations' password in the environment.
void startLine(testing::PgServer& server) {
    const QString why = server.start();
    ASSERT_TRUE(why.isEmpty()) << "the PostgreSQL server did not start: " << why.toStdString();
    qputenv("PGPASSWORD", testing::kPgPassword.toUtf8());
    QString report;
    ASSERT_TRUE(records::LineSync::setUp(server.conninfo(), &report)) << report.toStdString();
}
// Long enough for the station's sync between two tests.
constexpr int kPauseMs = 5500;

TEST(LineDatabase, TwoStationsWriteAtOnceAndNothingIsLostWhileTheServerIsAway) {
    testing::PgServer server;
    ASSERT_NO_FATAL_FAILURE(startLine(server));

    testing::usePrivatePortFolder();
    testing::SimProcess first(1);
    testing::SimProcess second(2);
    ASSERT_TRUE(first.started()) << first.output().toStdString();
    ASSERT_TRUE(second.started()) << second.output().toStdString();

    QTemporaryDir local;
    std::vector<std::unique_ptr<StationProcess>> stations;
    for (int n = 1; n <= 2; ++n) {
        stations.push_back(std::make_unique<StationProcess>(
            QStringLiteral(TYMBRIK_STATION),
            QStringList{"--records", local.filePath(QStringLiteral("station-%1.sqlite").arg(n)),
                        "--port", QString::number(n), "--station",
                        QStringLiteral("station %1").arg(n), "--runs", QString::number(kRunsEach),
                        "--pause", QString::number(kPauseMs), "--line-database", server.conninfo(),
                        "--linger", "90"}));
        // Each window searches every port by opening it: the next station starts once this
        // one's search is over, or each would find the other's display busy.
        ASSERT_TRUE(stations.back()->waitFor(QStringLiteral("ready"), 1, 30000))
            << stations.back()->everything().toStdString();
        EXPECT_EQ(stations.back()->lines(QStringLiteral("ready")),
                  QStringList{QStringLiteral("com %1").arg(n)});
    }
    // Both have tested a display before the server goes away.
    for (auto& s : stations) {
        ASSERT_TRUE(s->waitFor(QStringLiteral("shown"), 1, 30000)) << s->everything().toStdString();
    }
    ASSERT_TRUE(server.stop().isEmpty());
    // The rest of the runs happen without it; the stations say that records wait.
    for (auto& s : stations) {
        ASSERT_TRUE(s->waitFor(QStringLiteral("shown"), kRunsEach, 60000))
            << s->everything().toStdString();
    }
    // Each station tried the server while it was away, said so, and kept the records waiting.
    for (auto& s : stations) {
        const auto triedAndWaits = [&] {
            for (const QString& state : s->lines(QStringLiteral("state"))) {
                if (state.contains(QLatin1String("waiting for the line database")) &&
                    state.contains(QLatin1String("Line database"))) {
                    return true;
                }
            }
            return false;
        };
        QElapsedTimer waited;
        waited.start();
        while (!triedAndWaits() && waited.elapsed() < 30000) {
            s->waitFor(QStringLiteral("done"), 1, 500);
        }
        EXPECT_TRUE(triedAndWaits()) << s->everything().toStdString();
    }
    ASSERT_TRUE(server.resume().isEmpty());
    for (auto& s : stations) {
        ASSERT_TRUE(s->finish(120000)) << s->everything().toStdString();
        EXPECT_EQ(s->lines(QStringLiteral("done")), QStringList{QString()})
            << "records still waiting: " << s->everything().toStdString();
        EXPECT_EQ(s->lines(QStringLiteral("shown")), QStringList(kRunsEach, QStringLiteral("OK!")));
    }

    // Every record of both stations is on the server once, under its station's name, and the
    // same keys are in the stations' own files.
    const QString table = records::LineSync::kTable;
    const QStringList onServer = testing::queryColumn(
        QStringLiteral("QPSQL"), {}, QStringLiteral("SELECT record_key FROM %1").arg(table),
        server.conninfo());
    EXPECT_EQ(onServer.size(), 2 * kRunsEach) << onServer.join(' ').toStdString();
    EXPECT_EQ(QSet<QString>(onServer.begin(), onServer.end()).size(), 2 * kRunsEach);
    for (int n = 1; n <= 2; ++n) {
        const QStringList perStation = testing::queryColumn(
            QStringLiteral("QPSQL"), {},
            QStringLiteral("SELECT record_key FROM %1 WHERE station = 'station %2' ORDER BY 1")
                .arg(table)
                .arg(n),
            server.conninfo());
        QStringList kept = testing::queryColumn(
            QStringLiteral("QSQLITE"), local.filePath(QStringLiteral("station-%1.sqlite").arg(n)),
            QStringLiteral("SELECT record_key FROM records ORDER BY 1"));
        EXPECT_EQ(perStation, kept) << "station " << n;
    }
}

// A display whose serial number holds a zero byte and control bytes: the record is kept with
// them written out, and the server takes it and every record after it.
TEST(LineDatabase, ASerialNumberWithAZeroByteDoesNotStopTheRecordsAfterIt) {
    testing::PgServer server;
    ASSERT_NO_FATAL_FAILURE(startLine(server));
    testing::usePrivatePortFolder();
    testing::SimProcess display(1, {"--serial-hex", "5644000D1B5B3331"});
    ASSERT_TRUE(display.started()) << display.output().toStdString();

    QTemporaryDir local;
    StationProcess station(
        QStringLiteral(TYMBRIK_STATION),
        QStringList{"--records", local.filePath(QStringLiteral("station.sqlite")), "--port", "1",
                    "--runs", "2", "--tick", "Check_SN", "--line-database", server.conninfo(),
                    "--linger", "60"});
    ASSERT_TRUE(station.finish(120000)) << station.everything().toStdString();
    EXPECT_EQ(station.lines(QStringLiteral("done")), QStringList{QString()})
        << "records still waiting: " << station.everything().toStdString();
    const QStringList serials = testing::queryColumn(
        QStringLiteral("QPSQL"), {},
        QStringLiteral("SELECT serial_number || ' ' || serial_reply_hex FROM %1")
            .arg(records::LineSync::kTable),
        server.conninfo());
    EXPECT_EQ(serials, QStringList(2, QStringLiteral("VD\\x00\\x0D\\x1B[31 5644000D1B5B3331")));
}

// A station whose window is closed sends what waits from the command line; the exit code says
// whether everything arrived.
TEST(LineDatabase, SendWithoutAWindowSaysWhetherEverythingArrived) {
    testing::PgServer server;
    ASSERT_NO_FATAL_FAILURE(startLine(server));
    QTemporaryDir local;
    const QString file = local.filePath(QStringLiteral("station.sqlite"));
    {
        records::RecordStore store(file);
        ASSERT_TRUE(store.open().outcome.ok());
        for (int i = 0; i < 3; ++i) {
            records::ProductionRecord r = records::beginRecord(QStringLiteral("closed"));
            r.serialNumber = QStringLiteral("VD%1").arg(i);
            r.verdict = records::Verdict::Passed;
            records::endRecord(r, 10);
            ASSERT_TRUE(store.add(r).ok());
        }
    }
    auto send = [&](const QString& conninfo, QString* said) {
        QProcess tymbrik;
        tymbrik.start(QStringLiteral(TYMBRIK_PATH),
                      {"--records", file, "--line-database", conninfo, "--send"});
        EXPECT_TRUE(tymbrik.waitForFinished(60000));
        *said = QString::fromLocal8Bit(tymbrik.readAllStandardOutput() +
                                       tymbrik.readAllStandardError());
        return tymbrik.exitCode();
    };
    QString said;
    ASSERT_TRUE(server.stop().isEmpty());
    EXPECT_EQ(send(server.conninfo(), &said), 3) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("3 still waiting"))) << said.toStdString();
    ASSERT_TRUE(server.resume().isEmpty());
    EXPECT_EQ(send(server.conninfo(), &said), 0) << said.toStdString();
    EXPECT_TRUE(said.startsWith(QStringLiteral("3 sent to "))) << said.toStdString();
    EXPECT_EQ(send(server.conninfo() + QStringLiteral(" password=x"), &said), 2);

    // The whole line's figures, from the server.
    QProcess summary;
    summary.start(QStringLiteral(TYMBRIK_PATH),
                  {"--summary", "--json", "--line-database", server.conninfo(), "--from",
                   QDate::currentDate().addDays(-1).toString(Qt::ISODate)});
    ASSERT_TRUE(summary.waitForFinished(60000));
    ASSERT_EQ(summary.exitCode(), 0) << summary.readAllStandardError().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(summary.readAllStandardOutput()).object();
    EXPECT_EQ(json.value("units").toInt(), 3);
    EXPECT_EQ(json.value("first_passed").toInt(), 3);
    EXPECT_EQ(json.value("tests").toInt(), 3);
    EXPECT_TRUE(json.value("source").toString().startsWith(QStringLiteral("line database ")));
}

// The server's backend stops in the middle (kill -STOP): the window goes on as if nothing had
// happened. Its events run at once, a screen test through the virtual display runs to its
// verdict and keeps its record, the line says the server does not answer, and closing the
// window does not wait for the server. Once the backend goes on, the records arrive.
TEST(LineDatabase, AServerThatStopsAnsweringCostsTheWindowNothing) {
    testing::PgServer server;
    ASSERT_NO_FATAL_FAILURE(startLine(server));
    testing::usePrivatePortFolder();
    testing::SimProcess display(1);
    ASSERT_TRUE(display.started()) << display.output().toStdString();

    QTemporaryDir local;
    testing::ScriptedDialogs dialogs;
    testtool::TymbrikWindowServices services;
    services.dialogs = &dialogs;
    services.recordsPath = local.filePath(QStringLiteral("station.sqlite"));
    services.lineDatabase = server.conninfo() + QStringLiteral(" application_name=window");
    auto window = std::make_unique<testtool::TymbrikWindow>(services);
    testing::OperatorHand hand{[&window] { return window ? &window->messageWindow() : nullptr; }};
    auto* start = window->findChild<QPushButton*>(QStringLiteral("ScreenTest"));
    auto* state = window->findChild<QLabel*>(QStringLiteral("LineDatabaseState"));
    records::LineSender* sender = window->recorder().lineSender();
    ASSERT_NE(sender, nullptr);
    sender->setDeadlineMs(2000);

    start->click();
    ASSERT_EQ(hand.shown.value(hand.shown.size() - 1), QStringLiteral("OK!"));
    window->syncLine();
    ASSERT_TRUE(sender->waitUntilIdle(20000));
    ASSERT_TRUE(sender->last().ok()) << sender->last().words.toStdString();

    const QString backend =
        testing::queryColumn(QStringLiteral("QPSQL"), {},
                             QStringLiteral("SELECT pid FROM pg_stat_activity WHERE "
                                            "application_name = 'window'"),
                             server.conninfo())
            .value(0);
    ASSERT_FALSE(backend.isEmpty());
    ASSERT_EQ(::kill(backend.toInt(), SIGSTOP), 0);
    start->click();  // a second test, kept while the server is stuck
    ASSERT_EQ(hand.shown.value(hand.shown.size() - 1), QStringLiteral("OK!"));
    window->syncLine();
    // While the try hangs on the stopped backend, the window's events run as ever.
    qint64 slowest = 0;
    QElapsedTimer stuck;
    stuck.start();
    while (stuck.elapsed() < 1500) {
        QElapsedTimer event;
        event.start();
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        while (!ran) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        slowest = std::max(slowest, event.elapsed());
        QThread::msleep(20);
    }
    // A click is answered within 100 ms on a quiet machine; the margin is for a loaded one
    // running tests beside this one.
    EXPECT_LT(slowest, 250);
    std::printf("the slowest event while the server was stuck: %lld ms\n",
                static_cast<long long>(slowest));
    EXPECT_FALSE(sender->idle());
    ASSERT_TRUE(sender->waitUntilIdle(10000));
    EXPECT_TRUE(state->text().contains(QStringLiteral("the server does not answer")))
        << state->text().toStdString();
    EXPECT_TRUE(state->text().startsWith(QStringLiteral("Results: 1 waiting")))
        << state->text().toStdString();

    // Closed while the server is still stopped: the window does not wait for it.
    window->syncLine();
    QThread::msleep(300);
    QElapsedTimer closing;
    closing.start();
    window.reset();
    EXPECT_LT(closing.elapsed(), 1500);
    ::kill(backend.toInt(), SIGCONT);

    // The station started again sends what waited.
    services.lineDatabase = server.conninfo();
    window = std::make_unique<testtool::TymbrikWindow>(services);
    window->syncLine();
    ASSERT_TRUE(window->recorder().lineSender()->waitUntilIdle(20000));
    EXPECT_EQ(window->recorder().store().waitingCount(), 0);
    EXPECT_EQ(testing::queryColumn(QStringLiteral("QPSQL"), {},
                                   QStringLiteral("SELECT count(*) FROM vfd_test_records"),
                                   server.conninfo())
                  .value(0),
              QStringLiteral("2"));
}

}  // namespace
}  // namespace vfd
