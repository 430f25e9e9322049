// SPDX-License-Identifier: GPL-3.0-or-later
// A station killed at any moment (SIGKILL: no handler runs, nothing is flushed) leaves a sound
// file that holds every record whose add() had returned. The station prints each key once add()
// returned; it is killed after different numbers of records, and sometimes between two.
#include <gtest/gtest.h>

#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include "records/record_store.h"

namespace vfd::records {
namespace {

QStringList integrityOf(const QString& file) {
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA integrity_check"));
            while (q.next()) {
                rows << q.value(0).toString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("check");
    return rows;
}

TEST(StoreKill, EveryRecordWhoseAddReturnedSurvivesASigkill) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("records.sqlite"));
    QStringList confirmed;  // over every run, in order
    // How many keys to see before the kill; the extra microseconds land it in different places
    // of an add().
    const int killAfter[] = {1, 7, 40, 120};
    for (const int after : killAfter) {
        QProcess station;
        station.start(QStringLiteral(RECORD_STATION),
                      {"add", file, "0", QStringLiteral("kill-%1").arg(after)});
        ASSERT_TRUE(station.waitForStarted(10000));
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        while (out.count('\n') < after && waited.elapsed() < 30000) {
            station.waitForReadyRead(1000);
            out += station.readAllStandardOutput();
        }
        ASSERT_GE(out.count('\n'), after) << "the station stopped adding records: "
                                          << station.readAllStandardError().toStdString();
        QThread::usleep(static_cast<unsigned long>(after * 37 % 500));
        ::kill(static_cast<pid_t>(station.processId()), SIGKILL);
        ASSERT_TRUE(station.waitForFinished(10000));
        EXPECT_EQ(station.exitStatus(), QProcess::CrashExit);
        out += station.readAllStandardOutput();
        // A key printed to the last byte is confirmed; a half-printed one is not.
        const QList<QByteArray> lines = out.split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            confirmed << QString::fromLatin1(lines[i]);
        }

        EXPECT_EQ(integrityOf(file), QStringList{QStringLiteral("ok")}) << "after " << after;
        RecordStore store(file);
        const OpenResult opened = store.open();
        ASSERT_TRUE(opened.outcome.ok()) << opened.outcome.systemWords.toStdString();
        EXPECT_FALSE(opened.setAside);
        QSet<QString> kept;
        for (const ProductionRecord& r : store.between(QDate(2000, 1, 1), QDate(2100, 1, 1))) {
            kept.insert(r.key);
        }
        for (const QString& key : confirmed) {
            EXPECT_TRUE(kept.contains(key)) << "lost " << key.toStdString();
        }
        // One more than printed may be there: written, killed before it was printed.
        EXPECT_LE(kept.size(), confirmed.size() + static_cast<qsizetype>(std::size(killAfter)));
    }
}

}  // namespace
}  // namespace vfd::records
