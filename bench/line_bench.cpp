// SPDX-License-Identifier: GPL-3.0-or-later
// A line of stations sending into one line database at once: starts a PostgreSQL server of its
// own (as the tests do, with TLS), sets it up as an administrator would, fills N station files
// with M waiting records each, then starts N `tymbrik --send` processes together and measures
// the time until every one has ended and the server's processor time meanwhile. Afterwards every
// key of every station must be on the server exactly once.
//
//   build/bench/line_bench [stations] [records each]      (default 20 and 10,000)
#include <unistd.h>

#include <QCoreApplication>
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
#include <vector>

#include "records/line_sync.h"
#include "records/record_store.h"
#include "support/pg_server.h"

using namespace vfd;

namespace {

// The processor time of the server and of every backend it has ended, in seconds.
double serverCpuSeconds(const QString& dataFolder) {
    QFile pidFile(dataFolder + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray pid = pidFile.readLine().trimmed();
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // After the command's closing parenthesis: fields 14 to 17 are utime, stime, cutime, cstime.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    double ticks = 0;
    for (int i = 11; i <= 14; ++i) {
        ticks += f.value(i).toDouble();
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

records::ProductionRecord sample(const QString& station, int n) {
    records::ProductionRecord r = records::beginRecord(station);
    r.modelName = QStringLiteral("Option_EPSON_QV310");
    r.modelCaption = QStringLiteral("QV310(Wexlor)");
    r.port = QStringLiteral("com 1");
    r.lineSettings = QStringLiteral("9600,n,8,1");
    r.unitLabel = QStringLiteral("U%1").arg(n, 7, 10, QLatin1Char('0'));
    r.serialNumber = QStringLiteral("VD%1").arg(n, 6, 10, QLatin1Char('0'));
    for (records::StepResult& step : r.steps) {
        step.outcome = records::StepOutcome::Passed;
        step.startMs = 0;
        step.durationMs = 300;
    }
    r.verdict = records::Verdict::Passed;
    r.ending = QStringLiteral("OK!");
    records::endRecord(r, 3400);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int stations = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int each = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;

    testing::PgServer server;
    if (const QString why = server.start(); !why.isEmpty()) {
        std::fprintf(stderr, "line_bench: the server did not start: %s\n", qPrintable(why));
        return 1;
    }
    qputenv("PGPASSWORD", testing::kPgPassword.toUtf8());
    QString report;
    if (!records::LineSync::setUp(server.conninfo(), &report)) {
        std::fprintf(stderr, "line_bench: setup: %s\n", qPrintable(report));
        return 1;
    }
    QTemporaryDir scratch;
    QSet<QString> keys;
    QStringList files;
    for (int s = 0; s < stations; ++s) {
        files << scratch.filePath(QStringLiteral("station-%1.sqlite").arg(s + 1));
        records::RecordStore store(files.back());
        if (!store.open().outcome.ok()) {
            return 1;
        }
        std::vector<records::ProductionRecord> batch;
        for (int n = 0; n < each; ++n) {
            batch.push_back(sample(QStringLiteral("station %1").arg(s + 1), n));
            keys.insert(batch.back().key);
        }
        if (!store.addMany(batch).ok()) {
            return 1;
        }
    }
    std::printf("line_bench: %d stations with %d waiting records each, one server (TLS)\n",
                stations, each);

    const double cpuBefore = serverCpuSeconds(server.dataFolder());
    QElapsedTimer wall;
    wall.start();
    std::vector<std::unique_ptr<QProcess>> senders;
    for (const QString& file : files) {
        senders.push_back(std::make_unique<QProcess>());
        senders.back()->start(QStringLiteral(TYMBRIK_PATH),
                              {"--records", file, "--line-database", server.conninfo(), "--send"});
    }
    int failed = 0;
    for (auto& p : senders) {
        if (!p->waitForFinished(600000) || p->exitCode() != 0) {
            ++failed;
            std::fprintf(stderr, "%s\n", p->readAllStandardError().constData());
        }
    }
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    const double cpu = serverCpuSeconds(server.dataFolder()) - cpuBefore;

    qint64 rows = 0;
    qint64 distinct = 0;
    QSet<QString> held;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "check");
        db.setConnectOptions(server.conninfo());
        if (db.open()) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (q.exec(
                    QStringLiteral("SELECT record_key FROM %1").arg(records::LineSync::kTable))) {
                while (q.next()) {
                    held.insert(q.value(0).toString());
                    ++rows;
                }
            }
            distinct = held.size();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase("check");
    std::printf("  every station done after %.1f s (%.0f records a second); %d failed\n", seconds,
                static_cast<double>(stations) * each / seconds, failed);
    std::printf("  the server's processor time meanwhile: %.1f s\n", cpu);
    std::printf("  on the server: %lld rows, %lld keys; every station's key there once: %s\n",
                static_cast<long long>(rows), static_cast<long long>(distinct),
                held == keys && rows == distinct ? "yes" : "NO");
    server.stop();
    return failed == 0 && held == keys && rows == distinct ? 0 : 1;
}
